#include "ui/trash.hpp"
