#include "cli/completions.hpp"

#include <gtest/gtest.h>
