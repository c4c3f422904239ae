#include "repo/profile_store.hpp"
