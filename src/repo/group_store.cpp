#include "repo/group_store.hpp"
