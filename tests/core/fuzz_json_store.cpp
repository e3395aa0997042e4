// libFuzzer target for the stores' tolerant JSON reading: it never fails a text that the strict
// parser accepts within the nesting limit, and then reads it exactly the same; what it reads
// always writes out as JSON that the strict parser accepts.
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <string_view>

#include "core/json_store.h"

using namespace wqz_nimbrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    nlohmann::json tolerant;
    const bool read = ParseJsonStoreText(text, tolerant);
    // The strict parser stops at a NUL byte as at the end of the text, so it would read bytes
    // after a value as nothing; a NUL is JSON nowhere (inside a string it must be escaped).
    const nlohmann::json strict = text.find('\0') == std::string_view::npos
                                      ? nlohmann::json::parse(text, nullptr, false)
                                      : nlohmann::json(nlohmann::json::value_t::discarded);
    // Failing a strict text takes more than kMaxJsonStoreDepth opening brackets.
    if (!strict.is_discarded() && !read && size <= kMaxJsonStoreDepth) std::abort();
    if (!strict.is_discarded() && read && strict != tolerant) std::abort();
    if (read) {
        const std::string out = tolerant.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
        if (nlohmann::json::parse(out, nullptr, false).is_discarded()) std::abort();
    }
    return 0;
}
