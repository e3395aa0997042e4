// Reading the standard input whole for "nimbrel -", before the window opens.
#pragma once

#include <cstdint>
#include <vector>

namespace wqz_nimbrel {

enum class StdinReadResult {
    Read,      // everything up to the end of the input is in bytes
    Terminal,  // the input is a terminal: refused, nobody could type a document blind
    Failed,    // a read failed or the input did not fit in memory
};

StdinReadResult ReadAllInput(int fd, std::vector<uint8_t>& bytes);

}  // namespace wqz_nimbrel
