#include "ui/paint.hpp"
