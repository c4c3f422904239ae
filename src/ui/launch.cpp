#include "ui/launch.hpp"
