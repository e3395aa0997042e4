// The search bar's behaviour on real documents: status texts, stepping, the caret restored,
// the option cycles, history browsing, and the faults mended in the panel.
#include <algorithm>

#include "panel_fixture.h"
#include "search/panel/selection_query.h"
#include "ui/controls/button.h"

using namespace panel_test;

namespace {

// Matches of "abc" (any case) at 3, 10 and 17; of "zz" at 14 only.
const std::string kText = "xx abc yy abc zz ABC";

}  // namespace

TEST(SearchPanelLogic, StatusTexts) {
    struct Case {
        const char* document;
        SearchType type;
        std::wstring query;
        std::wstring live;     // after a live search that chose no current match
        std::wstring findAll;  // after Find All
        size_t findAllCount;
    } cases[] = {
        {"xx abc yy abc zz ABC", SearchType::Text, L"abc", L"3 matches", L"3 results found", 3},
        {"xx abc yy abc zz ABC", SearchType::Hex, L"61 62 63", L"2 matches", L"2 results found", 2},
        {"xx abc yy abc zz ABC", SearchType::Text, L"zz", L"1 matches", L"1 results found", 1},
        {"xx abc yy abc zz ABC", SearchType::Hex, L"FF", L"Not found", L"Not found", 0},
        {"xx abc yy abc zz ABC", SearchType::Hex, L"F", L"", L"Invalid search pattern", 0},
        {"xx abc yy abc zz ABC", SearchType::Hex, L"6G", L"", L"Invalid search pattern", 0},
        {"", SearchType::Text, L"abc", L"", L"No file loaded", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ws2s(c.query) + " in \"" + c.document + "\"");
        Document doc(bytesOf(c.document));
        PanelFixture f;
        f.panel->SetFile(doc.file());
        f.panel->SetSearchType(c.type);
        f.field().SetText(c.query);
        f.panel->Open();  // a live search for the current query, without choosing a match
        if (c.live.empty()) EXPECT_FALSE(f.collectLiveFor(std::chrono::milliseconds(50)));
        else EXPECT_TRUE(f.collectLive());
        EXPECT_EQ(f.status(), c.live);
        f.panel->FindAll();
        if (c.findAll == L"No file loaded" || c.findAll == L"Invalid search pattern") {
            EXPECT_FALSE(f.panel->IsSearchInProgress());
        } else {
            EXPECT_EQ(f.status(), L"Finding all...");
            ASSERT_TRUE(f.collectFindAll());
            EXPECT_EQ(f.events.back(), "findall " + std::to_string(c.findAllCount));
            EXPECT_EQ(f.results.IsOpen(), c.findAllCount > 0);
        }
        EXPECT_EQ(f.status(), c.findAll);
    }
}

TEST(SearchPanelLogic, StepsAroundTheCaretWithWrapAround) {
    Document doc(bytesOf(kText));
    PanelFixture f;
    // Each keystroke starts a new search and cancels the previous one; the first collected
    // result is that of the whole query, nearest at or after the caret.
    ASSERT_TRUE(f.typeTextSearch(doc.file(), 5, L"abc"));
    EXPECT_EQ(f.panel->GetLiveResults().size(), 3u);
    EXPECT_EQ(f.caret, 10u);
    EXPECT_EQ(f.status(), L"2 of 3 matches");

    struct Step {
        bool shift;           // Shift+Enter steps backwards
        int64_t moveCaretTo;  // the user moves the caret first (-1: no)
        uint64_t expectCaret;
        std::wstring status;
    } steps[] = {
        {false, -1, 17, L"3 of 3 matches"},
        {false, -1, 3, L"1 of 3 matches"},   // past the last: the first
        {true, -1, 17, L"3 of 3 matches"},   // before the first: the last
        {true, -1, 10, L"2 of 3 matches"},
        {false, 12, 17, L"3 of 3 matches"},  // inside the current match: still the next one
        {false, 7, 10, L"2 of 3 matches"},   // between matches: the one after the caret
        {true, 7, 3, L"1 of 3 matches"},     // ...or before it
        {false, 18, 3, L"1 of 3 matches"},   // inside the last match: wraps to the first
        {false, 20, 3, L"1 of 3 matches"},   // after every match: the first
        {true, 0, 17, L"3 of 3 matches"},    // before every match: the last
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(std::to_string(s.moveCaretTo) + (s.shift ? " back" : " forward"));
        if (s.moveCaretTo >= 0) f.caret = static_cast<uint64_t>(s.moveCaretTo);
        if (s.shift) f.shiftKey(InputKey::Enter);
        else f.key(InputKey::Enter);
        EXPECT_EQ(f.caret, s.expectCaret);
        EXPECT_EQ(f.status(), s.status);
    }
    // Every step submitted the query.
    EXPECT_EQ(f.submitted.size(), std::size(steps));
    EXPECT_EQ(f.submitted.back().text, L"abc");

    // With no live match, stepping reports it.
    f.setQuery(L"nothing");
    ASSERT_TRUE(f.collectLive());
    EXPECT_EQ(f.status(), L"Not found");
    EXPECT_EQ(f.events.back(), "notfound");
    f.key(InputKey::Enter);
    EXPECT_EQ(f.status(), L"No results");
}

TEST(SearchPanelLogic, EmptyQueryPutsTheCaretBack) {
    Document doc(bytesOf(kText));
    PanelFixture f;
    ASSERT_TRUE(f.typeTextSearch(doc.file(), 8, L"abc"));
    f.key(InputKey::Enter);
    f.key(InputKey::Enter);
    EXPECT_EQ(f.caret, 3u);
    for (int i = 0; i < 3; ++i) f.key(InputKey::Backspace);
    EXPECT_EQ(f.caret, 8u);
    EXPECT_EQ(f.events.back(), "restore 8");
    EXPECT_TRUE(f.highlights.empty());
    EXPECT_EQ(f.status(), L"");

    // A hex query of one digit gives no pattern: the highlights go, the matches stay for stepping.
    f.panel->SetSearchType(SearchType::Hex);
    f.setQuery(L"61 62 63");
    ASSERT_TRUE(f.collectLive());
    EXPECT_EQ(f.highlights.size(), 2u);
    f.setQuery(L"61 6");
    EXPECT_FALSE(f.collectLiveFor(std::chrono::milliseconds(50)));
    EXPECT_TRUE(f.highlights.empty());
    EXPECT_EQ(f.status(), L"");
    EXPECT_EQ(f.panel->GetLiveResults().size(), 2u);
}

TEST(SearchPanelLogic, LiveResultsReachTheListBeforeItsIndex) {
    Document doc(bytesOf(kText));
    PanelFixture f;
    ASSERT_TRUE(f.typeTextSearch(doc.file(), 0, L"abc"));
    f.panel->FindAll();
    ASSERT_TRUE(f.collectFindAll());
    ASSERT_TRUE(f.results.IsOpen());
    ASSERT_EQ(f.results.GetResults().size(), 3u);

    // The query changes to one with a single match while the list still shows three: the list
    // must take the new results before the panel names the current index (the fixture checks
    // the row behind each index it is told).
    f.events.clear();
    SearchQuery q;
    q.text = L"zz";
    q.type = SearchType::Text;
    f.panel->ApplyQuery(q);
    ASSERT_TRUE(f.collectLive());
    EXPECT_EQ(f.events, (std::vector<std::string>{"live 1", "found 14", "index 0"}));
    EXPECT_EQ(f.results.GetResults().size(), 1u);
    EXPECT_EQ(f.results.GetSelectedIndex(), 0);
}

namespace {

void click(PanelFixture& f, Button& button) {
    f.panel->Draw();
    const int x = button.rectX + static_cast<int>(button.rectWidth) / 2;
    const int y = button.rectY + static_cast<int>(button.rectHeight) / 2;
    ASSERT_TRUE(f.panel->OnMouseDown(x, y, 0));
    ASSERT_TRUE(f.panel->OnMouseUp(x, y, 0));
}

}  // namespace

TEST(SearchPanelLogic, OptionCyclesAndToggles) {
    Document doc(bytesOf("Stra\xC3\x9F" "e STRASSE"));
    PanelFixture f;
    f.panel->SetFile(doc.file());
    f.panel->Open();
    f.type(L"53");
    ASSERT_TRUE(f.collectLive());
    EXPECT_EQ(f.panel->GetLiveResults().size(), 4u);  // every S

    // The type button switches to text and searches again at once.
    click(f, *f.panel->typeButton);
    EXPECT_EQ(f.panel->GetSearchType(), SearchType::Text);
    EXPECT_EQ(f.panel->typeButton->GetText(), L"TEXT");
    EXPECT_EQ(f.field().GetPlaceholder(), SearchTypeUI::TextPlaceholder);
    ASSERT_TRUE(f.collectLive());
    EXPECT_EQ(f.panel->GetLiveResults().size(), 0u);  // the text "53"

    const auto& encodings = UnicodeSearch::GetSupportedEncodings();
    ASSERT_EQ(encodings.size(), 30u);
    std::vector<std::string> seen;
    for (size_t i = 0; i < encodings.size(); ++i) {
        click(f, *f.panel->encodingButton);
        seen.push_back(f.panel->GetEncoding());
        EXPECT_EQ(f.panel->encodingButton->GetText(), encodings[(i + 1) % 30].displayName);
    }
    EXPECT_EQ(seen[28], "EUC-KR");
    EXPECT_EQ(seen[29], "UTF-8");  // thirty clicks: back to the first

    std::vector<std::wstring> captions;
    for (int i = 0; i < 6; ++i) {
        click(f, *f.panel->normFormButton);
        captions.push_back(f.panel->normFormButton->GetText());
    }
    EXPECT_EQ(captions, (std::vector<std::wstring>{NormFormLabel(NormForm::NFC), NormFormLabel(NormForm::NFD),
                                                   NormFormLabel(NormForm::NFKC), NormFormLabel(NormForm::NFKD),
                                                   NormFormLabel(NormForm::Exact), NormFormLabel(NormForm::All)}));
    EXPECT_EQ(f.panel->GetNormForm(), NormForm::All);

    // Case: on = case-sensitive.
    f.setQuery(L"strasse");
    ASSERT_TRUE(f.collectLive());
    EXPECT_EQ(f.panel->GetLiveResults().back().offset, 8u);
    click(f, *f.panel->caseButton);
    EXPECT_FALSE(f.panel->IsCaseInsensitive());
    ASSERT_TRUE(f.collectLive());
    EXPECT_EQ(f.status(), L"Not found");

    // The highlight toggle reports its state and starts no search.
    std::vector<bool> toggles;
    f.panel->onHighlightToggled = [&](bool on) { toggles.push_back(on); };
    click(f, *f.panel->highlightButton);
    click(f, *f.panel->highlightButton);
    EXPECT_EQ(toggles, (std::vector<bool>{false, true}));
    EXPECT_FALSE(f.collectLiveFor(std::chrono::milliseconds(50)));
}

TEST(SearchPanelLogic, HistoryBrowsing) {
    PanelFixture f;
    auto entry = [](const std::wstring& text, SearchType type, bool fold = true, NormForm form = NormForm::All) {
        SearchQuery q;
        q.text = text;
        q.type = type;
        q.caseInsensitive = fold;
        q.normForm = form;
        return q;
    };
    f.history = {entry(L"newest", SearchType::Text, false, NormForm::NFC), entry(L"41 42", SearchType::Hex),
                 entry(L"typed", SearchType::Text), entry(L"oldest", SearchType::Text)};
    f.panel->SetSearchType(SearchType::Text);
    f.panel->Open();
    f.key(InputKey::Down);  // not browsing: nothing
    EXPECT_EQ(f.field().GetText(), L"");
    f.type(L"typed");

    struct Move {
        InputKey key;
        std::wstring text;
        SearchType type;
    } moves[] = {
        {InputKey::Up, L"newest", SearchType::Text},
        {InputKey::Up, L"41 42", SearchType::Hex},
        {InputKey::Up, L"oldest", SearchType::Text},  // "typed" equals the typed query: skipped
        {InputKey::Up, L"oldest", SearchType::Text},  // the oldest: nothing happens
        {InputKey::Down, L"41 42", SearchType::Hex},
        {InputKey::Down, L"newest", SearchType::Text},
        {InputKey::Down, L"typed", SearchType::Text},  // past the newest: what the user typed
        {InputKey::Down, L"typed", SearchType::Text},
    };
    for (const auto& m : moves) {
        SCOPED_TRACE(ws2s(m.text));
        f.key(m.key);
        EXPECT_EQ(f.field().GetText(), m.text);
        EXPECT_EQ(f.panel->GetSearchType(), m.type);
        EXPECT_EQ(f.field().GetCursorPosition(), m.text.size());
        if (m.text == L"newest") {
            EXPECT_FALSE(f.panel->IsCaseInsensitive());
            EXPECT_TRUE(f.panel->caseButton->GetToggleState());
            EXPECT_EQ(f.panel->GetNormForm(), NormForm::NFC);
        }
        if (m.text == L"typed") {
            EXPECT_TRUE(f.panel->IsCaseInsensitive());  // its own options back
        }
    }

    // Typing ends browsing: the next Up starts from the new text. Shift+Up is the field's.
    f.key(InputKey::Up);
    f.type(L"!");
    EXPECT_EQ(f.field().GetText(), L"newest!");
    f.shiftKey(InputKey::Up);
    EXPECT_EQ(f.field().GetText(), L"newest!");
    f.key(InputKey::Up);
    EXPECT_EQ(f.field().GetText(), L"newest");

    // Without a provider Up and Down are still taken and do nothing.
    f.panel->historyProvider = nullptr;
    f.panel->ResetHistoryNavigation();
    EXPECT_TRUE(f.panel->GetQueryEdit()->keyFilter(InputKey::Up));
    EXPECT_EQ(f.field().GetText(), L"newest");
}

namespace {

std::wstring pairs(size_t count) {
    std::wstring out;
    for (size_t i = 0; i < count; ++i) out += i ? L" AB" : L"AB";
    return out;
}

}  // namespace

TEST(SearchPanelLogic, QueryFromASelectionFitsTheField) {
    // 64 KiB selected: only what the field can hold is read, a hex query cut at a whole byte.
    std::vector<uint8_t> bytes(65536);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>('a' + i % 26);
    Document doc(bytes);
    const SearchQuery utf8;  // the bar's options: UTF-8, case-sensitive
    auto query = [&](Document& d, uint64_t start, uint64_t length, bool textColumn) {
        return QueryFromSelection(*d.file(), start, length, textColumn, utf8).text;
    };
    const std::wstring hex = query(doc, 1, bytes.size() - 1, false);
    EXPECT_EQ(hex.size(), 3413u * 3 - 1);
    EXPECT_EQ(hex.substr(0, 8), L"62 63 64");
    EXPECT_EQ(SearchPanel::HexStringToBytes(hex).size(), 3413u);
    EXPECT_EQ(query(doc, 0, bytes.size(), true).size(), 10240u);
    EXPECT_EQ(query(doc, 0, 3, false), L"61 62 63");
    // The end of the file ends the query.
    EXPECT_EQ(query(doc, 65534, 100, true),
              (std::wstring{static_cast<wchar_t>('a' + 65534 % 26), static_cast<wchar_t>('a' + 65535 % 26)}));
    // A text cut by the field's limit inside a character drops the part of it that fits.
    std::vector<uint8_t> accents{'x'};
    for (int i = 0; i < 10000; ++i) accents.insert(accents.end(), {0xC3, 0xA9});
    Document accented(accents);
    EXPECT_EQ(query(accented, 0, accents.size(), true), L"x" + std::wstring(5119, L'\u00E9'));

    // A hex text longer than the field is cut after its last whole byte, never inside a pair.
    struct Case {
        std::wstring text;
        size_t bytes;
    } cases[] = {
        {L"A" + std::wstring(10241, L'F'), 5120},  // no blanks: the limit ends a pair
        {L"F " + std::wstring(10240, L'F'), 5119},  // the digit across the limit is dropped with its partner
        {pairs(4000), 3413},                        // pairs with blanks: 3413 whole bytes
    };
    for (const auto& c : cases) {
        PanelFixture f;
        f.panel->InitWithSelection(c.text, SearchType::Hex);
        const std::wstring query = f.field().GetText();
        EXPECT_LE(query.size(), SearchPanel::kMaxQueryLength);
        EXPECT_EQ(SearchPanel::HexStringToBytes(query).size(), c.bytes);
        EXPECT_TRUE(f.field().HasSelection());
    }
}

TEST(SearchPanelLogic, ResetSearchForgetsTheOldDocument) {
    Document a(bytesOf(kText));
    Document b(bytesOf("abc"));
    PanelFixture f;
    ASSERT_TRUE(f.typeTextSearch(a.file(), 17, L"abc"));
    EXPECT_EQ(f.caret, 17u);

    // A tab switch: stop, point at the other document, search again.
    f.panel->ResetSearch();
    f.panel->SetFile(b.file());
    EXPECT_TRUE(f.panel->GetLiveResults().empty());
    EXPECT_EQ(f.panel->GetCurrentResultIndex(), -1);
    EXPECT_EQ(f.status(), L"");
    const size_t before = f.events.size();
    for (int i = 0; i < 3; ++i) f.key(InputKey::Backspace);
    // Neither offset 17 of the other document nor 0: the caret stays where it is.
    for (size_t i = before; i < f.events.size(); ++i) EXPECT_NE(f.events[i].rfind("restore", 0), 0u) << f.events[i];
    EXPECT_EQ(f.events.back(), "live 0");
}

TEST(SearchPanelLogic, TabSwitchWhileSearchingReportsOnlyTheNewDocument) {
    // A document large enough for several workers, full of matches, and a small one.
    std::vector<uint8_t> big(16u << 20);
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>("abcabd"[i % 6]);
    Document a(big);
    Document b(bytesOf("..abc..abc"));
    for (int round = 0; round < 5; ++round) {
        PanelFixture f;
        f.panel->SetFile(a.file());
        f.panel->SetSearchType(SearchType::Text);
        f.panel->Open();
        f.type(L"abc");
        f.panel->FindAll();
        // Switch while both searches are (most likely) running.
        f.panel->ResetSearch();
        EXPECT_FALSE(f.panel->CheckLiveSearchResults());
        EXPECT_FALSE(f.panel->IsSearchInProgress());
        f.events.clear();
        f.panel->SetFile(b.file());
        f.panel->StartLiveSearch();
        ASSERT_TRUE(f.collectLive());
        EXPECT_EQ(f.highlights, (std::vector<uint64_t>{2, 7}));
        // The query typed before the switch still jumps, now to the new document's first match.
        EXPECT_EQ(f.events, (std::vector<std::string>{"live 2", "found 2", "index 0"}));
        EXPECT_FALSE(f.panel->IsSearchInProgress());
    }
}

TEST(SearchPanelLogic, ClosedPanelReportsNothing) {
    Document doc(bytesOf(kText));
    PanelFixture f;
    f.panel->SetFile(doc.file());
    f.panel->SetSearchType(SearchType::Text);
    f.panel->Open();
    f.type(L"abc");
    f.panel->FindAll();
    f.events.clear();
    f.panel->Close();
    EXPECT_EQ(f.events, (std::vector<std::string>{"live 0"}));
    EXPECT_EQ(f.status(), L"");
    EXPECT_FALSE(f.panel->CheckLiveSearchResults());
    EXPECT_FALSE(f.panel->IsSearchInProgress());
}

TEST(SearchPanelLogic, MatchCapShowsInTheCounts) {
    // Two million one-byte matches: the engine keeps the lowest million.
    Document doc(std::vector<uint8_t>(2000000, 'a'));
    PanelFixture f;
    f.panel->SetFile(doc.file());
    f.field().SetText(L"61");
    f.panel->Open();
    ASSERT_TRUE(f.collectLive());
    EXPECT_TRUE(f.panel->IsLiveTruncated());
    EXPECT_EQ(f.status(), L"1000000+ matches");
    f.key(InputKey::Enter);
    EXPECT_EQ(f.status(), L"1 of 1000000+ matches");
    f.panel->FindAll();
    ASSERT_TRUE(f.collectFindAll());
    EXPECT_EQ(f.status(), L"1000000+ results found");
    f.results.Draw();
    EXPECT_EQ(f.rec->CallsOf(RecordingRenderer::Op::Text).at(0).text, L"Results (1000000+)");
}

TEST(SearchPanelLogic, DestroyedPanelLeavesTheFocusManager) {
    PanelFixture f;
    f.panel->Open();
    EXPECT_EQ(f.focus().GetFocused(), f.panel->GetQueryEdit());
    f.panel.reset();
    EXPECT_EQ(f.focus().GetFocused(), nullptr);
    // Routing and Tab order never reach the freed field (the sanitizer build would see it).
    f.focus().RouteInputChar(L'x');
    f.focus().FocusNext();
    EXPECT_EQ(f.focus().GetFocused(), nullptr);
}
