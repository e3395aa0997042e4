// Keeps SIGPIPE away from the calling thread while a transfer runs: a peer that closes the
// connection must end the transfer with an error, never the program. (libcurl leaves this to
// the application when it may not touch signal handlers.)
#pragma once

namespace nimbrel {

class SigpipeGuard {
public:
    SigpipeGuard();
    ~SigpipeGuard();
    SigpipeGuard(const SigpipeGuard&) = delete;
    SigpipeGuard& operator=(const SigpipeGuard&) = delete;

private:
    bool wasBlocked = false;
};

}  // namespace nimbrel
