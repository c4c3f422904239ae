#include "repo/config.hpp"
