#include "ui/terminal.hpp"
