// A hex view on a child control of a root control that draws into a recording renderer (every
// character 7 wide, every line 16 high), documents opened from real files in a temporary folder,
// and an in-memory clipboard.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/file.h"
#include "core/tag_engine.h"
#include "core/text_convert.h"
#include "tests/support/temp_dir.h"
#include "ui/window/clipboard.h"
#include "ui/framework/control.h"
#include "ui/framework/input_key.h"
#include "tests/support/recording_renderer.h"
#include "ui/framework/scrollbar.h"
#include "ui/controls/tab_state.h"
#include "views/hexview/hex_view.h"

namespace hexview_test {

using namespace wqz_nimbrel;

// Geometry with the recording renderer's metrics: cw 7, lh 16, margin 8, offset column 70.
constexpr int kCw = 7;
constexpr int kLh = 16;
constexpr int kMargin = 8;
constexpr int kHexX = kMargin + 10 * kCw + 16;
constexpr int kTextX = kHexX + 47 * kCw + 16;
constexpr int kLabelX = kTextX + 16 * kCw + 16;

// Middle of the digits of byte `col`, and of its character, on row `row` (scroll position 0).
inline int HexXOf(int col) { return kHexX + 3 * kCw * col + kCw; }
inline int TextXOf(int col) { return kTextX + kCw * col + kCw / 2; }
inline int RowY(int row) { return kMargin + kLh * row + kLh / 2; }

struct Clipboard {
    std::optional<std::string> exact;
    std::optional<std::string> text;
    Clipboard() {
        ClipboardBackend backend;
        backend.set = [this](const std::optional<std::string>& e, const std::string& t) {
            exact = e;
            text = t;
        };
        backend.getExact = [this] { return exact; };
        backend.getText = [this] { return text; };
        SetClipboardBackend(std::move(backend));
    }
    ~Clipboard() { SetClipboardBackend({}); }
    void put(const std::vector<uint8_t>& bytes) {
        exact = std::string(bytes.begin(), bytes.end());
        text.reset();
    }
    std::vector<uint8_t> bytes() const {
        return exact ? std::vector<uint8_t>(exact->begin(), exact->end()) : std::vector<uint8_t>();
    }
};

struct ViewFixture {
    nimbrel_test::TempDir dir;
    RecordingRenderer* rec = new RecordingRenderer();
    Control root{nullptr, std::unique_ptr<IRenderer>(rec)};
    Control area{&root, 0, 0, 800, 600};
    HexView view{&area};
    Clipboard clipboard;
    std::vector<std::unique_ptr<File>> files;

    // A document over a file with these bytes; mapped when `mapped`.
    File* open(const std::vector<uint8_t>& bytes, bool mapped = false, const std::string& name = "doc.bin") {
        const std::string path = dir.file(name);
        if (!nimbrel_test::writeFile(path, bytes)) return nullptr;
        return openPath(path, mapped);
    }
    File* openPath(const std::string& path, bool mapped = false) {
        auto doc = std::make_unique<File>();
        const FileOpenResult result = doc->fileOpen(s2ws(path), mapped ? 0 : (10ull << 20));
        if (result != FileOpenReadWrite && result != FileOpenMissing) return nullptr;
        files.push_back(std::move(doc));
        view.SetFile(files.back().get());
        return files.back().get();
    }
    // A document for a path that does not exist yet: new and empty.
    File* openEmpty() { return openPath(dir.file("new.bin")); }

    std::vector<uint8_t> bytesOf(File* doc) const {
        std::vector<uint8_t> out(doc->getSize());
        out.resize(doc->readBytes(0, out.data(), out.size()));
        return out;
    }
    TabState state() const {
        TabState s;
        view.SaveState(s);
        return s;
    }
    void setShift(bool down) { root.UpdateModifiers(InputKey::Shift, down); }
    bool key(InputKey k, bool shift = false) {
        setShift(shift);
        const bool handled = view.OnKeyDown(k);
        setShift(false);
        return handled;
    }
    void type(const std::wstring& text) {
        for (wchar_t c : text) view.OnInputChar(c);
    }
    bool paint() {
        rec->Clear();
        return view.repaint(view.GetFile());
    }
    std::vector<RecordingRenderer::Call> texts() const { return rec->CallsOf(RecordingRenderer::Op::Text); }
    // The recorded texts drawn at y on the root's surface, in order.
    std::vector<std::wstring> textsAt(int y) const {
        std::vector<std::wstring> out;
        for (const auto& c : texts())
            if (c.y == y) out.push_back(c.text);
        return out;
    }
};

inline std::vector<uint8_t> Iota(size_t count) {
    std::vector<uint8_t> out(count);
    for (size_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(i);
    return out;
}

}  // namespace hexview_test
