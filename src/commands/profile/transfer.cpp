#include "commands/profile/transfer.hpp"
