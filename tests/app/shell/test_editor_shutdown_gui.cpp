// The real editor's end under Xvfb when plug-ins misbehave, with the system's Python as its
// runtime: a command stuck inside one long call of the interpreter neither freezes the window
// when its tab closes nor holds up the exit; a thread that a plug-in leaves running neither
// keeps the process alive nor keeps the next start from showing its window. And the document
// read from standard input: it reaches standard output even when the end is forced; a reader
// that takes its time never freezes the window, and the end waits for it; a reader that goes
// away brings the bytes back with an error box, or at the end makes the exit code 1; what a
// plug-in prints never enters it.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "tests/app/plugins/python_home_fixture.h"
#include "tests/app/shell/editor_gui.h"

namespace {

using editor_gui::EditorGui;
using editor_gui::Shot;

// Light glyph pixels of the hex view's rows: many while a document with bytes is shown.
int HexGlyphPixels(unsigned long xid) {
    const Shot shot(xid);
    int count = 0;
    for (int y = 80; y < shot.Height() - 80; ++y)
        for (int x = 130; x < 600; ++x)
            if (shot.At(x, y).r > 150) ++count;
    return count;
}

class EditorShutdownGui : public EditorGui {
protected:
    // Waits for the first themed frame showing rows of bytes (a window not painted yet is light
    // all over) and returns its glyph pixels; 0 when none came.
    int RowsShown() {
        int rows = 0;
        gui::Eventually([&] {
            rows = HexGlyphPixels(xid);
            return rows > 2000 && rows < 100000;
        });
        return rows > 2000 && rows < 100000 ? rows : 0;
    }
    void SetUp() override {
        EditorGui::SetUp();
        if (IsSkipped()) return;
        if (!nimbrel_test::MakeFakePythonHome(dir.path() + "/data/Nimbrel")) GTEST_SKIP() << "no system Python 3.11";
        std::filesystem::create_directories(dir.path() + "/config/Nimbrel/plugins");
    }

    // A plug-in in the user's plug-in folder; "MARKER" in its source becomes a file path that
    // the plug-in writes to say how far it got.
    void Plugin(const std::string& name, std::string source) {
        for (size_t at; (at = source.find("MARKER")) != std::string::npos;)
            source.replace(at, 6, "'" + Marker() + "'");
        ASSERT_TRUE(nimbrel_test::writeFile(dir.path() + "/config/Nimbrel/plugins/" + name, source));
    }
    std::string Marker() const { return dir.path() + "/marker"; }
    bool MarkerSays(const std::string& text) {
        return gui::Eventually([&] { return editor_gui::Disk(Marker()) == text; });
    }

    // The close request, and how long the editor took to end after it; the exit code, -1 when
    // it did not end within the tools' limit.
    int CloseAndTime(const char* what) {
        const auto start = std::chrono::steady_clock::now();
        const int code = CloseEditor();
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        std::cout << "[ measured ] " << what << ": the editor ended " << ms << " ms after the close request\n";
        return code;
    }
};

// A command inside one regular expression match that never ends in practice (2^40 steps, no
// bytecode in between), so the interpreter's lock is never given up.
constexpr const char* kStuckCommand = R"(import re
import nimbrel

@nimbrel.command("test.stuck", "Stuck In One Match", "")
def stuck():
    open(MARKER, "w").write("running")
    re.match(r"(a+)+$", "a" * 40 + "b")
)";

// A command that catches the cancel and goes on. The cancel may land at any bytecode, so the
// whole loop sits inside the try.
constexpr const char* kStubbornCommand = R"(import time
import nimbrel

@nimbrel.command("test.stubborn", "Stubborn Sleeper", "")
def stubborn():
    open(MARKER, "w").write("running")
    while True:
        try:
            while True:
                time.sleep(0.05)
        except BaseException:
            pass
)";

TEST_F(EditorShutdownGui, ClosingTheTabOfAStuckCommandAnswersAtOnceAndTheEditorStillEnds) {
    Plugin("stuck.py", kStuckCommand);
    const std::string path = dir.file("rows.bin");
    ASSERT_TRUE(nimbrel_test::writeFile(path, nimbrel_test::randomBytes(4096, 3)));
    ASSERT_TRUE(StartEditor({path}));
    const int rows = RowsShown();
    ASSERT_GT(rows, 0);
    RunFromPalette("Stuck In One Match");
    ASSERT_TRUE(MarkerSays("running"));
    // Ctrl+W closes the command's tab: the window shows the empty placeholder in its place.
    Keys({"ctrl+w"});
    EXPECT_TRUE(gui::Eventually([&] { return HexGlyphPixels(xid) < rows / 4; }))
        << "the window did not answer while the command ran";
    EXPECT_EQ(CloseAndTime("stuck command"), 0);
}

TEST_F(EditorShutdownGui, AThreadThatAPluginLeavesRunningNeitherKeepsTheEditorNorItsSocket) {
    // The thread keeps calling into the module, which must stay loaded for it to the end.
    Plugin("lingers.py", R"(import threading
import time
import nimbrel

def _linger():
    while True:
        try:
            nimbrel.cancelled()  # outside a command: a RuntimeError
        except RuntimeError:
            pass
        time.sleep(0.001)

threading.Thread(target=_linger).start()
open(MARKER, "w").write("loaded")
)");
    const std::string path = dir.file("a.bin");
    ASSERT_TRUE(nimbrel_test::writeFile(path, "abc"));
    // The plug-in's thread still runs while the process exits, which LeakSanitizer's own tracer
    // does not survive in a sanitizer build; the other tests check for leaks.
    auto start = [&] { return StartProgram(NIMBREL_PROGRAM, {path}, {"LSAN_OPTIONS=detect_leaks=0"}); };
    ASSERT_TRUE(start());
    ASSERT_TRUE(MarkerSays("loaded"));
    ASSERT_EQ(CloseAndTime("lingering plug-in thread"), 0);
    ASSERT_TRUE(WaitGone("^Nimbrel$"));
    // The next start is an editor of its own, with its window, not a hand-over to the old one.
    ASSERT_TRUE(nimbrel_test::writeFile(Marker(), ""));
    ASSERT_TRUE(start()) << "the second start showed no window";
    int code = 0;
    EXPECT_FALSE(editor.TryReap(code)) << "the second start ended at once";
    ASSERT_TRUE(MarkerSays("loaded"));
    EXPECT_EQ(CloseAndTime("second start"), 0);
}

TEST_F(EditorShutdownGui, TheSocketIsGivenUpBeforeTheEndWaitsForACommand) {
    Plugin("stubborn.py", kStubbornCommand);
    const std::string path = dir.file("a.bin");
    ASSERT_TRUE(nimbrel_test::writeFile(path, "abc"));
    editor.mergeStderr = true;
    ASSERT_TRUE(StartEditor({path}));
    RunFromPalette("Stubborn Sleeper");
    ASSERT_TRUE(MarkerSays("running"));
    SendWmDeleteWindow(xid);
    // The end says what it did, in order: the socket went before the wait for the command
    // began, and that wait is the one the deadline cut short.
    const std::string released = editor.WaitFor("[Nimbrel] Gave up the single-instance socket");
    ASSERT_FALSE(released.empty()) << "the socket was not given up";
    EXPECT_NE(access((dir.path() + "/run/wqz_nimbrel").c_str(), F_OK), 0) << "the socket file stayed";
    const std::string ended = editor.WaitFor("[Nimbrel] The shut-down waited");
    EXPECT_EQ(ended, "[Nimbrel] The shut-down waited 3000 ms for the plug-in command \"Stubborn Sleeper\"; "
                     "the process ends without it");
    EXPECT_EQ(editor.Wait(), 0);
    const auto& lines = editor.Lines();
    EXPECT_LT(std::find(lines.begin(), lines.end(), released), std::find(lines.begin(), lines.end(), ended));
}

TEST_F(EditorShutdownGui, TheStandardInputDocumentReachesStandardOutputWhenACommandIgnoresTheCancel) {
    Plugin("stubborn.py", kStubbornCommand);
    ASSERT_TRUE(StartEditor({"-"}, "AB"));
    RunFromPalette("Stubborn Sleeper");
    ASSERT_TRUE(MarkerSays("running"));
    EXPECT_EQ(CloseAndTime("command that ignores the cancel"), 0);
    EXPECT_EQ(editor.RawOutput(), "AB");
}

// What a plug-in prints goes to standard error, never into the document on standard output.
TEST_F(EditorShutdownGui, APluginsPrintNeverEntersTheStandardInputDocument) {
    Plugin("talk.py", "import nimbrel\nprint('the plug-in says hello', flush=True)\n");
    const std::string errors = dir.file("stderr.txt");
    ASSERT_TRUE(StartProgram("bash", {"-c", "exec \"$0\" - 2>\"$1\"", NIMBREL_PROGRAM, errors}, {}, "AB"));
    ASSERT_TRUE(gui::Eventually([&] { return editor_gui::Disk(errors).find("the plug-in says hello\n") != std::string::npos; }))
        << editor_gui::Disk(errors);
    Keys({"ctrl+w"});
    EXPECT_EQ(CloseAndTime("document written"), 0);
    EXPECT_EQ(editor.RawOutput(), "AB");
}

TEST_F(EditorShutdownGui, AStandardInputDocumentWhoseReaderWentAwayComesBackWithAnErrorBox) {
    // Standard output is a pipe whose reader is gone, with SIGPIPE as a shell leaves it.
    const std::string bytes(4096, 'A');
    ASSERT_TRUE(StartProgram("env", {"--default-signal=PIPE", "bash", "-c", "exec \"$0\" - > >(true)", NIMBREL_PROGRAM},
                             {}, bytes));
    const int rows = RowsShown();
    ASSERT_GT(rows, 0);
    Keys({"ctrl+w"});
    ASSERT_TRUE(AnswerDialog("^Error$", {"Return"})) << "no error box";
    Focus();
    // Where the box was, the window shows its rows again once it has repainted.
    int after = 0;
    EXPECT_TRUE(gui::Eventually([&] { return (after = HexGlyphPixels(xid)) > rows / 2; }))
        << "the bytes did not come back: " << after << " of " << rows << " glyph pixels";
    Shot(xid, NIMBREL_SHOT_DIR "/stdin_unwritable_kept.png");
    // Its bytes are kept only in this tab now, so leaving asks about them. Standard output never
    // had them: the exit code says so.
    SendWmDeleteWindow(xid);
    ASSERT_TRUE(AnswerDialog("^Do you want to save changes to \"Untitled\"\\?$", {"Tab", "Return"}));
    EXPECT_EQ(editor.Wait(), 1);
}

// Four MiB: far more than a pipe holds, so the editor waits for the test to read.
const std::vector<uint8_t>& LargeDocument() {
    static const std::vector<uint8_t> bytes = nimbrel_test::randomBytes(4 << 20, 7);
    return bytes;
}

class StandardOutputGui : public EditorShutdownGui {
protected:
    void SetUp() override {
        EditorGui::SetUp();
        if (IsSkipped()) return;
        const auto& bytes = LargeDocument();
        ASSERT_TRUE(StartEditor({"-"}, std::string(bytes.begin(), bytes.end())));
        rows = RowsShown();
        ASSERT_GT(rows, 0);
    }
    // Reads the editor's standard output until it holds the whole document.
    bool ReadsTheWholeDocument() {
        const size_t size = LargeDocument().size();
        gui::Eventually([&] {
            editor.Drain(100);
            return editor.RawOutput().size() >= size;
        }, std::chrono::seconds(60));
        return editor.RawOutput() == std::string(LargeDocument().begin(), LargeDocument().end());
    }

    int rows = 0;
};

TEST_F(StandardOutputGui, TheWindowAnswersWhileTheClosedTabWaitsForItsReader) {
    Keys({"ctrl+w"});
    // Nobody reads yet: the placeholder is shown all the same.
    EXPECT_TRUE(gui::Eventually([&] { return HexGlyphPixels(xid) < rows / 4; })) << "the window froze";
    EXPECT_TRUE(ReadsTheWholeDocument());
    EXPECT_EQ(CloseAndTime("document already written"), 0);
}

TEST_F(StandardOutputGui, AtTheEndTheWindowGoesAndTheEditorWaitsForItsReader) {
    SendWmDeleteWindow(xid);
    EXPECT_TRUE(WaitGone("^Nimbrel$")) << "the window stayed while the end waited for the reader";
    int code = 0;
    ASSERT_FALSE(editor.TryReap(code)) << "the editor ended before its reader had the document";
    EXPECT_TRUE(ReadsTheWholeDocument());
    EXPECT_EQ(editor.Wait(), 0);
}

TEST_F(EditorShutdownGui, AReaderThatGoesAwayAtTheEndIsReportedWithANonZeroExit) {
    // The reader takes a part of the document and leaves.
    const std::string errors = dir.file("stderr.txt");
    const auto& bytes = LargeDocument();
    const std::string script = "exec \"$0\" - 2>\"$1\" > >(head -c 100000 >/dev/null)";
    ASSERT_TRUE(
        StartProgram("bash", {"-c", script, NIMBREL_PROGRAM, errors}, {}, std::string(bytes.begin(), bytes.end())));
    ASSERT_GT(RowsShown(), 0);
    SendWmDeleteWindow(xid);
    EXPECT_EQ(editor.Wait(), 1);
    EXPECT_NE(editor_gui::Disk(errors).find("[Nimbrel] Cannot write the document to standard output: its reader went "
                                            "away\n"),
              std::string::npos)
        << editor_gui::Disk(errors);
}

}  // namespace
