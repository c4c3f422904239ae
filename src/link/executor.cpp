#include "link/executor.hpp"
