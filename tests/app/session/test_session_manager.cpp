#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/session/session_manager.h"
#include "core/log.h"
#include "core/text_convert.h"
#include "tests/support/in_child.h"
#include "tests/support/temp_dir.h"

using namespace wqz_nimbrel;
using nimbrel_test::TempDir;

namespace {

std::string readText(const std::string& path) {
    auto bytes = nimbrel_test::readFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// A store on its own folder, with helpers to put a given file in place.
struct Store {
    TempDir dir;
    SessionManager manager{s2ws(dir.path())};
    std::string path() const { return dir.file("session.json"); }
    bool loadText(const std::string& text) {
        EXPECT_TRUE(nimbrel_test::writeFile(path(), text));
        return manager.Load();
    }
};

std::vector<std::string> paths(std::initializer_list<const char*> list) { return {list.begin(), list.end()}; }

// Collects the log lines written while it lives.
struct LogLines {
    std::vector<std::string> lines;
    LogLines() {
        nimbrel::SetLogCallback([this](const std::string& line) { lines.push_back(line); });
    }
    ~LogLines() { nimbrel::SetLogCallback(nullptr); }
    size_t count(const std::string& part) const {
        return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
    }
};

}  // namespace

TEST(SessionManager, SavesTheExactFileAndReadsItBack) {
    Store store;
    EXPECT_EQ(store.manager.GetSessionPath(), s2ws(store.path()));
    SessionData& d = store.manager.data;
    d.openFiles = paths({"/a/one.bin", "/b/two.bin"});
    d.recentFiles = paths({"/b/two.bin"});
    d.activeTabIndex = 1;
    d.searchMode = 1;
    d.searchNormForm = 3;
    d.searchEncoding = "windows-1252";
    ASSERT_TRUE(store.manager.Save());
    EXPECT_EQ(readText(store.path()),
              "{\n"
              "  \"activeTabIndex\": 1,\n"
              "  \"openFiles\": [\n    \"/a/one.bin\",\n    \"/b/two.bin\"\n  ],\n"
              "  \"recentFiles\": [\n    \"/b/two.bin\"\n  ],\n"
              "  \"searchEncoding\": \"windows-1252\",\n"
              "  \"searchMode\": \"text\",\n"
              "  \"searchNormForm\": \"nfkc\"\n"
              "}");

    SessionManager again(s2ws(store.dir.path()));
    ASSERT_TRUE(again.Load());
    EXPECT_EQ(again.data.openFiles, d.openFiles);
    EXPECT_EQ(again.data.recentFiles, d.recentFiles);
    EXPECT_EQ(again.data.activeTabIndex, 1);
    EXPECT_EQ(again.data.searchMode, 1);
    EXPECT_EQ(again.data.searchNormForm, 3);
    EXPECT_EQ(again.data.searchEncoding, "windows-1252");
}

TEST(SessionManager, SearchTextsBothWays) {
    const char* forms[] = {"none", "nfc", "nfd", "nfkc", "nfkd", "all"};
    for (int form = -1; form <= 6; ++form) {
        Store store;
        store.manager.data.searchNormForm = form;
        store.manager.data.searchMode = form;  // only 1 is text
        ASSERT_TRUE(store.manager.Save());
        SessionManager again(s2ws(store.dir.path()));
        ASSERT_TRUE(again.Load());
        int expected = form >= 0 && form <= 5 ? form : 0;
        EXPECT_EQ(again.data.searchNormForm, expected) << form;
        EXPECT_NE(readText(store.path()).find(std::string("\"") + forms[expected] + "\""), std::string::npos);
        EXPECT_EQ(again.data.searchMode, form == 1 ? 1 : 0);
    }
}

TEST(SessionManager, LoadSkipsWhatItCannotUse) {
    Store store;
    ASSERT_TRUE(store.loadText(R"({"openFiles": [7, "/x/file", null, ["/y"]], "activeTabIndex": 2.0,
        "searchMode": "TEXT", "searchNormForm": "NFC", "searchEncoding": "", "recentFiles": "/not/a/list",
        "other": 1})"));
    const SessionData& d = store.manager.data;
    EXPECT_EQ(d.openFiles, paths({"/x/file"}));
    EXPECT_EQ(d.activeTabIndex, 0);
    EXPECT_EQ(d.searchMode, 0);
    EXPECT_EQ(d.searchNormForm, 0);
    EXPECT_EQ(d.searchEncoding, "");
    EXPECT_TRUE(d.recentFiles.empty());

    ASSERT_TRUE(store.loadText(R"({"activeTabIndex": 4294967295, "searchMode": "text", "searchNormForm": "nfd"})"));
    EXPECT_EQ(d.activeTabIndex, -1);
    EXPECT_EQ(d.searchMode, 1);
    EXPECT_EQ(d.searchNormForm, 2);
    EXPECT_TRUE(d.openFiles.empty());

    ASSERT_TRUE(store.loadText("null"));
}

TEST(SessionManager, LoadFailuresLeaveTheDataAlone) {
    Store store;
    store.manager.data.openFiles = paths({"/kept"});
    store.manager.data.activeTabIndex = 3;
    EXPECT_FALSE(store.manager.Load());  // no file yet
    for (const char* text : {"[\"/a\"]", "{\"openFiles\": [\"/a\"]", "{\"openFiles\": [\"/a\"]} /* note */", "42", ""}) {
        EXPECT_FALSE(store.loadText(text)) << text;
    }
    EXPECT_EQ(store.manager.data.openFiles, paths({"/kept"}));
    EXPECT_EQ(store.manager.data.activeTabIndex, 3);
}

TEST(SessionManager, RecentFiles) {
    SessionManager manager(L"");
    auto& recent = manager.data.recentFiles;
    for (const char* path : {"/c", "/b", "/a"}) manager.AddRecentFile(path);
    EXPECT_EQ(recent, paths({"/a", "/b", "/c"}));
    manager.AddRecentFile("/c");  // third moves to the front
    EXPECT_EQ(recent, paths({"/c", "/a", "/b"}));
    manager.AddRecentFile("/C");  // letter case makes another entry
    EXPECT_EQ(recent, paths({"/C", "/c", "/a", "/b"}));

    recent.clear();
    for (int i = 1; i <= 10; ++i) manager.AddRecentFile("/f" + std::to_string(i));
    manager.AddRecentFile("/f11");
    ASSERT_EQ(recent.size(), 10u);
    EXPECT_EQ(recent.front(), "/f11");
    EXPECT_EQ(recent.back(), "/f2");  // the oldest, /f1, is gone

    // A loaded list keeps all its entries until the next addition.
    Store store;
    nlohmann::json twelve = nlohmann::json::array();
    for (int i = 0; i < 12; ++i) twelve.push_back("/r" + std::to_string(i));
    ASSERT_TRUE(store.loadText(nlohmann::json{{"recentFiles", twelve}}.dump()));
    EXPECT_EQ(store.manager.data.recentFiles.size(), 12u);
    store.manager.AddRecentFile("/new");
    EXPECT_EQ(store.manager.data.recentFiles.size(), 10u);
    EXPECT_EQ(store.manager.data.recentFiles[1], "/r0");
}

TEST(SessionManager, InvalidUtf8PathIsStoredWithReplacement) {
    Store store;
    store.manager.data.openFiles = {std::string("/tmp/bad\xff\xfe.bin"), "/ok"};
    ASSERT_TRUE(store.manager.Save());
    SessionManager again(s2ws(store.dir.path()));
    ASSERT_TRUE(again.Load());
    EXPECT_EQ(again.data.openFiles, paths({"/tmp/bad\xEF\xBF\xBD\xEF\xBF\xBD.bin", "/ok"}));
}

TEST(SessionManager, FailedWritesReportFalseAndKeepTheOldFile) {
    {
        Store store;  // the session file's place is taken by a folder
        ASSERT_EQ(mkdir(store.path().c_str(), 0700), 0);
        EXPECT_FALSE(store.manager.Save());
    }
    {
        TempDir dir;  // the data folder is gone
        SessionManager manager(s2ws(dir.file("missing")));
        EXPECT_FALSE(manager.Save());
    }
    {
        // A write that fails part-way (the file size limit) reports false, and the session of
        // the last good save stays whole, with no temporary file left beside it.
        Store store;
        store.manager.data.openFiles = paths({"/first"});
        ASSERT_TRUE(store.manager.Save());
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            signal(SIGXFSZ, SIG_IGN);
            rlimit limit{16, 16};
            setrlimit(RLIMIT_FSIZE, &limit);
            store.manager.data.openFiles = paths({"/second/with/a/path/longer/than/the/limit"});
            _exit(store.manager.Save() ? 1 : 0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "Save reported success past the size limit";
        SessionManager again(s2ws(store.dir.path()));
        ASSERT_TRUE(again.Load());
        EXPECT_EQ(again.data.openFiles, paths({"/first"}));
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(store.dir.path()))
            names.push_back(entry.path().filename().string());
        EXPECT_EQ(names, paths({"session.json"}));
    }
}

TEST(SessionManager, NoDataFolderReadsAndWritesNothing) {
    struct stat before;
    bool existed = stat("/session.json", &before) == 0;
    SessionManager manager(L"");
    EXPECT_TRUE(manager.GetSessionPath().empty());
    manager.data.openFiles = paths({"/x"});
    EXPECT_FALSE(manager.Save());
    EXPECT_FALSE(manager.Load());
    EXPECT_EQ(manager.data.openFiles, paths({"/x"}));
    struct stat after;
    EXPECT_EQ(stat("/session.json", &after) == 0, existed);
}

// One bad value costs that value only: a byte that is not UTF-8 becomes U+FFFD, as a save stores
// it; a number beyond a double, a lone surrogate escape and a raw control character do not make
// the file unreadable; an entry holding a NUL byte is skipped, since the path would end there.
TEST(SessionManager, ReadsWhatCanBeReadAroundBadValues) {
    Store store;
    LogLines log;
    ASSERT_TRUE(store.loadText("{\"openFiles\": [\"/a\xff.bin\", \"/etc/hostname\\u0000.bak\", \"/b\"],"
                               " \"activeTabIndex\": 1e400, \"searchMode\": \"text\","
                               " \"recentFiles\": [\"/r\\udc80\", \"/t\x01\", -1e999, \"/s\"],"
                               " \"searchEncoding\": \"UTF-8\\u0000x\"}"));
    const SessionData& d = store.manager.data;
    EXPECT_EQ(d.openFiles, paths({"/a\xEF\xBF\xBD.bin", "/b"}));
    EXPECT_EQ(d.activeTabIndex, 0);
    EXPECT_EQ(d.searchMode, 1);
    EXPECT_EQ(d.recentFiles, paths({"/r\xEF\xBF\xBD", "/t\x01", "/s"}));
    EXPECT_EQ(d.searchEncoding, "UTF-8");
    EXPECT_EQ(log.count("[SessionManager]"), 1u);
    EXPECT_EQ(log.count("NUL"), 1u);
}

// A file that cannot be read (not JSON, too large, nested too deep) loads nothing and is kept
// as "session.json.bak" before the exit's save replaces it; a file that reads needs no copy.
TEST(SessionManager, AnUnreadableFileIsKeptBesideBeforeItIsReplaced) {
    const std::string tooLarge = "{\"openFiles\": [\"/a\"], \"pad\": \"" + std::string(5u << 20, 'x') + "\"}";
    const std::string tooDeep = "{\"openFiles\": [\"/a\"], \"x\": " + std::string(100000, '[') +
                                std::string(100000, ']') + "}";
    for (const std::string& text : {std::string("{\"openFiles\": [\"/a\"]"), tooLarge, tooDeep}) {
        SCOPED_TRACE(text.substr(0, 40));
        Store store;
        LogLines log;
        store.manager.data.openFiles = paths({"/kept"});
        EXPECT_FALSE(store.loadText(text));
        EXPECT_EQ(store.manager.data.openFiles, paths({"/kept"}));
        EXPECT_EQ(log.count("[SessionManager]"), 1u);
        ASSERT_TRUE(store.manager.Save());
        EXPECT_TRUE(readText(store.path() + ".bak") == text);
        SessionManager again(s2ws(store.dir.path()));
        ASSERT_TRUE(again.Load());
        EXPECT_EQ(again.data.openFiles, paths({"/kept"}));
        // The next save finds a good file and leaves the copy as it is.
        ASSERT_TRUE(again.Save());
        EXPECT_TRUE(readText(store.path() + ".bak") == text);
    }
    Store store;
    ASSERT_TRUE(store.manager.Save());
    ASSERT_TRUE(store.manager.Save());
    EXPECT_NE(access((store.path() + ".bak").c_str(), F_OK), 0);
}

// A FIFO in the file's place neither blocks the load nor is replaced.
TEST(SessionManager, AFifoIsLeftAlone) {
    Store store;
    ASSERT_EQ(mkfifo(store.path().c_str(), 0600), 0);
    const int rc = nimbrel_test::inChild([&] {
        alarm(10);
        store.manager.data.openFiles = paths({"/x"});
        const bool loaded = store.manager.Load();
        const bool saved = store.manager.Save();
        return !loaded && !saved && store.manager.data.openFiles == paths({"/x"}) ? 0 : 1;
    });
    EXPECT_EQ(rc, 0);
    struct stat st;
    ASSERT_EQ(stat(store.path().c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}
