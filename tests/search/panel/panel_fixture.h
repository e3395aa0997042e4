// A search panel and a results panel on a root control without a window, wired to a stand-in
// for the hex view's caret and selection as the application wires them, over documents written
// to disk and opened like the editor opens them.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/file.h"
#include "core/text_convert.h"
#include "search/panel/search_panel.h"
#include "search/panel/search_results_panel.h"
#include "tests/support/temp_dir.h"
#include "ui/framework/control.h"
#include "ui/controls/edit.h"
#include "ui/framework/focus_manager.h"
#include "ui/framework/input_key.h"
#include "tests/support/recording_renderer.h"

namespace panel_test {

using namespace wqz_nimbrel;

inline std::vector<uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

// A document on disk, opened with the given in-memory threshold.
class Document {
public:
    explicit Document(const std::vector<uint8_t>& bytes, uint64_t threshold = 64u << 20) {
        const std::string path = dir_.file("doc.bin");
        EXPECT_TRUE(nimbrel_test::writeFile(path, bytes));
        EXPECT_NE(file_.fileOpen(s2ws(path), threshold), FileOpenFailed);
    }
    File* file() { return &file_; }

private:
    nimbrel_test::TempDir dir_;
    File file_;
};

struct PanelFixture {
    RecordingRenderer* rec = new RecordingRenderer();
    Control root{nullptr, std::unique_ptr<IRenderer>(rec)};
    Control panelArea{&root, 0, 560, 800, 40};
    Control resultsArea{&root, 480, 0, 320, 560};
    std::unique_ptr<SearchPanel> panel = std::make_unique<SearchPanel>(&panelArea);
    SearchResultsPanel results{&resultsArea};

    // The hex view's stand-in and what the callbacks told it, in order.
    uint64_t caret = 0;
    std::vector<std::string> events;
    std::vector<SearchQuery> submitted;
    std::vector<SearchQuery> history;
    std::vector<uint64_t> highlights;

    PanelFixture() {
        root.SetSize(800, 600);
        root.GetFocusManager()->RegisterFocusable(panel->GetQueryEdit());
        root.GetFocusManager()->RegisterFocusable(&results);
        SearchPanel& p = *panel;
        p.onFound = [this](uint64_t offset, uint64_t) {
            caret = offset;
            events.push_back("found " + std::to_string(offset));
        };
        p.onFindAllResults = [this](const std::vector<SearchResult>& list) {
            events.push_back("findall " + std::to_string(list.size()));
            if (list.empty()) {
                results.ClearResults();
                results.Close();
            } else {
                results.SetResults(list, panel->IsFindAllTruncated());
                results.Open();
            }
        };
        p.onSearchSubmitted = [this](const SearchQuery& q) { submitted.push_back(q); };
        p.historyProvider = [this] { return history; };
        p.onLiveResults = [this](const std::vector<SearchResult>& list) {
            events.push_back("live " + std::to_string(list.size()));
            highlights.clear();
            for (const auto& r : list) highlights.push_back(r.offset);
            if (results.IsOpen()) {
                if (list.empty()) {
                    results.ClearResults();
                    results.Close();
                } else {
                    results.SetResults(list);
                }
            }
        };
        p.onResultIndexChanged = [this](int i) {
            events.push_back("index " + std::to_string(i));
            // The results panel must already hold the list this index points into.
            if (results.IsOpen()) {
                EXPECT_LT(static_cast<size_t>(i), results.GetResults().size());
                EXPECT_EQ(results.GetResults()[static_cast<size_t>(i)].offset, panel->GetLiveResults()[i].offset);
                results.SetSelectedResultIndex(i);
            }
        };
        p.cursorProvider = [this] { return caret; };
        p.onRestoreCursor = [this](uint64_t position) {
            caret = position;
            events.push_back("restore " + std::to_string(position));
        };
        p.onNotFound = [this] { events.push_back("notfound"); };
        results.onResultIndexChanged = [this](int i) { panel->SetCurrentResultIndex(i); };
    }

    FocusManager& focus() { return *root.GetFocusManager(); }
    Edit& field() { return *panel->GetQueryEdit(); }

    void type(const std::wstring& text) {
        for (wchar_t c : text) focus().RouteInputChar(c);
    }
    void key(InputKey k) { focus().RouteKeyDown(k); }
    void shiftKey(InputKey k) {
        root.UpdateModifiers(InputKey::Shift, true);
        focus().RouteKeyDown(k);
        root.UpdateModifiers(InputKey::Shift, false);
    }
    // Replaces the query as typing would (one change, one live search).
    void setQuery(const std::wstring& text) {
        field().SetText(text);
        field().MoveCursorToEnd();
        if (field().onTextChanged) field().onTextChanged();
    }

    // Polls as the frame does until the live search was collected; a hang fails, not a speed.
    bool collectLive() { return collectLiveFor(std::chrono::seconds(60)); }
    // For searches that should not run: false when nothing arrived within the time.
    bool collectLiveFor(std::chrono::milliseconds limit) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (!panel->CheckLiveSearchResults()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    bool collectFindAll() {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!(panel->IsSearchInProgress() && panel->CheckSearchResults())) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    std::wstring status() const { return panel->GetStatusText(); }

    // Opens the bar on the document with the caret at caretAt and types a text query, then
    // collects the live search the last keystroke started.
    bool typeTextSearch(File* document, uint64_t caretAt, const std::wstring& query) {
        panel->SetFile(document);
        panel->SetSearchType(SearchType::Text);
        caret = caretAt;
        panel->SetCursorPosition(caretAt);
        panel->Open();
        type(query);
        return collectLive();
    }
};

}  // namespace panel_test
