// The switcher, headless, with the application's callbacks played by the fixture: the tab list in
// most-recently-used order, preview and restore, "@offset" and "name@offset", tag mode with 64-bit
// tags, the offset syntax, the texts of empty lists, and tabs that change while it is open.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/file.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/framework/controls_fixture.h"
#include "ui/controls/edit.h"
#include "ui/controls/list_view.h"
#include "ui/controls/tab_bar.h"
#include "ui/framework/focus_manager.h"
#include "ui/framework/input_key.h"
#include "views/navigation/file_switcher.h"

using namespace wqz_nimbrel;
using namespace wqz_nimbrel::test;

namespace {

using TagItem = FileSwitcher::TagItem;

// The fixture plays the application: the callbacks change view and tabBar the way the switcher
// expects and append a log line, so tests compare logs.
struct SwitcherFixture : ControlsFixture {
    nimbrel_test::TempDir dir;
    // The File objects live here, so the pointers handed to tabBar stay valid for as long as the
    // fixture does.
    std::vector<std::unique_ptr<File>> files;
    TabBar tabBar{&root, nullptr};
    FileSwitcher switcher{&root, &tabBar};
    TabState view;                              // what the hex view shows now
    std::map<int, std::vector<TagItem>> tags;  // by tab
    std::vector<std::string> log;
    // Counts tagProvider calls, so a test can show that typing does not fetch the tags again.
    int tagFetches = 0;

    // Tabs alpha.bin (active), beta.bin and gamma.bin; gamma was used more recently than beta.
    // With documents, their paths take part in the matching; without, only the titles.
    explicit SwitcherFixture(bool withDocuments = false) {
        for (const char* name : {"alpha.bin", "beta.bin", "gamma.bin"}) AddTab(name, withDocuments);
        tabBar.SetActiveTab(1);
        tabBar.SetActiveTab(2);
        // Activating 1, then 2, then 0 leaves tab 0 active, with gamma used after beta.
        tabBar.SetActiveTab(0);
        // The saved carets are 0, 100 and 200, so a restored state can be told apart from a
        // previewed one.
        for (int i = 0; i < 3; ++i) tabBar.GetTab(i).state.caretPos = tabBar.GetTab(i).state.selectionStart = 100 * i;
        view = tabBar.GetTab(0).state;
        // The live caret 7 differs from tab 0's saved 0, which shows Open captures the view rather
        // than the saved state.
        view.caretPos = view.selectionStart = 7;  // moved since it was saved

        switcher.onCaptureState = [this](TabState& s) { s = view; };
        switcher.onPreviewTab = [this](int t) {
            log.push_back("preview " + std::to_string(t));
            // A preview switches tabs with SetActiveTabNoMRU, so it leaves the history untouched,
            // and it loads that tab's saved state.
            tabBar.SetActiveTabNoMRU(t);
            view = tabBar.GetTab(t).state;
        };
        switcher.onRestoreState = [this](int t, TabState s) {
            log.push_back("restore " + std::to_string(t));
            // A restore switches back only when another tab is showing, then puts the given state
            // back into view.
            if (t != tabBar.GetActiveTab()) tabBar.SetActiveTabNoMRU(t);
            view = s;
        };
        switcher.onPreviewOffset = [this](uint64_t o) {
            log.push_back("offset " + std::to_string(o));
            view.selectionStart = o;
        };
        switcher.onCommit = [this](int t, bool hasOffset, uint64_t o) {
            log.push_back("commit " + std::to_string(t) + (hasOffset ? " @" + std::to_string(o) : ""));
            // Only a commit uses SetActiveTab, which updates the most-recently-used history.
            tabBar.SetActiveTab(t);
        };
        switcher.tagProvider = [this] {
            ++tagFetches;
            // Tags are those of the tab showing now; map::operator[] yields an empty list for a
            // tab with no entry.
            return tags[tabBar.GetActiveTab()];
        };
        switcher.onPreviewTag = [this](uint64_t o, uint64_t n) {
            log.push_back("preview tag " + std::to_string(o) + "+" + std::to_string(n));
        };
        switcher.onSelectTag = [this](uint64_t o, uint64_t n) {
            log.push_back("select tag " + std::to_string(o) + "+" + std::to_string(n));
        };
        root.GetFocusManager()->RegisterFocusable(&switcher);
    }

    void AddTab(const std::string& name, bool withDocument = true) {
        File* file = nullptr;
        if (withDocument) {
            files.push_back(std::make_unique<File>());
            std::string path = dir.file(name);
            // The narrow path is widened one char at a time into the wide string that fileOpen
            // takes.
            files.back()->fileOpen(std::wstring(path.begin(), path.end()), 1 << 20);
            file = files.back().get();
        }
        tabBar.AddTab(file, std::wstring(name.begin(), name.end()));
    }

    void Open(const std::wstring& prefix = L"") {
        if (prefix.empty()) {
            switcher.Open();
        } else {
            switcher.OpenWithPrefix(prefix);
        }
        root.GetFocusManager()->SetModalFocus(&switcher);
    }
    void Type(const std::wstring& text) {
        for (wchar_t c : text) root.GetFocusManager()->RouteInputChar(c);
    }
    void Key(InputKey key) { root.GetFocusManager()->RouteKeyDown(key); }
    // Returning and emptying the log means each check sees only the calls since the previous one.
    std::vector<std::string> TakeLog() { return std::exchange(log, {}); }

    // The texts drawn by the switcher, in order.
    std::vector<std::wstring> DrawnTexts() {
        rec->Clear();
        switcher.Draw();
        std::vector<std::wstring> out;
        for (const auto& call : rec->CallsOf(RecordingRenderer::Op::Text)) out.push_back(call.text);
        return out;
    }
    bool Drawn(const std::wstring& text) {
        for (const std::wstring& t : DrawnTexts())
            if (t == text) return true;
        return false;
    }
};

using Log = std::vector<std::string>;

}  // namespace

TEST(FileSwitcher, ListsTabsMostRecentFirstAndEnterSwitchesToTheLastOne) {
    SwitcherFixture f;
    f.Open();
    // Tab 0 is active and comes last; no row is selected at first, and startState holds the live
    // caret 7.
    EXPECT_EQ(f.switcher.filteredTabs, (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(f.switcher.listView->selectedIndex, -1);
    EXPECT_EQ(f.switcher.startTab, 0);
    EXPECT_EQ(f.switcher.startState.caretPos, 7u);
    std::vector<std::wstring> texts = f.DrawnTexts();
    // "active" is drawn right after alpha.bin's title.
    auto alpha = std::find(texts.begin(), texts.end(), L"alpha.bin");
    ASSERT_NE(alpha, texts.end());
    EXPECT_EQ(*(alpha + 1), L"active");
    EXPECT_EQ(std::count(texts.begin(), texts.end(), L"active"), 1);
    // Opening alone neither previews nor restores anything.
    EXPECT_TRUE(f.TakeLog().empty());

    // With no selection, Enter commits the first row, tab 2, and modal focus ends.
    f.Key(InputKey::Enter);
    EXPECT_EQ(f.TakeLog(), (Log{"commit 2"}));
    EXPECT_FALSE(f.switcher.IsOpen());
    EXPECT_EQ(f.root.GetFocusManager()->GetActiveFocus(), nullptr);
}

TEST(FileSwitcher, FilterPreviewsAndClearingItRestoresTheStart) {
    SwitcherFixture f;
    f.Open();
    f.Type(L"bet");
    EXPECT_EQ(f.switcher.filteredTabs, (std::vector<int>{1}));
    EXPECT_EQ(f.switcher.listView->selectedIndex, 0);
    // "b" already ranks beta first and previews it, and the selection stays there through "e" and
    // "t", so there is no second preview.
    EXPECT_EQ(f.TakeLog(), (Log{"preview 1"}));  // at the first letter; later letters keep it
    EXPECT_EQ(f.tabBar.GetActiveTab(), 1);
    EXPECT_EQ(f.switcher.titleMatchPositions[1], (std::set<uint16_t>{0, 1, 2}));

    // Emptying the filter clears the selection and restores tab 0 with the state captured at Open.
    for (int i = 0; i < 3; ++i) f.Key(InputKey::Backspace);
    EXPECT_EQ(f.switcher.filteredTabs, (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(f.switcher.listView->selectedIndex, -1);
    EXPECT_EQ(f.TakeLog(), (Log{"restore 0"}));
    EXPECT_EQ(f.tabBar.GetActiveTab(), 0);
    EXPECT_EQ(f.view.caretPos, 7u);  // the state at Open, not the saved one

    // Escape after a preview brings the start back too; the history never saw the preview.
    f.Type(L"gam");
    f.Key(InputKey::Escape);
    EXPECT_EQ(f.TakeLog(), (Log{"preview 2", "restore 0"}));
    // Since previews never touch the history, its order after the preview and Escape is the same
    // as before.
    EXPECT_EQ(f.tabBar.GetMRUOrder(), (std::vector<int>{2, 1, 0}));
}

TEST(FileSwitcher, PathsMatchAndAreHighlightedApart) {
    SwitcherFixture f(true);
    f.Open();
    // "/tmp/.../gamma.bin": the title holds no 't', so only the path matches.
    f.Type(L"tmpgam");
    EXPECT_EQ(f.switcher.filteredTabs, (std::vector<int>{2}));
    EXPECT_EQ(f.switcher.titleMatchPositions.count(2), 0u);
    ASSERT_EQ(f.switcher.pathMatchPositions.count(2), 1u);
    EXPECT_EQ(f.switcher.pathMatchPositions[2].size(), 6u);
    f.rec->Clear();
    f.switcher.Draw();
    bool boldPathRun = false;
    for (const auto& call : f.rec->CallsOf(RecordingRenderer::Op::Text))
        boldPathRun |= call.bold && call.text == L"tmp" && call.colour == f.switcher.style.descriptionMatchColor;
    EXPECT_TRUE(boldPathRun);
}

TEST(FileSwitcher, OffsetAloneSelectsInTheCurrentTab) {
    SwitcherFixture f;
    f.Open(L"@0x10");
    EXPECT_TRUE(f.switcher.hasOffset);
    // "0x10" after '@' is parsed as hex, 16, and previewed in the current tab without listing any
    // tabs.
    EXPECT_EQ(f.switcher.offset, 16u);
    EXPECT_TRUE(f.switcher.filteredTabs.empty());
    EXPECT_EQ(f.TakeLog(), (Log{"offset 16"}));
    f.switcher.Draw();
    // With no rows and no empty-list text, the box is just the frame.
    EXPECT_EQ(f.switcher.boxHeight, f.switcher.Scaled(32) + 2 * f.switcher.Scaled(8));
    EXPECT_FALSE(f.Drawn(L"No matching files"));

    f.Key(InputKey::Enter);
    EXPECT_EQ(f.TakeLog(), (Log{"commit 0 @16"}));

    // Escape instead brings back the selection the tab had.
    f.view.selectionStart = 7;
    f.Open(L"@0x10");
    EXPECT_EQ(f.view.selectionStart, 16u);
    f.Key(InputKey::Escape);
    EXPECT_EQ(f.view.selectionStart, 7u);
}

TEST(FileSwitcher, NameAtOffsetPreviewsThatTab) {
    SwitcherFixture f;
    f.Open();
    f.Type(L"b@32");
    // 'b' previews tab 1, then each digit after '@' previews the offset typed so far: 3, then 32.
    EXPECT_EQ(f.TakeLog(), (Log{"preview 1", "offset 3", "offset 32"}));
    f.Key(InputKey::Enter);
    EXPECT_EQ(f.TakeLog(), (Log{"commit 1 @32"}));
    EXPECT_EQ(f.tabBar.GetActiveTab(), 1);
}

TEST(FileSwitcher, TagModeListsFiltersAndSelects64BitTags) {
    SwitcherFixture f;
    // 5 << 30 is 5368709120, drawn as 0x140000000, which needs more than 32 bits.
    const uint64_t far = 5ull << 30;  // past 4 GiB
    f.tags[0] = {{L"header", L"", 0, 16}, {L"magic", L"NIMB", 0, 4}, {L"far_record", L"7", far, 32}, {L"empty", L"", 9, 0}};
    f.Open(L"@");
    EXPECT_TRUE(f.switcher.IsTagMode());
    // A bare "@" lists every tag in provider order, with none selected and nothing previewed.
    EXPECT_EQ(f.switcher.filteredTags, (std::vector<size_t>{0, 1, 2, 3}));
    EXPECT_EQ(f.switcher.listView->selectedIndex, -1);
    EXPECT_TRUE(f.TakeLog().empty());

    f.Type(L"farrec");
    EXPECT_EQ(f.switcher.filteredTags.front(), 2u);
    EXPECT_EQ(f.switcher.listView->selectedIndex, 0);
    EXPECT_EQ(f.TakeLog().back(), "preview tag " + std::to_string(far) + "+32");
    std::vector<std::wstring> texts = f.DrawnTexts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), L"offset 0x140000000, size 32"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), L"7"), texts.end());  // the value

    f.Key(InputKey::Enter);
    // Choosing a tag logs only the select call, with no restore, and closes tag mode.
    EXPECT_EQ(f.TakeLog(), (Log{"select tag " + std::to_string(far) + "+32"}));  // nothing restored
    EXPECT_FALSE(f.switcher.IsOpen());
    EXPECT_FALSE(f.switcher.IsTagMode());

    // A tag of size 0 reaches the callbacks as such; the application selects its one byte.
    f.Open(L"@empt");
    // Opening with a prefix filters at once, and the size 0 is passed on unchanged.
    EXPECT_EQ(f.TakeLog(), (Log{"preview tag 9+0"}));
}

TEST(FileSwitcher, TagsOfANamedTabAreFetchedOncePerDocument) {
    SwitcherFixture f;
    f.tags[1] = {{L"beta_only", L"", 1, 1}};
    f.tags[0] = {{L"alpha_only", L"", 2, 2}};
    f.Open();
    // "beta" previews tab 1, so the '@' fetches tab 1's tags, because the provider reads the tab
    // showing now.
    f.Type(L"beta@");
    EXPECT_EQ(f.tabBar.GetActiveTab(), 1);
    EXPECT_EQ(f.switcher.tagItems.size(), 1u);
    EXPECT_EQ(f.switcher.tagItems[0].name, L"beta_only");
    const int fetches = f.tagFetches;
    f.Type(L"bet");
    // "bet" only filters the tags fetched at '@'; the count of fetches does not change.
    EXPECT_EQ(f.tagFetches, fetches);  // typing filters the tags already fetched
    EXPECT_EQ(f.switcher.filteredTags, (std::vector<size_t>{0}));
    f.Key(InputKey::Escape);
    EXPECT_EQ(f.tabBar.GetActiveTab(), 0);
    // After Escape restores tab 0, a new "@" fetches tab 0's tags.
    f.Open(L"@");
    EXPECT_EQ(f.switcher.tagItems[0].name, L"alpha_only");
}

TEST(FileSwitcher, EmptyListsSayWhy) {
    SwitcherFixture f;
    f.Open(L"@");
    EXPECT_TRUE(f.Drawn(L"No tags in this file"));
    f.tags[0] = {{L"header", L"", 0, 16}};
    f.switcher.Close();
    f.Open(L"@zzz");
    EXPECT_TRUE(f.Drawn(L"No matching tags"));
    // A prefix without '@' leaves tag mode, so the empty-list text is the one for files.
    f.switcher.SetPrefix(L"zzz");
    EXPECT_TRUE(f.Drawn(L"No matching files"));
    f.switcher.Close();

    ControlsFixture bare;
    TabBar noTabs(&bare.root, nullptr);
    FileSwitcher empty(&bare.root, &noTabs);
    empty.Open();
    bare.rec->Clear();
    empty.Draw();
    bool said = false;
    for (const auto& call : bare.rec->CallsOf(RecordingRenderer::Op::Text)) said |= call.text == L"No files open";
    EXPECT_TRUE(said);
    // With no tabs, Enter has nothing to commit and the switcher stays open.
    empty.OnKeyDown(InputKey::Enter);
    EXPECT_TRUE(empty.IsOpen());
}

TEST(FileSwitcher, ModifiedTabsCarryADot) {
    SwitcherFixture f;
    f.tabBar.SetTabModified(1, true);
    f.Open();
    std::vector<std::wstring> texts = f.DrawnTexts();
    auto beta = std::find(texts.begin(), texts.end(), L"beta.bin");
    ASSERT_NE(beta, texts.end());
    // The dot and its space are drawn as their own text just before the title, and only for the
    // modified tab.
    EXPECT_EQ(*(beta - 1), L"\u25CF ");
    EXPECT_EQ(std::count(texts.begin(), texts.end(), L"\u25CF "), 1);
}

TEST(FileSwitcher, OffsetSyntax) {
    struct Case {
        const wchar_t* text;
        bool isOffset;
        uint64_t value;
    } cases[] = {
        {L"1024", true, 1024},       {L"0x400", true, 0x400},     {L"0X400", true, 0x400},
        {L"0xfFfFfFfF", true, 0xFFFFFFFF}, {L"4294967295", true, 0xFFFFFFFF}, {L"00012", true, 12},
        {L"0", true, 0},             {L"12ab", false, 0},         {L"0x", false, 0},
        {L"x1", false, 0},           {L"", false, 0},             {L"0x-1", false, 0},
        {L"-1", false, 0},           {L"+1", false, 0},           {L" 1", false, 0},
        {L"1 ", false, 0},           {L"0x 1", false, 0},         {L"\u0131", false, 0},
        {L"1\u0131", false, 0},      {L"\uFF11\uFF12", false, 0}, {L"1\uFF12", false, 0},
        {L"\u0661\u0662", false, 0},
        // Past 32 bits, up to the largest 64-bit value.
        {L"5000000000", true, 5000000000}, {L"0x100000000", true, 0x100000000},
        {L"0xFFFFFFFFFFFFFFFF", true, UINT64_MAX}, {L"18446744073709551615", true, UINT64_MAX},
        {L"0x10000000000000000", false, 0}, {L"18446744073709551616", false, 0},
        {L"99999999999999999999999", false, 0},
    };
    // Accepted: decimal, or hex after 0x or 0X, leading zeros and values up to UINT64_MAX.
    // Rejected: signs, spaces, non-ASCII digit forms, an empty text, a bare "0x" and anything that
    // overflows 64 bits. The value is checked only for accepted texts.
    for (const Case& c : cases) {
        uint64_t value = 0;
        EXPECT_EQ(FileSwitcher::TryParseOffset(c.text, value), c.isOffset) << c.text;
        if (c.isOffset) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
    // An offset past 32 bits reaches the callbacks whole; a text that is not an offset filters tags.
    SwitcherFixture f;
    f.Open(L"@5000000000");
    EXPECT_FALSE(f.switcher.IsTagMode());
    f.Key(InputKey::Enter);
    // The offset past 32 bits reaches both the preview and the commit unchanged.
    EXPECT_EQ(f.TakeLog(), (Log{"offset 5000000000", "commit 0 @5000000000"}));
    f.Open(L"@18446744073709551616");
    // A number that overflows is not an offset, so the whole text becomes the tag filter.
    EXPECT_TRUE(f.switcher.IsTagMode());
    EXPECT_EQ(f.switcher.tagFilter, L"18446744073709551616");
}

TEST(FileSwitcher, ClosesWhenTheTabsChangeWhileOpen) {
    SwitcherFixture f(true);
    f.Open();
    f.Key(InputKey::Down);
    // Down selects the first row, tab 2, and previews it.
    ASSERT_EQ(f.TakeLog(), (Log{"preview 2"}));
    f.switcher.BeginFrame();
    // BeginFrame closes the switcher only when the tabs changed since Open.
    EXPECT_TRUE(f.switcher.IsOpen());  // nothing changed yet

    // A file handed over by a second start adds a tab before the start tab's index moves on.
    f.AddTab("delta.bin");
    // Moving the new tab to the front shifts alpha.bin to index 1, and the restore follows it
    // there.
    f.tabBar.MoveTab(3, 0);
    f.switcher.BeginFrame();
    EXPECT_FALSE(f.switcher.IsOpen());
    EXPECT_EQ(f.TakeLog(), (Log{"restore 1"}));  // alpha.bin, now at index 1
    EXPECT_EQ(f.tabBar.GetActiveTab(), 1);

    // When the start tab itself went away, nothing is restored.
    f.Open();
    f.Key(InputKey::Down);
    f.TakeLog();
    // Tab 1 is the start tab of this Open, so once it is closed there is nothing to restore.
    f.tabBar.CloseTab(1);
    f.switcher.BeginFrame();
    EXPECT_FALSE(f.switcher.IsOpen());
    EXPECT_TRUE(f.TakeLog().empty());

    // A closed switcher restores nothing.
    f.switcher.Close();
    // Closing an already closed switcher logs nothing.
    EXPECT_TRUE(f.TakeLog().empty());
}

TEST(FileSwitcher, ListIsTwoLineRowsAndTheMouseSelects) {
    SwitcherFixture f;
    f.Open();
    f.switcher.Draw();
    // Each row is Scaled(44) high and holds two lines.
    const int row = f.switcher.Scaled(44);
    const int top = f.switcher.boxY + f.switcher.Scaled(32) + f.switcher.Scaled(8);
    EXPECT_EQ(f.switcher.boxHeight, f.switcher.Scaled(32) + 2 * f.switcher.Scaled(8) + 3 * row);
    const int x = f.switcher.boxX + 40;
    // The middle of the second row is beta.bin, tab 1 in the list 2, 1, 0; the press previews it
    // and the release over the same row commits it.
    f.switcher.OnMouseDown(x, top + row + row / 2, 0);  // beta.bin
    EXPECT_EQ(f.TakeLog(), (Log{"preview 1"}));
    f.switcher.OnMouseUp(x, top + row + row / 2, 0);
    EXPECT_EQ(f.TakeLog(), (Log{"commit 1"}));

    f.Open();
    f.switcher.Draw();
    // After the commit above, tab 1 is the start tab, so a press outside the box closes the
    // switcher and restores tab 1.
    f.switcher.OnMouseDown(2, 2, 0);  // outside the box
    EXPECT_FALSE(f.switcher.IsOpen());
    EXPECT_EQ(f.TakeLog(), (Log{"restore 1"}));
}
