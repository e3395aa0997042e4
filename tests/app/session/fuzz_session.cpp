// libFuzzer target: "session.json" with arbitrary bytes. What loads is saved and must load back
// the same; a file that cannot be read must be kept as "session.json.bak" by the save.
#include "app/session/session_manager.h"
#include "tests/support/fuzz_folder.h"

using namespace wqz_nimbrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return nimbrel_test::FuzzStoreRoundTrip<SessionManager>(
        data, size, "session.json", false, [](const SessionManager& first, const SessionManager& second) {
            const SessionData &a = first.data, &b = second.data;
            return a.openFiles == b.openFiles && a.recentFiles == b.recentFiles &&
                   a.activeTabIndex == b.activeTabIndex && a.searchMode == b.searchMode &&
                   a.searchNormForm == b.searchNormForm && a.searchEncoding == b.searchEncoding;
        });
}
