#include "link/primitives.hpp"
