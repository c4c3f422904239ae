#pragma once

#include <string>

// The local dates and times kestl writes into file names and records.
namespace kestl::clock {

// Today in local time as YYYY-MM-DD.
std::string local_date();
// Now in local time as YYYY-MM-DDTHH:MM:SS, without a zone.
std::string local_date_time();

}  // namespace kestl::clock
