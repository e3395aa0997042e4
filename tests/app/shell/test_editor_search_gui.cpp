// The search bar of the real editor under Xvfb: Ctrl+F, a word typed, the results list filling
// as the user types, Enter stepping, Escape closing bar and list; and a Find All whose threads
// are held still while the user types on.
#include <dirent.h>
#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "tests/app/shell/editor_gui.h"

namespace {

using editor_gui::EditorGui;
using editor_gui::Near;
using editor_gui::Pixel;
using editor_gui::Shot;

bool Same(Pixel a, Pixel b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

// Where the parts of the editor's bottom rows are, found in a screenshot.
struct Layout {
    int statusTop = -1;  // first row of the status bar
    int panelTop = -1;   // the search bar's top border
    int buttonTop = -1;  // first row of its buttons
    // Runs of button pixels along the button row, from the right: close, Find All, Next, Prev,
    // HL, the query field, then the type button (hex mode).
    std::vector<std::pair<int, int>> runs;
};

Layout Measure(const Shot& shot) {
    Layout l;
    const int w = shot.Width(), h = shot.Height();
    // At the left edge the status bar shows no text.
    const Pixel status = shot.At(2, h - 3);
    for (int y = h - 1; y > 0 && l.statusTop < 0; --y)
        if (!Same(shot.At(2, y), status)) l.statusTop = y + 1;
    // Left of the type button the bar shows its background up to the border line on top; the
    // row just above the status bar may be the status bar's own top line.
    const Pixel background = shot.At(2, l.statusTop - 3);
    for (int y = l.statusTop - 2; y > 0 && l.panelTop < 0; --y)
        if (!Same(shot.At(2, y), background)) l.panelTop = y;
    if (l.panelTop < 0 || l.statusTop - l.panelTop > 80) return l;  // no bar
    for (int y = l.panelTop + 2; y < l.statusTop && l.buttonTop < 0; ++y)
        if (!Same(shot.At(20, y), background)) l.buttonTop = y;
    const int y = l.buttonTop + 4;
    for (int x = w - 1; x >= 0; --x) {
        const bool inButton = !Same(shot.At(x, y), background);
        if (inButton && (l.runs.empty() || l.runs.back().first != x + 1)) l.runs.push_back({x, x});
        else if (inButton) l.runs.back().first = x;
    }
    return l;
}

// Threads of a process, by id.
std::set<int> Threads(pid_t pid) {
    std::set<int> out;
    if (DIR* dir = opendir(("/proc/" + std::to_string(pid) + "/task").c_str())) {
        while (dirent* e = readdir(dir))
            if (e->d_name[0] != '.') out.insert(std::atoi(e->d_name));
        closedir(dir);
    }
    return out;
}

// Holds threads of another process still, wherever they are, until released: the search's
// threads are stopped inside their reading while the rest of the editor runs on.
class ThreadHold {
public:
    bool Hold(int tid) {
        if (held.count(tid)) return true;
        if (ptrace(PTRACE_SEIZE, tid, nullptr, nullptr) != 0) return false;
        if (ptrace(PTRACE_INTERRUPT, tid, nullptr, nullptr) != 0) return false;
        int status = 0;
        held.insert(tid);
        return waitpid(tid, &status, __WALL) == tid && WIFSTOPPED(status);
    }
    void Release() {
        for (int tid : held) ptrace(PTRACE_DETACH, tid, nullptr, nullptr);
        held.clear();
    }
    ~ThreadHold() { Release(); }
    size_t Count() const { return held.size(); }

private:
    std::set<int> held;
};

// The rows of the results list: lines of light pixels (each row's first line) in a band of the
// list's column right of the header's title, above the search bar. The colours are the shipped
// dark theme's ("paletteBgColor", "paletteSelectionColor" over it).
int ListTextLines(const Shot& shot, int bottom) {
    const int w = shot.Width();
    int lines = 0;
    bool inLine = false;
    for (int y = 40; y < bottom; ++y) {
        bool light = false;
        for (int x = w - 200; x < w - 60 && !light; ++x) light = shot.At(x, y).r > 190;
        if (light && !inLine) ++lines;
        inLine = light;
    }
    return lines;
}

// The top of the list's selected row (the selection colour at the rows' left inset); -1 if none.
int SelectedRowTop(const Shot& shot, int bottom) {
    const int x = shot.Width() - 300;
    for (int y = 40; y < bottom; ++y)
        if (Near(shot.At(x, y), 0x38, 0x49, 0x62, 6)) return y;
    return -1;
}

using SearchGui = EditorGui;

TEST_F(SearchGui, FindTypeStepAndClose) {
    // Text with the word a few times, and many words that share its first letters.
    std::string text;
    for (int i = 0; i < 400; ++i) text += i % 97 == 5 ? "needle " : "nearby ";
    const std::string path = dir.file("haystack.txt");
    ASSERT_TRUE(nimbrel_test::writeFile(path, text));
    ASSERT_TRUE(StartEditor({path}));
    // Wide enough for the query field beside the text options.
    gui::Run({"xdotool", "windowsize", "--sync", std::to_string(xid), "1200", "700"});
    ASSERT_TRUE(ShotUntil([](const Shot& s) { return s.Width() == 1200; }));

    Keys({"ctrl+f"});
    Layout bar;
    ASSERT_TRUE(ShotUntil([&](const Shot& s) { return (bar = Measure(s)).runs.size() >= 7; })) << "the bar opens";
    // The type button (the leftmost run) switches the bar to text.
    const auto type = bar.runs.back();
    Click((type.first + type.second) / 2, bar.buttonTop + 8);
    Type("ne");
    // Find All is the second run from the right.
    Layout now;
    ASSERT_TRUE(ShotUntil([&](const Shot& s) { return (now = Measure(s)).runs.size() >= 10; })) << "text options";
    const auto findAll = now.runs[1];
    Click((findAll.first + findAll.second) / 2, now.buttonTop + 8);

    // The list opens along the right edge with a row per match: as many as fit.
    const int w = 1200;
    auto listOpen = [&](const Shot& shot) { return Near(shot.At(w - 40, 300), 0x26, 0x28, 0x2F, 4); };
    ASSERT_TRUE(ShotUntil(listOpen)) << "Find All opens the list";
    int full = 0;
    ASSERT_TRUE(ShotUntil([&](const Shot& shot) { return (full = ListTextLines(shot, now.panelTop)) > 8; }));

    // Typing on narrows the live search, and the open list follows it: five needles.
    Type("edle");
    ASSERT_TRUE(ShotUntil([&](const Shot& shot) { return ListTextLines(shot, now.panelTop) == 5; }))
        << "five rows, from " << full;
    int selected = -1;
    ASSERT_TRUE(ShotUntil([&](const Shot& shot) { return (selected = SelectedRowTop(shot, now.panelTop)) > 0; }));
    Shot typed(xid, NIMBREL_SHOT_DIR "/search_list.png");

    // Enter steps to the next match, and the list's selection follows one row down.
    Keys({"Return"});
    int next = -1;
    ASSERT_TRUE(ShotUntil([&](const Shot& shot) {
        next = SelectedRowTop(shot, now.panelTop);
        return next > selected;
    }));
    const int rowHeight = next - selected;
    EXPECT_GT(rowHeight, 30);
    EXPECT_LT(rowHeight, 60);

    // Escape closes the bar and the list.
    Keys({"Escape"});
    ASSERT_TRUE(ShotUntil([&](const Shot& shot) { return !listOpen(shot) && Measure(shot).runs.size() < 7; }));
    EXPECT_EQ(CloseEditor(), 0);
}

TEST_F(SearchGui, FindAllLeavesTheWindowResponsive) {
    // 2 GiB, mostly a hole, with "ne" near its end: one search thread takes a while over it.
    const std::string path = dir.file("big.bin");
    {
        const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, 2LL << 30), 0);
        for (off_t at : {(2LL << 30) - 4096, (2LL << 30) - 100}) ASSERT_EQ(pwrite(fd, "ne", 2, at), 2);
        ASSERT_EQ(close(fd), 0);
    }
    const std::string config = dir.path() + "/config/Nimbrel";
    ASSERT_EQ(mkdir(config.c_str(), 0700), 0);
    ASSERT_TRUE(nimbrel_test::writeFile(config + "/settings_user.json", R"({"maxSearchThreads": 1})"));
    ASSERT_TRUE(StartEditor({path}));
    gui::Run({"xdotool", "windowsize", "--sync", std::to_string(xid), "1200", "700"});
    ASSERT_TRUE(ShotUntil([](const Shot& s) { return s.Width() == 1200; }));
    const std::set<int> idle = Threads(editor.Pid());

    Keys({"ctrl+f"});
    Type("6E65");
    Layout bar;
    ASSERT_TRUE(ShotUntil([&](const Shot& s) { return (bar = Measure(s)).runs.size() == 7; }));
    // The live search over the whole file ends before Find All starts: its nearest match, near the
    // end, is selected on screen and its threads are gone. Under load the scan may take a while.
    auto matchShown = [](const Shot& s) {
        for (int y = 60; y < s.Height() - 80; ++y)
            for (int x = 90; x < 560; x += 2)
                if (const Pixel p = s.At(x, y); p.r > 150 && p.r - p.b > 60) return true;
        return false;
    };
    ASSERT_TRUE(gui::Eventually([&] { return matchShown(Shot(xid)); }, std::chrono::seconds(90)));
    ASSERT_TRUE(gui::Eventually([&] { return Threads(editor.Pid()).size() <= idle.size(); }, std::chrono::seconds(30)));

    const auto findAll = bar.runs[1];
    Click((findAll.first + findAll.second) / 2, bar.buttonTop + 8);
    // Every thread that Find All starts is held where it is, inside its reading.
    ThreadHold hold;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    auto lastNew = std::chrono::steady_clock::time_point{};
    while (std::chrono::steady_clock::now() < until) {
        for (int tid : Threads(editor.Pid())) {
            if (idle.count(tid) || !hold.Hold(tid)) continue;
            lastNew = std::chrono::steady_clock::now();
        }
        if (hold.Count() && std::chrono::steady_clock::now() - lastNew > std::chrono::milliseconds(300)) break;
    }
    ASSERT_GT(hold.Count(), 0u) << "Find All ended before it could be held";

    // The window goes on without starting another search: a click in the hex view moves the
    // caret, and the status bar's offset follows, while the query Find All runs stays as it was.
    auto statusRow = [&](const Shot& shot) {
        std::vector<Pixel> row;
        for (int y = bar.statusTop; y < shot.Height(); ++y)
            for (int x = 0; x < shot.Width(); ++x) row.push_back(shot.At(x, y));
        return row;
    };
    const auto statusBefore = statusRow(Shot(xid));
    auto differs = [&](const Shot& s) {
        const auto now = statusRow(s);
        for (size_t i = 0; i < now.size() && i < statusBefore.size(); ++i)
            if (!Same(now[i], statusBefore[i])) return true;
        return false;
    };
    Click(300, 120);
    ASSERT_TRUE(ShotUntil(differs)) << "the caret moves while the search is held";
    Shot(xid, NIMBREL_SHOT_DIR "/search_held.png");
    const auto listOpen = [](const Shot& shot) { return Near(shot.At(1160, 300), 0x26, 0x28, 0x2F, 4); };
    EXPECT_FALSE(listOpen(Shot(xid)));

    // Released, the search finishes and its two matches fill the list.
    hold.Release();
    EXPECT_TRUE(gui::Eventually([&] { return listOpen(Shot(xid)); }, std::chrono::seconds(90)));
    EXPECT_EQ(CloseEditor(), 0);
}

}  // namespace
