/*
 * Tests the clipboard functions against an in-memory backend, and the choice and file dialogs
 * against scripted providers. MemoryClipboard keeps the exact bytes and the text of each write and
 * hands them back to reads; each Clipboard test installs it in SetUp and removes it in TearDown by
 * installing an empty backend. ReadData and ReadText preset the output pointer to a non-null
 * value, so a call that finds nothing must set it to null. Dialog tests install a provider per
 * case and reset to an empty one afterwards.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "ui/window/clipboard.h"
#include "ui/window/platform_dialogs.h"

using namespace wqz_nimbrel;

namespace {

// A clipboard in memory: the formats that are present and their bytes.
struct MemoryClipboard {
    // The private byte block; absent when only text was written.
    std::optional<std::string> exact;
    std::optional<std::string> text;
    int writes = 0;

    void Install() {
        // The backend is three callbacks: one write of the optional exact bytes and the text, one
        // read of each.
        SetClipboardBackend({[this](const std::optional<std::string>& e, const std::string& t) {
                                 exact = e;
                                 text = t;
                                 ++writes;
                             },
                             [this] { return exact; }, [this] { return text; }});
    }
};

std::string ReadData() {
    // The non-null start value shows whether the call writes null when it finds nothing.
    uint8_t* out = reinterpret_cast<uint8_t*>(1);
    size_t n = clipboard_get_data(&out);
    std::string result = out ? std::string(reinterpret_cast<char*>(out), n) : "<null>";
    // An empty result must come with a null pointer.
    if (n == 0) {
        EXPECT_EQ(out, nullptr);
    }
    std::free(out);
    return result;
}

std::string ReadText() {
    char* out = reinterpret_cast<char*>(1);
    size_t n = clipboard_get_text(&out);
    if (!out) return "<null>";
    // The text buffer must hold a terminating zero at index n.
    EXPECT_EQ(out[n], '\0');
    std::string result(out, n);
    std::free(out);
    return result;
}

class Clipboard : public ::testing::Test {
protected:
    void SetUp() override { board.Install(); }
    void TearDown() override { SetClipboardBackend({}); }
    MemoryClipboard board;
};

}  // namespace

TEST_F(Clipboard, BytesRoundTripExactlyWhileOthersSeeText) {
    const uint8_t bytes[] = {0x41, 0x00, 0x42};
    clipboard_set_data(bytes, sizeof bytes);
    // The exact block keeps the embedded zero, while the text others read ends at it, giving "A".
    EXPECT_EQ(ReadData(), std::string("A\0B", 3));
    EXPECT_EQ(board.text, "A");  // what another program reads
    EXPECT_EQ(ReadText(), "A");
}

TEST_F(Clipboard, TextOfOtherProgramsPastesUpToItsFirstZero) {
    board.text = std::string("hello\0world", 11);
    EXPECT_EQ(ReadData(), "hello");
    EXPECT_EQ(ReadText(), "hello");
    // An empty exact block falls back to the text, which still reads as "hello".
    board.exact = "";  // an empty private block does not hide the text
    EXPECT_EQ(ReadData(), "hello");
    board.text = std::string("\0x", 2);
    board.exact.reset();
    // Text that starts with a zero yields nothing at all, not an empty buffer.
    EXPECT_EQ(ReadData(), "<null>");
    EXPECT_EQ(ReadText(), "<null>");
    board.text.reset();
    EXPECT_EQ(ReadData(), "<null>");
}

TEST_F(Clipboard, EmptyOrMissingArgumentsChangeNothing) {
    const uint8_t byte = 1;
    clipboard_set_data(nullptr, 3);
    clipboard_set_data(&byte, 0);
    clipboard_set_text(nullptr, 2);
    clipboard_set_text("abc", 0);
    // Null pointers and zero lengths write nothing to the backend.
    EXPECT_EQ(board.writes, 0);
    EXPECT_EQ(clipboard_get_data(nullptr), 0u);
    EXPECT_EQ(clipboard_get_text(nullptr), 0u);

    clipboard_set_text("a\xff\xfe text", 8);  // text is its bytes, unconverted
    EXPECT_FALSE(board.exact.has_value());
    EXPECT_EQ(ReadText(), "a\xff\xfe text");
    board.text = "";
    // Empty text reads as null, like missing text.
    EXPECT_EQ(ReadText(), "<null>");

    SetClipboardBackend({});  // no platform: nothing is written or found
    clipboard_set_data(&byte, 1);
    EXPECT_EQ(ReadData(), "<null>");
}

TEST(PlatformDialogs, ChoiceMapsEveryAnswerToAButton) {
    const std::vector<std::string> buttons = {"Save", "Don't Save", "Cancel"};
    struct Case {
        int raw;
        int result;
    };
    // Answers outside 0 to 2 map to the last button, index 2.
    const Case cases[] = {{0, 0}, {1, 1}, {2, 2}, {-1, 2}, {-4, 2}, {3, 2}, {100, 2}};
    for (const auto& c : cases) {
        bool runningInside = false;
        std::string seenTitle, seenMessage;
        PlatformDialogs::SetProvider({nullptr,
                                      [&](const std::string& t, const std::string& m, const std::vector<std::string>& b) {
                                          runningInside = PlatformDialogs::IsDialogRunning();
                                          seenTitle = t;
                                          seenMessage = m;
                                          EXPECT_EQ(b, buttons);
                                          return c.raw;
                                      },
                                      nullptr, nullptr});
        EXPECT_EQ(PlatformDialogs::ShowChoice("Nimbrel %s", "Save <b>a%n.bin</b>?", buttons), c.result) << c.raw;
        // IsDialogRunning is true only while the provider runs.
        EXPECT_TRUE(runningInside);
        EXPECT_FALSE(PlatformDialogs::IsDialogRunning());
        // Texts reach the platform untouched; it shows them as plain text.
        EXPECT_EQ(seenTitle, "Nimbrel %s");
        EXPECT_EQ(seenMessage, "Save <b>a%n.bin</b>?");
    }

    int calls = 0;
    PlatformDialogs::SetProvider({nullptr, [&](auto&, auto&, auto&) { return ++calls; }, nullptr, nullptr});
    // With no buttons the result is -1, and the provider is never called.
    EXPECT_EQ(PlatformDialogs::ShowChoice("t", "m", {}), -1);
    EXPECT_EQ(calls, 0);

    // Without a platform nothing is shown and the safe (last) answer is taken.
    PlatformDialogs::SetProvider({});
    // Without a provider, choice gives the last button, file dialogs give an empty path, and
    // ShowError just returns.
    EXPECT_EQ(PlatformDialogs::ShowChoice("t", "m", buttons), 2);
    EXPECT_EQ(PlatformDialogs::OpenFileDialog("", {}, "/tmp"), "");
    EXPECT_EQ(PlatformDialogs::SaveFileDialog("", "a.bin", "/tmp"), "");
    PlatformDialogs::ShowError("Error", "Cannot open file: /x");
}

TEST(PlatformDialogs, FileDialogsPassTheirArguments) {
    std::string seen;
    PlatformDialogs::SetProvider({nullptr, nullptr,
                                  [&](const std::string& dir, const std::vector<FileFilter>& filters) {
                                      // The provider gets only the folder and the filters; the
                                      // first argument ("unused") is not passed on.
                                      seen = dir + "|" + (filters.empty() ? "" : filters[0].name);
                                      return dir + "/a";
                                  },
                                  [&](const std::string& name, const std::string& dir) {
                                      seen = name + "|" + dir;
                                      return std::string();
                                  }});
    EXPECT_EQ(PlatformDialogs::OpenFileDialog("unused", {{"All", {"*"}}}, "/home"), "/home/a");
    EXPECT_EQ(seen, "/home|All");
    // The save dialog returns the provider's empty string, meaning no file was chosen.
    EXPECT_EQ(PlatformDialogs::SaveFileDialog("unused", "out.bin", "/tmp"), "");
    EXPECT_EQ(seen, "out.bin|/tmp");
    PlatformDialogs::SetProvider({});
}
