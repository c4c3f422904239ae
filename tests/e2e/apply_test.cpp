#include <gtest/gtest.h>

#include "support/sandbox.hpp"
