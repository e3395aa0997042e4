// libFuzzer target for the update feed reader: any bytes must give a result, never a crash,
// an exception or undefined behaviour.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "update/updater/update_feed.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string body(reinterpret_cast<const char*>(data), size);
    nimbrel::UpdateInfo info;
    std::string error;
    bool ok = nimbrel::ParseUpdateFeed(body, info, error);
    if (ok == !error.empty()) std::abort();
    // Printing what was chosen must work for any parsed version.
    (void)info.version.ToFullString();
    return 0;
}
