// libFuzzer target: "search_history.json" with arbitrary bytes. What loads is saved and must
// load back the same (and holds no empty query); a file that cannot be read must be kept as
// ".bak" by the save.
#include <algorithm>

#include "search/panel/search_history.h"
#include "tests/support/fuzz_folder.h"

using namespace wqz_nimbrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return nimbrel_test::FuzzStoreRoundTrip<SearchHistory>(
        data, size, "search_history.json", true, [](const SearchHistory& first, const SearchHistory& second) {
            auto same = [](const SearchQuery& a, const SearchQuery& b) {
                return !a.text.empty() && a.text == b.text && a.type == b.type &&
                       a.caseInsensitive == b.caseInsensitive && a.encoding == b.encoding && a.normForm == b.normForm;
            };
            const auto &a = first.GetSearches(), &b = second.GetSearches();
            return std::equal(a.begin(), a.end(), b.begin(), b.end(), same);
        });
}
