/*
 * Routes the C clipboard calls to a replaceable backend held in a function-local static, so calls
 * made before SetClipboardBackend find empty functions and do nothing. Writes send the exact bytes
 * for the private format and their prefix up to the first 0 byte as text. Reads prefer the exact
 * bytes and fall back to text cut at its first 0 byte, copying the result into a malloc'ed buffer
 * that the caller frees.
 */
#include "ui/window/clipboard.h"

#include <cstdlib>
#include <cstring>

namespace wqz_nimbrel {

namespace {

ClipboardBackend& Backend() {
    static ClipboardBackend backend;
    return backend;
}

// For "ab\0c" this gives "ab"; a string with no 0 byte comes back whole.
std::string UpToFirstZero(const std::string& bytes) {
    size_t end = bytes.find('\0');
    return end == std::string::npos ? bytes : bytes.substr(0, end);
}

}  // namespace

void SetClipboardBackend(ClipboardBackend backend) { Backend() = std::move(backend); }

}  // namespace wqz_nimbrel

using wqz_nimbrel::Backend;
using wqz_nimbrel::UpToFirstZero;

extern "C" void clipboard_set_data(const uint8_t* bytes, size_t length) {
    if (!bytes || length == 0 || !Backend().set) return;
    std::string exact(reinterpret_cast<const char*>(bytes), length);
    Backend().set(exact, UpToFirstZero(exact));
}

extern "C" size_t clipboard_get_data(uint8_t** out) {
    if (!out) return 0;
    *out = nullptr;
    std::optional<std::string> data;
    if (Backend().getExact) data = Backend().getExact();
    // An empty private copy counts as none, so the text formats are tried instead.
    if (!data || data->empty()) {
        data.reset();
        if (Backend().getText) data = Backend().getText();
        if (data) data = UpToFirstZero(*data);
    }
    if (!data || data->empty()) return 0;
    auto* buffer = static_cast<uint8_t*>(std::malloc(data->size()));
    if (!buffer) return 0;
    std::memcpy(buffer, data->data(), data->size());
    *out = buffer;
    return data->size();
}

extern "C" void clipboard_set_text(const char* text, size_t length) {
    if (!text || length == 0 || !Backend().set) return;
    Backend().set(std::nullopt, UpToFirstZero(std::string(text, length)));
}

extern "C" size_t clipboard_get_text(char** out) {
    if (!out) return 0;
    *out = nullptr;
    if (!Backend().getText) return 0;
    std::optional<std::string> text = Backend().getText();
    if (!text) return 0;
    const std::string value = UpToFirstZero(*text);
    if (value.empty()) return 0;
    // One extra byte holds the terminator, which clipboard_get_data does not add.
    auto* buffer = static_cast<char*>(std::malloc(value.size() + 1));
    if (!buffer) return 0;
    std::memcpy(buffer, value.data(), value.size());
    buffer[value.size()] = '\0';
    *out = buffer;
    return value.size();
}
