// The application without a display: a fake platform backend, no window, dialogs answered from a
// script, and a temporary folder of documents.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/nimbrel_application.h"
#include "core/file.h"
#include "core/text_convert.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/window/fake_backend.h"
#include "ui/window/platform_dialogs.h"
#include "ui/controls/tab_bar.h"
#include "views/actions/action_registry.h"
#include "views/hexview/hex_view.h"

namespace app_test {

using namespace wqz_nimbrel;

// Every dialog the application shows, and the answers it gets, in order.
struct ScriptedDialogs {
    std::vector<std::string> titles;  // choices and errors, as shown
    std::vector<std::string> messages;
    std::deque<int> choices;          // empty: the dialog is closed without a button
    std::deque<std::string> openPaths;
    std::deque<std::string> savePaths;
    std::vector<std::vector<FileFilter>> openFilters;
    int saveDialogs = 0;

    ScriptedDialogs() {
        PlatformDialogs::SetProvider(DialogProvider{
            [this](const std::string& title, const std::string& message) {
                titles.push_back(title);
                messages.push_back(message);
            },
            [this](const std::string& title, const std::string& message, const std::vector<std::string>&) {
                titles.push_back(title);
                messages.push_back(message);
                if (choices.empty()) return -1;
                const int answer = choices.front();
                choices.pop_front();
                return answer;
            },
            [this](const std::string&, const std::vector<FileFilter>& filters) {
                openFilters.push_back(filters);
                return Take(openPaths);
            },
            [this](const std::string&, const std::string&) {
                ++saveDialogs;
                return Take(savePaths);
            }});
    }
    ~ScriptedDialogs() { PlatformDialogs::SetProvider({}); }

    static std::string Take(std::deque<std::string>& queue) {
        if (queue.empty()) return "";
        std::string value = queue.front();
        queue.pop_front();
        return value;
    }
};

class AppTest : public ::testing::Test {
protected:
    // Each test has a user data folder of its own: the session one test saves at exit is not
    // the next test's start.
    AppTest() {
        const std::string config = dir.path() + "/config";
        mkdir(config.c_str(), 0700);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    }

    void SetUp() override { Start(); }

    void Start(const std::vector<uint8_t>* stdinBytes = nullptr) {
        app = std::make_unique<NimbrelApplication>(std::make_unique<wqz_nimbrel::testing::FakeBackend>());
        // Runs on the writer's thread; the tests read it once the writer is done.
        app->stdoutWriter = std::make_unique<StdoutWriter>([this](const uint8_t* data, size_t size, std::string& why) {
            if (stdoutFails) why = "its reader went away";
            else stdoutBytes.append(reinterpret_cast<const char*>(data), size);
            return !stdoutFails;
        });
        if (stdinBytes) app->SetStdinDocument(*stdinBytes);
        app->InitApp();
    }

    // The user data folder of this test ("Nimbrel" in its XDG_CONFIG_HOME), made when missing.
    std::string UserFolder() const {
        const std::string folder = dir.path() + "/config/Nimbrel";
        mkdir(folder.c_str(), 0700);
        return folder;
    }

    // A file in the temporary folder with these contents, its path.
    std::string MakeFile(const std::string& name, const std::string& contents) {
        const std::string path = dir.file(name);
        EXPECT_TRUE(nimbrel_test::writeFile(path, contents));
        return path;
    }
    std::string Open(const std::string& name, const std::string& contents) {
        const std::string path = MakeFile(name, contents);
        app->OpenFileInTab(s2ws(path));
        return path;
    }

    TabBar& Tabs() { return *app->tabBar; }
    std::vector<std::wstring> Titles() {
        std::vector<std::wstring> out;
        for (int i = 0; i < Tabs().GetTabCount(); ++i) out.push_back(Tabs().GetTab(i).title);
        return out;
    }
    static std::string Text(const File& file) {
        std::string out(file.getSize(), '\0');
        file.readBytes(0, reinterpret_cast<uint8_t*>(out.data()), out.size());
        return out;
    }
    static std::string Disk(const std::string& path) {
        const auto bytes = nimbrel_test::readFile(path);
        return {bytes.begin(), bytes.end()};
    }

    nimbrel_test::TempDir dir;
    ScriptedDialogs dialogs;
    std::unique_ptr<NimbrelApplication> app;
    // What the stdin document's writer wrote; with stdoutFails its reader is gone.
    std::string stdoutBytes;
    bool stdoutFails = false;
};

}  // namespace app_test
