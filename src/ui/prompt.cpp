#include "ui/prompt.hpp"
