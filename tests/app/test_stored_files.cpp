// Every kind of file the program reads whole at start (settings, session, schema and search
// histories, themes) reads only a text that is one JSON value and nothing but white space after
// it: bytes after the value make the file unreadable, so it loads nothing and its next save keeps
// it as ".bak" first.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/session/session_manager.h"
#include "app/settings/settings_store.h"
#include "app/theme/theme_file.h"
#include "core/log.h"
#include "core/schema_history.h"
#include "core/text_convert.h"
#include "search/panel/search_history.h"
#include "tests/support/temp_dir.h"

using namespace wqz_nimbrel;
using nimbrel_test::TempDir;

namespace {

using namespace std::string_literals;

// One store kind: its file in a folder, a text it reads, its load and (when it writes) its save.
struct StoreKind {
    const char* fileName;
    std::string good;
    std::function<bool(const std::string& folder)> load;
    std::function<bool(const std::string& folder)> save;  // empty: the program never writes it
};

std::vector<StoreKind> storeKinds() {
    return {
        {kUserSettingsFileName, R"({"fontSize": 17})",
         [](const std::string& folder) {
             AppSettings settings;
             return LoadSettingsFile(folder + "/" + kUserSettingsFileName, settings, true) && settings.fontSize == 17;
         },
         [](const std::string& folder) { return SaveUserSetting(folder, "uiScale", 2.0); }},
        {"session.json", R"({"openFiles": ["/a"]})",
         [](const std::string& folder) {
             SessionManager session(s2ws(folder));
             return session.Load() && session.data.openFiles == std::vector<std::string>{"/a"};
         },
         [](const std::string& folder) { return SessionManager(s2ws(folder)).Save(); }},
        {"schema_history.json", R"({"files": [{"path": "/x", "schemas": ["/s.json"]}]})",
         [](const std::string& folder) {
             SchemaHistory history(s2ws(folder));
             return history.Load() && history.GetEntries().size() == 1;
         },
         [](const std::string& folder) { return SchemaHistory(s2ws(folder)).Save(); }},
        {"search_history.json", R"({"searches": [{"query": "41", "mode": "hex"}]})",
         [](const std::string& folder) {
             SearchHistory history(s2ws(folder));
             return history.Load() && history.GetSearches().size() == 1;
         },
         [](const std::string& folder) { return SearchHistory(s2ws(folder)).Save(); }},
        {"theme.json", R"({"tabBarHeight": 41})",
         [](const std::string& folder) {
             AppTheme theme;
             return LoadThemeFile(folder + "/theme.json", theme) && theme.tabBarHeight == 41;
         },
         nullptr},
    };
}

// The bytes with those outside printable ASCII as \xNN, for a one-line trace.
std::string visible(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        char hex[5];
        std::snprintf(hex, sizeof hex, "\\x%02X", c);
        out += c >= 0x20 && c < 0x7F ? std::string(1, static_cast<char>(c)) : std::string(hex);
    }
    return out;
}

std::string fileText(const std::string& path) {
    auto bytes = nimbrel_test::readFile(path);
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

TEST(StoredFiles, BytesAfterTheValueMakeAnyStoreUnreadable) {
    struct Tail {
        std::string bytes;
        bool readable;
    };
    const Tail tails[] = {
        {"", true},
        {" \r\n\t\n", true},
        {"\0"s, false},
        {"\0more"s, false},
        {"\0{\"fontSize\": 9}"s, false},
        {"\n\0\0\0"s, false},
        {" \0 "s, false},
        {" x", false},
        {"{}", false},
    };
    nimbrel::SetLogCallback([](const std::string&) {});
    for (const StoreKind& kind : storeKinds()) {
        for (const Tail& tail : tails) {
            SCOPED_TRACE(std::string(kind.fileName) + " followed by \"" + visible(tail.bytes) + "\"");
            TempDir dir;
            const std::string path = dir.file(kind.fileName), text = kind.good + tail.bytes;
            ASSERT_TRUE(nimbrel_test::writeFile(path, text));
            EXPECT_EQ(kind.load(dir.path()), tail.readable);
            if (!kind.save) continue;
            ASSERT_TRUE(kind.save(dir.path()));
            if (tail.readable) {
                EXPECT_NE(access((path + ".bak").c_str(), F_OK), 0) << "a readable file needs no copy";
            } else {
                EXPECT_TRUE(fileText(path + ".bak") == text) << "the unreadable file is kept whole";
            }
        }
    }
    nimbrel::SetLogCallback(nullptr);
}
