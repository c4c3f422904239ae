#pragma once

#include <signal.h>

// Writing to a child's pipe safely: a child that stops reading must give an error, not kill kestl.
namespace kestl {

// Blocks SIGPIPE in the calling thread while this object lives, so a write to a pipe
// the child has closed fails with EPIPE instead of killing us. A SIGPIPE raised by
// such a write is directed at the writing thread, stays pending while blocked and is
// taken off the queue before the old mask comes back. Changing the process-wide
// disposition instead would race with other threads and with children they start.
class SigpipeBlock {
 public:
  SigpipeBlock();
  SigpipeBlock(const SigpipeBlock&) = delete;
  SigpipeBlock& operator=(const SigpipeBlock&) = delete;
  ~SigpipeBlock();

 private:
  sigset_t pipe_only_{};
  sigset_t old_mask_{};
  bool was_pending_ = false;
};

}  // namespace kestl
