// The clipboard: bytes travel exactly in a private format and, for other programs, as text up
// to their first 0 byte; text travels as its UTF-8 bytes. Buffers handed out are malloc'ed and
// the caller frees them. UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

extern "C" {
// Nothing when bytes is null or length is 0.
void clipboard_set_data(const uint8_t* bytes, size_t length);
// The exact bytes of a copy made by this program, else the text of another program up to its
// first 0 byte (no terminator). 0 and *out null when there is nothing.
size_t clipboard_get_data(uint8_t** out);
// Nothing when text is null or length is 0.
void clipboard_set_text(const char* text, size_t length);
// The text up to its first 0 byte, with a terminator added; returns its length. 0 and *out
// null when there is none or it is empty.
size_t clipboard_get_text(char** out);
}

namespace wqz_nimbrel {

// What the clipboard functions need of the platform. The window layer installs the real one;
// without one, writes do nothing and reads find nothing.
struct ClipboardBackend {
    // Replaces the clipboard's content: the private format when `exactBytes` is set, and the
    // text formats with `text`.
    std::function<void(const std::optional<std::string>& exactBytes, const std::string& text)> set;
    // The private format, when present.
    std::function<std::optional<std::string>()> getExact;
    // The text formats as their bytes, when present.
    std::function<std::optional<std::string>()> getText;
};

void SetClipboardBackend(ClipboardBackend backend);

}  // namespace wqz_nimbrel
