#include "pick/pick.hpp"
