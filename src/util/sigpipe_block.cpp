#include "util/sigpipe_block.hpp"

#include <pthread.h>

#include <ctime>

namespace kestl {

SigpipeBlock::SigpipeBlock() {
  sigemptyset(&pipe_only_);
  sigaddset(&pipe_only_, SIGPIPE);
  sigset_t pending;
  sigemptyset(&pending);
  ::sigpending(&pending);
  // A SIGPIPE that was already pending is not ours to swallow.
  was_pending_ = sigismember(&pending, SIGPIPE) == 1;
  ::pthread_sigmask(SIG_BLOCK, &pipe_only_, &old_mask_);
}

SigpipeBlock::~SigpipeBlock() {
  if (!was_pending_) {
    const timespec zero{};
    while (::sigtimedwait(&pipe_only_, nullptr, &zero) == SIGPIPE) {
    }
  }
  ::pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
}

}  // namespace kestl
