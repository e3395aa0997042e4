#include <pthread.h>
#include <signal.h>
#include <time.h>

#include "update/http/sigpipe_guard.h"

namespace nimbrel {

SigpipeGuard::SigpipeGuard() {
    sigset_t pipe, old;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, &old);
    wasBlocked = sigismember(&old, SIGPIPE) == 1;
}

SigpipeGuard::~SigpipeGuard() {
    if (wasBlocked) return;
    // A SIGPIPE raised meanwhile is pending on this thread: take it before unblocking.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    timespec zero{0, 0};
    while (sigtimedwait(&pipe, nullptr, &zero) == SIGPIPE) {
    }
    pthread_sigmask(SIG_UNBLOCK, &pipe, nullptr);
}

}  // namespace nimbrel
