#include <csignal>

#include "app/cli/quiet_output.h"

namespace wqz_nimbrel {

void IgnoreClosedOutput() {
    // A write to a pipe without reader then fails with EPIPE instead of raising SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace wqz_nimbrel
