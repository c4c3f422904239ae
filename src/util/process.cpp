#include "util/process.hpp"

namespace kestl::process {

std::string ProcessResult::describe() const { return {}; }
Result<ProcessResult> run(const Invocation&) { return Error("not built yet"); }
Result<void> spawn_detached(const Invocation&) { return Error("not built yet"); }

}  // namespace kestl::process
