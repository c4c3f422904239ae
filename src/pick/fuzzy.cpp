#include "pick/fuzzy.hpp"
