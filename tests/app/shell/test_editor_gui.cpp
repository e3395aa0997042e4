// The real editor under Xvfb: started on a file, driven with keys and answered dialogs, closed
// through the window manager's close request.
#include <signal.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

#include "tests/app/shell/editor_gui.h"

namespace {

using editor_gui::Disk;
using editor_gui::DiskBecomes;
using editor_gui::EditorGui;
using editor_gui::Near;
using editor_gui::Shot;

TEST_F(EditorGui, StartsOnAFileWithMenuTabRowsAndStatusBar) {
    const std::string path = dir.file("sample.bin");
    ASSERT_TRUE(nimbrel_test::writeFile(path, nimbrel_test::randomBytes(3000, 7)));
    ASSERT_TRUE(StartEditor({path}));
    Shot shot(xid, NIMBREL_SHOT_DIR "/editor_start.png");
    ASSERT_TRUE(shot.Valid());
    const int w = shot.Width(), h = shot.Height();
    EXPECT_GE(w, 800);

    // From the top: the toolkit's light menu bar, then the dark tab bar.
    EXPECT_GT(shot.At(w - 20, 4).r, 180) << "menu bar";
    int firstDark = -1;
    for (int y = 0; y < h && firstDark < 0; ++y)
        if (shot.At(w - 20, y).r < 80) firstDark = y;
    EXPECT_GT(firstDark, 10) << "the tab bar sits below the menu bar";
    // The active tab with its accent line, and the bar's background beside it (the shipped
    // dark theme's "tabBarBgColor").
    EXPECT_TRUE(Near(shot.At(w - 20, firstDark + 4), 0x18, 0x19, 0x1D, 6));

    // At the bottom the status bar ("statusBarBgColor").
    EXPECT_TRUE(Near(shot.At(w / 2, h - 4), 0x1A, 0x1B, 0x20, 6));

    // Rows of bytes: many light glyph pixels in the hex column.
    int glyphPixels = 0;
    for (int y = firstDark + 40; y < h - 40; ++y)
        for (int x = 130; x < 600; ++x)
            if (shot.At(x, y).r > 150) ++glyphPixels;
    EXPECT_GT(glyphPixels, 2000);

    EXPECT_EQ(CloseEditor(), 0);
}

// The window opens with a drawing area of 800 by 600 units below its menu bar.
TEST_F(EditorGui, TheDrawingAreaBelowTheMenuBarIs800By600) {
    ASSERT_TRUE(StartEditor({}));
    Shot shot(xid, NIMBREL_SHOT_DIR "/editor_size.png");
    ASSERT_TRUE(shot.Valid());
    int menuHeight = -1;  // the first dark row is the top of the tab bar
    for (int y = 0; y < shot.Height() && menuHeight < 0; ++y)
        if (shot.At(shot.Width() - 20, y).r < 80) menuHeight = y;
    EXPECT_GT(menuHeight, 10);
    EXPECT_EQ(shot.Width(), 800);
    EXPECT_EQ(shot.Height() - menuHeight, 600);
    EXPECT_EQ(CloseEditor(), 0);
}

// What a shell command prints (lldb may take longer than the tools' usual limit).
std::string CommandOutput(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}


// An update journal in its program folder that the editor can follow in nothing (here a damaged
// one) is not only logged: a box says so at start, and the journal stays for the user to see to.
TEST_F(EditorGui, AnUpdateThatCannotBeFinishedOrUndoneIsReportedInABoxAtStart) {
    namespace fs = std::filesystem;
    const std::string program = dir.file("program");
    const std::string journal = program + "/.patchkin_staging_Bad001.journal";
    ASSERT_TRUE(fs::create_directory(program));
    const std::string built = fs::path(NIMBREL_PROGRAM).parent_path().string();
    for (const char* name : {"nimbrel", "settings.json", "theme_dark.json"})
        ASSERT_TRUE(fs::copy_file(built + "/" + name, program + "/" + name)) << name;
    ASSERT_TRUE(nimbrel_test::writeFile(journal, std::string("nimbrel install journal 2\nmove\n")));
    ASSERT_EQ(chmod(journal.c_str(), 0600), 0);
    editor.mergeStderr = true;
    ASSERT_TRUE(StartProgram(program + "/nimbrel", {}, {}));
    EXPECT_NE(editor.WaitFor("[Updater] Cannot read the update journal .patchkin_staging_Bad001.journal in " + program +
                             ": it is damaged; it stays"),
              "");
    ASSERT_TRUE(AnswerDialog("^Error$", {"Return"})) << "no error box";
    Focus();
    EXPECT_EQ(CloseEditor(), 0);
    EXPECT_TRUE(fs::exists(journal));
}

TEST_F(EditorGui, TypedHexDigitsAndCtrlSChangeTheFile) {
    const std::string path = dir.file("a.bin");
    ASSERT_TRUE(nimbrel_test::writeFile(path, "0123456789"));
    ASSERT_TRUE(StartEditor({path}));
    Keys({"a", "b", "c", "d"});
    Keys({"ctrl+s"});
    EXPECT_TRUE(DiskBecomes(path, "\xAB\xCD" "23456789")) << Disk(path);
    EXPECT_EQ(CloseEditor(), 0) << "saved: no question at exit";
}

// A file size limit makes a save fail like any other write error (the editor says so, then asks
// for another name); it does not end the editor.
TEST_F(EditorGui, AFileSizeLimitFailsTheSaveButLeavesTheEditorRunning) {
    const std::string path = dir.file("big.bin");
    const std::string contents(2 << 20, '0');
    ASSERT_TRUE(nimbrel_test::writeFile(path, contents));
    ASSERT_TRUE(StartProgram("/usr/bin/prlimit", {"--fsize=1048576", NIMBREL_PROGRAM, path}, {}));
    Keys({"a", "b", "ctrl+s"});
    int exitCode = -1;
    // A sanitized build on a loaded machine takes several seconds over this save.
    ASSERT_TRUE(gui::Eventually(
        [&] {
            return editor.TryReap(exitCode) ||
                   !gui::Run({"xdotool", "search", "--onlyvisible", "--name", "^Error$"}).empty();
        },
        std::chrono::seconds(60)));
    ASSERT_EQ(exitCode, -1) << "the editor ended while saving";
    ASSERT_TRUE(AnswerDialog("^Error$", {"Return"}));
    ASSERT_TRUE(AnswerDialog("^Save As$", {"Escape"}));
    Focus();
    SendWmDeleteWindow(xid);
    ASSERT_TRUE(AnswerDialog("^Do you want to save changes to \"big.bin\"\\?$", {"Tab", "Return"}));
    EXPECT_EQ(editor.Wait(), 0);
    EXPECT_EQ(Disk(path), contents);
}

TEST_F(EditorGui, CtrlOOpensAFileThroughTheRealDialog) {
    const std::string first = dir.file("first.bin"), second = dir.file("second.bin");
    ASSERT_TRUE(nimbrel_test::writeFile(first, "1111"));
    ASSERT_TRUE(nimbrel_test::writeFile(second, "2222"));
    ASSERT_TRUE(StartEditor({first}));
    Keys({"ctrl+o"});
    // The chooser's location field takes a typed path.
    const unsigned long chooser = FindWindow("^Open$");
    ASSERT_NE(chooser, 0u);
    Focus(chooser);
    Keys({"ctrl+l"});
    gui::Run({"xdotool", "type", "--delay", "20", second});
    Keys({"Return"});
    ASSERT_TRUE(WaitGone("^Open$"));
    Focus();
    // The opened file is the active tab: what is typed now lands in it.
    Keys({"f", "f", "ctrl+s"});
    EXPECT_TRUE(DiskBecomes(second, "\xFF" "222")) << Disk(second);
    EXPECT_EQ(Disk(first), "1111");
    EXPECT_EQ(CloseEditor(), 0);
}

TEST_F(EditorGui, CtrlWOnAChangedTabAnsweredDontSaveDiscardsTheEdit) {
    const std::string path = dir.file("a.bin");
    ASSERT_TRUE(nimbrel_test::writeFile(path, "0123"));
    ASSERT_TRUE(StartEditor({path}));
    Keys({"e", "e", "ctrl+w"});
    // The first button has the focus; Tab moves on to "Don't Save".
    ASSERT_TRUE(AnswerDialog("^Do you want to save changes to \"a.bin\"\\?$", {"Tab", "Return"}));
    Focus();
    EXPECT_EQ(CloseEditor(), 0) << "nothing left to ask about";
    EXPECT_EQ(Disk(path), "0123");
}

TEST_F(EditorGui, ARewriteByAnotherProgramAsksTheQuestion) {
    const std::string path = dir.file("a.bin");
    ASSERT_TRUE(nimbrel_test::writeFile(path, "0123"));
    ASSERT_TRUE(StartEditor({path}));
    Keys({"7", "7"});
    ASSERT_TRUE(nimbrel_test::writeFile(path, "rewritten"));
    // "Ignore" is the last button: Escape gives it.
    ASSERT_TRUE(AnswerDialog("^The file \"a.bin\" has been changed on disk\\.$", {"Escape"}));
    Focus();
    Keys({"ctrl+s"});
    EXPECT_TRUE(DiskBecomes(path, "\x77" "123")) << "the user's version kept and saved: " << Disk(path);
    EXPECT_EQ(CloseEditor(), 0);
}

TEST_F(EditorGui, ASecondStartHandsItsFileToTheFirst) {
    const std::string a = dir.file("a.bin"), b = dir.file("b.bin");
    ASSERT_TRUE(nimbrel_test::writeFile(a, "aaaa"));
    ASSERT_TRUE(nimbrel_test::writeFile(b, "bbbb"));
    ASSERT_TRUE(StartEditor({a}));
    ASSERT_EQ(HandOver(b), 0);
    // b.bin opened in a new, active tab of the first editor.
    Focus();
    Keys({"1", "2", "ctrl+s"});
    EXPECT_TRUE(DiskBecomes(b, "\x12" "bbb")) << Disk(b);
    EXPECT_EQ(Disk(a), "aaaa");
    EXPECT_EQ(CloseEditor(), 0);
}

TEST_F(EditorGui, StandardInputIsWrittenToStandardOutputWhenItsTabCloses) {
    ASSERT_TRUE(StartEditor({"-"}, "AB"));
    Keys({"ctrl+w"});
    EXPECT_TRUE(gui::Eventually([&] {
        editor.Drain(20);
        return editor.RawOutput() == "AB";
    })) << editor.RawOutput();
    EXPECT_EQ(CloseEditor(), 0);
    EXPECT_EQ(editor.RawOutput(), "AB") << "written once";
}


// The question about a changed tab that is not the active one opens over that tab: the window
// shows it (painted) while the question is asked.
TEST_F(EditorGui, TheQuestionAboutABackgroundTabOpensOverThatTab) {
    const std::string zeros = dir.file("zeros.bin"), noise = dir.file("noise.bin");
    ASSERT_TRUE(nimbrel_test::writeFile(zeros, std::string(4096, '\0')));
    ASSERT_TRUE(nimbrel_test::writeFile(noise, nimbrel_test::randomBytes(4096, 5)));
    ASSERT_TRUE(StartEditor({zeros}));
    ASSERT_EQ(HandOver(noise), 0);
    Focus();
    // Light digits in the hex column: a few on the tab of zeros (dimmed), thousands on the other,
    // and far more on a window that is not painted yet (light all over).
    auto lightDigits = [](const Shot& shot) {
        int n = 0;
        for (int y = 100; y < shot.Height() - 40; ++y)
            for (int x = 130; x < 480; ++x) n += shot.At(x, y).r > 150;
        return n;
    };
    auto noiseShown = [&] {
        const int n = lightDigits(Shot(xid));
        return n > 2000 && n < 60000;
    };
    ASSERT_TRUE(gui::Eventually(noiseShown)) << "noise.bin is shown";
    Keys({"ctrl+Prior", "1"});  // zeros.bin gets an unsaved change
    ASSERT_TRUE(gui::Eventually([&] { return lightDigits(Shot(xid)) < 500; })) << "zeros.bin is shown";
    Keys({"ctrl+Next"});
    ASSERT_TRUE(gui::Eventually(noiseShown)) << "noise.bin is shown";

    SendWmDeleteWindow(xid);
    const std::string question = "^Do you want to save changes to \"zeros.bin\"\\?$";
    ASSERT_NE(FindWindow(question), 0u);
    int light = -1;
    EXPECT_TRUE(gui::Eventually([&] { return (light = lightDigits(Shot(xid))) < 500; }))
        << "the window still shows noise.bin: " << light << " light pixels";
    Shot(0, 0, 1920, 1080, NIMBREL_SHOT_DIR "/question_over_its_tab.png");
    ASSERT_TRUE(AnswerDialog(question, {"Tab", "Return"}));
    EXPECT_EQ(editor.Wait(), 0);
    EXPECT_EQ(Disk(zeros), std::string(4096, '\0'));
}

TEST_F(EditorGui, ExitFromTheMenuAsksAboutUnsavedChangesAndCancelKeepsTheEditor) {
    const std::string path = dir.file("a.bin");
    ASSERT_TRUE(nimbrel_test::writeFile(path, "0123"));
    ASSERT_TRUE(StartEditor({path}));
    Keys({"9"});
    // Alt+F opens "File" by its access letter; "x" is the access letter of "Exit".
    Keys({"alt+f"});
    Keys({"x"});
    const std::string question = "^Do you want to save changes to \"a.bin\"\\?$";
    ASSERT_TRUE(AnswerDialog(question, {"Escape"}));
    int code = 0;
    EXPECT_FALSE(editor.TryReap(code)) << "Cancel keeps the editor running";
    Focus();
    SendWmDeleteWindow(xid);
    ASSERT_TRUE(AnswerDialog(question, {"Tab", "Return"}));
    EXPECT_EQ(editor.Wait(), 0);
    EXPECT_EQ(Disk(path), "0123");
}

TEST_F(EditorGui, AKilledEditorLeavesADumpAndShowsTheCrashMessage) {
    const std::string path = dir.file("a.bin");
    ASSERT_TRUE(nimbrel_test::writeFile(path, "0123"));
    ASSERT_TRUE(StartEditor({path}));
    ASSERT_EQ(kill(editor.Pid(), SIGSEGV), 0);
    EXPECT_EQ(editor.Wait(), 128 + SIGSEGV) << "the handler passes the signal on";

    // The message comes from a process of its own; closed here, so later tests keep the focus.
    const unsigned long message = FindWindow("^Nimbrel — Crash$");
    ASSERT_NE(message, 0u);
    EXPECT_TRUE(Shot(message).Valid());
    SendWmDeleteWindow(message);
    EXPECT_TRUE(WaitGone("^Nimbrel — Crash$"));

    const std::string crashes = dir.path() + "/config/Nimbrel/crashes";
    std::vector<std::string> dumps;
    for (const auto& entry : std::filesystem::directory_iterator(crashes)) dumps.push_back(entry.path().string());
    ASSERT_EQ(dumps.size(), 1u);
    if (system("command -v lldb-14 >/dev/null 2>&1") != 0) GTEST_SKIP() << "lldb-14 is not installed";
    const std::string out = CommandOutput("timeout 120 lldb-14 --batch --no-lldbinit -c '" + dumps[0] +
                                          "' -o 'thread list' -o 'bt' </dev/null 2>&1");
    // The selected thread is the one the signal hit.
    const size_t selected = out.find("* thread #");
    ASSERT_NE(selected, std::string::npos) << out;
    const std::string line = out.substr(selected, out.find('\n', selected) - selected);
    EXPECT_NE(line.find("stop reason = signal SIGSEGV"), std::string::npos) << out;
}

}  // namespace
