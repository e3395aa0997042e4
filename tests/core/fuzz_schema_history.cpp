// libFuzzer target: "schema_history.json" with arbitrary bytes. What loads is saved and must
// load back the same (and holds no entry without schemas); a file that cannot be read must be
// kept as ".bak" by the save.
#include <algorithm>

#include "core/schema_history.h"
#include "tests/support/fuzz_folder.h"

using namespace wqz_nimbrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return nimbrel_test::FuzzStoreRoundTrip<SchemaHistory>(
        data, size, "schema_history.json", true, [](const SchemaHistory& first, const SchemaHistory& second) {
            auto same = [](const SchemaHistory::FileEntry& a, const SchemaHistory::FileEntry& b) {
                return !a.schemas.empty() && a.path == b.path && a.schemas == b.schemas;
            };
            const auto &a = first.GetEntries(), &b = second.GetEntries();
            return std::equal(a.begin(), a.end(), b.begin(), b.end(), same);
        });
}
