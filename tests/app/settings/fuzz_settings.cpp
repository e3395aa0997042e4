// libFuzzer target: "settings_user.json" with arbitrary bytes, loaded over the defaults, then
// one key rewritten. A rewrite that succeeds must load back with the new key and every other
// setting as before; a file that cannot be read must be kept as ".bak" first.
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>

#include "app/settings/settings_store.h"
#include "core/json_store.h"
#include "tests/support/fuzz_folder.h"

using namespace wqz_nimbrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& dir = nimbrel_test::FuzzFolder();
    const std::string path = dir + "/" + kUserSettingsFileName;
    std::filesystem::remove(path + ".bak");
    nimbrel_test::WriteFuzzFile(path, data, size);
    const std::string input(reinterpret_cast<const char*>(data), size);
    nlohmann::json parsed;
    const bool readable = size <= kMaxJsonStoreSize && ParseJsonStoreText(input, parsed);

    AppSettings first;
    const bool loaded = LoadSettingsFile(path, first, true);
    if (loaded && !readable) std::abort();
    const bool saved = SaveUserSetting(dir, "uiScale", 1.5);
    // Only a file that reads as something other than an object (or null) is left alone.
    if (saved != (!readable || parsed.is_object() || parsed.is_null())) std::abort();
    if (!readable && nimbrel_test::ReadFuzzFile(path + ".bak") != input) std::abort();
    if (!saved) return 0;
    AppSettings second;
    if (!LoadSettingsFile(path, second, true) || second.uiScale != 1.5) std::abort();
    if (loaded) {
        second.uiScale = first.uiScale;
        if (!(second == first)) std::abort();
    }
    return 0;
}
