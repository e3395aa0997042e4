// Copy, Paste (overwrite and append) and Paste and Insert.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/file.h"
#include "core/tag_engine.h"
#include "ui/window/clipboard.h"
#include "views/hexview/hex_view.h"

namespace wqz_nimbrel {

namespace {

struct FreeDeleter {
    // Clipboard data is released with std::free once this code has taken it.
    void operator()(uint8_t* p) const { std::free(p); }
};

// The clipboard's bytes, owned; empty when it holds none.
struct ClipboardBytes {
    std::unique_ptr<uint8_t, FreeDeleter> data;
    size_t size = 0;

    // Takes over the buffer clipboard_get_data fills; a null buffer counts as empty whatever size
    // came back.
    ClipboardBytes() {
        uint8_t* raw = nullptr;
        size = clipboard_get_data(&raw);
        data.reset(raw);
        if (!raw) size = 0;
    }
};

}  // namespace

bool HexView::Copy() {
    if (!file) return false;
    // Only bytes present are copied: a selection of just the append position copies nothing, and
    // one above kMaxClipboardBytes reports why.
    const uint64_t end = std::min(selectionEnd, file->getSize());
    if (selectionStart >= end) return false;
    const uint64_t count = end - selectionStart;
    if (count > kMaxClipboardBytes) {
        NotifyStatus(L"Selection too large to copy");
        return false;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(count));
    const size_t read = file->readBytes(selectionStart, bytes.data(), bytes.size());
    if (read == 0) return false;
    // Only the bytes actually read go to the clipboard.
    clipboard_set_data(bytes.data(), read);
    return true;
}

bool HexView::Paste() {
    ensureCaretVisible = true;
    if (!file) return false;
    ClipboardBytes clip;
    if (clip.size == 0) return false;
    const uint64_t size = file->getSize();
    const uint64_t n = clip.size;
    bool pasted = false;
    // Overwrites from the caret and appends what runs past the end. Example: size 10, caret 8, 5
    // bytes: 2 overwritten, 3 appended. A caret past the end pastes nothing.
    if (caretPos < size) {
        const uint64_t room = size - caretPos;
        if (n <= room)
            pasted = file->modifyRange(caretPos, clip.data.get(), n);
        else
            pasted = file->appendAndModifyRange(caretPos, clip.data.get(), room, n - room);
    } else if (caretPos == size) {
        pasted = file->appendAndModifyRange(caretPos, clip.data.get(), 0, n);
    }
    if (!pasted) return false;
    // The paste may have grown the file.
    RefreshFileSize();
    tagEngine->invalidate();
    return true;
}

bool HexView::PasteInsert() {
    if (!file) return false;
    ClipboardBytes clip;
    if (clip.size == 0) return false;
    const uint64_t size = file->getSize();
    // Needs a byte under the caret; at the append position there is nothing to shift.
    if (caretPos >= size) return false;
    // The document keeps its length: the bytes from the caret on move toward the end by the
    // pasted count and the last ones drop off.
    const uint64_t tail = size - caretPos;
    // Example: size 10, caret 6, 3 bytes: tail 4, inserted 3, moved 1; the clipboard bytes and old
    // byte 6 are written over 6 to 9 and old bytes 7 to 9 are lost.
    const uint64_t inserted = std::min<uint64_t>(clip.size, tail);
    const uint64_t moved = tail - inserted;
    if (moved > kMaxClipboardBytes) {
        NotifyStatus(L"Too many bytes to move for Paste and Insert");
        return false;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(tail));
    std::memcpy(bytes.data(), clip.data.get(), static_cast<size_t>(inserted));
    if (moved != 0 &&
        file->readBytes(caretPos, bytes.data() + inserted, static_cast<size_t>(moved)) != static_cast<size_t>(moved))
        return false;
    if (!file->modifyRange(caretPos, bytes.data(), tail)) return false;
    tagEngine->invalidate();
    return true;
}

}  // namespace wqz_nimbrel
