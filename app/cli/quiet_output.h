// Printing to a standard output that may be gone: a reader that closed its end of the pipe
// ("nimbrel --help | true") must not end the process with a signal; a failed write is ignored.
#pragma once

namespace wqz_nimbrel {

void IgnoreClosedOutput();

}  // namespace wqz_nimbrel
