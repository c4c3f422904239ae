#include "support/sandbox.hpp"
