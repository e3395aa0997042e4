// The real editor under Xvfb started with standard streams closed: its display connection, lock
// file and log never take their place, so nothing of the editor's own is written through them,
// from its start to its end. Traced the same way, the "-" document reaches the standard output
// it was given.
#include "tests/app/shell/editor_gui.h"
#include "tests/support/std_write_report.h"

namespace {

using editor_gui::EditorGui;
using nimbrel_test::StdWriteReport;

class EditorStreamsGui : public EditorGui {
protected:
    // Runs the editor through the tracer, with the named standard descriptors closed, and waits
    // for its window unless it is expected to end without one.
    bool StartTraced(const std::string& closed, const std::vector<std::string>& args, const std::string& input = "",
                     bool window = true) {
        report = dir.file("report-" + std::to_string(++runs));
        std::vector<std::string> argv{NIMBREL_STD_WRITE_TRACER, report, closed, "--", NIMBREL_PROGRAM};
        argv.insert(argv.end(), args.begin(), args.end());
        if (!window) {
            if (!editor.Start(argv, Env(), true)) return false;
            editor.Write(input);
            editor.CloseInput();
            return true;
        }
        return StartProgram(argv[0], {argv.begin() + 1, argv.end()}, {}, input);
    }
    // What the tracer saw, once the run has ended.
    StdWriteReport Seen() { return nimbrel_test::ReadStdWriteReport(report); }
    bool Untraced() { return Seen().untraced; }

    std::string report;
    int runs = 0;
};

TEST_F(EditorStreamsGui, ClosedStreamsTakeNothingOfTheEditorsOwn) {
    // "-" without a standard output ends before its window, and says why where it can.
    for (const char* closed : {"1", "12"}) {
        ASSERT_TRUE(StartTraced(closed, {"-"}, "AB", false));
        EXPECT_EQ(editor.Wait(), 1) << "closed " << closed;
        if (Untraced()) GTEST_SKIP() << "ptrace is not allowed here";
        EXPECT_TRUE(Seen().read && Seen().elsewhere.empty()) << "closed " << closed << ": " << Describe(Seen());
    }
    EXPECT_EQ(gui::Run({"xdotool", "search", "--onlyvisible", "--name", "^Nimbrel$"}), "") << "a window was shown";

    const std::string document = dir.file("doc.bin");
    ASSERT_TRUE(nimbrel_test::writeFile(document, std::string(4096, 'A')));
    for (const char* closed : {"1", "12", "012"}) {
        ASSERT_TRUE(StartTraced(closed, {document})) << "closed " << closed << ": no window";
        // A little of everything that writes: the tab closes, the editor logs, then ends.
        Keys({"ctrl+w"});
        EXPECT_EQ(CloseEditor(), 0) << "closed " << closed;
        const StdWriteReport seen = Seen();
        ASSERT_TRUE(seen.read) << "closed " << closed << ": the editor did not end";
        EXPECT_TRUE(seen.elsewhere.empty()) << "closed " << closed << ": " << Describe(seen);
        // Its log did go somewhere: to /dev/null.
        EXPECT_GE(seen.writes[2], 1) << "closed " << closed << ": " << Describe(seen);
    }
}

// With its streams open, the document still goes to the standard output it was given.
TEST_F(EditorStreamsGui, TheDocumentGoesToTheStandardOutputItWasGiven) {
    if (!StartTraced("-", {"-"}, "AB") && Untraced()) GTEST_SKIP() << "ptrace is not allowed here";
    ASSERT_NE(xid, 0ul) << "no window";
    Keys({"ctrl+w"});
    EXPECT_TRUE(gui::Eventually([&] {
        editor.Drain(50);
        return editor.RawOutput() == "AB";
    })) << editor.RawOutput();
    EXPECT_EQ(CloseEditor(), 0);
    const StdWriteReport seen = Seen();
    ASSERT_TRUE(seen.read);
    EXPECT_TRUE(seen.elsewhere.empty()) << Describe(seen);
}

}  // namespace
