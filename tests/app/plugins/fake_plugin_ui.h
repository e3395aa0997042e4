// A window for the plug-in code without a window: it records what the plug-ins showed and
// selected, and holds the current document and a tag engine.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "app/plugins/plugin_ui.h"
#include "core/file.h"
#include "core/tag_engine.h"

namespace nimbrel_test {

class FakePluginUi : public wqz_nimbrel::PluginUi {
public:
    struct Status {
        std::wstring text;
        uint32_t durationMs;
    };

    wqz_nimbrel::File* current = nullptr;
    wqz_nimbrel::TagEngine engine;
    std::vector<Status> statuses;
    uint64_t selectionStart = 0;
    uint64_t selectionSize = 0;
    std::atomic<int> repaints{0};

    wqz_nimbrel::File* currentFile() override { return current; }
    wqz_nimbrel::TagEngine* tagEngine() override { return &engine; }
    void showStatus(const std::wstring& text, uint32_t durationMs) override { statuses.push_back({text, durationMs}); }
    void getSelection(uint64_t& start, uint64_t& size) override {
        start = selectionStart;
        size = selectionSize;
    }
    void setSelection(uint64_t first, uint64_t last) override {
        selectionStart = first;
        selectionSize = last - first + 1;
    }
    void requestRepaint() override { ++repaints; }

    std::wstring lastStatus() const { return statuses.empty() ? L"" : statuses.back().text; }
};

}  // namespace nimbrel_test
