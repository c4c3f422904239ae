#pragma once

// Settings that apply to the whole process, decided before any command is parsed or run.
namespace kestl::cli {

// Turns colour off for this process and its children (NO_COLOR=1) when NO_COLOR is
// not already set and the configuration says `color = false`. Configuration errors
// are ignored here; the open step reports them.
void decide_colour();

}  // namespace kestl::cli
