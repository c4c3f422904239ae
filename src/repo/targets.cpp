#include "repo/targets.hpp"
