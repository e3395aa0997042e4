#include "core/json_store.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "core/log.h"
#include "core/platform_file.h"
#include "core/store_file.h"
#include "core/text_file_io.h"

namespace wqz_nimbrel {

namespace {

constexpr const char* kReplacement = "\xEF\xBF\xBD";

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The code unit of a "\uXXXX" escape at text[i], or -1 when there is none.
long escapeUnit(std::string_view text, size_t i) {
    if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u') return -1;
    long unit = 0;
    for (size_t k = i + 2; k < i + 6; ++k) {
        const int digit = hexValue(text[k]);
        if (digit < 0) return -1;
        unit = unit * 16 + digit;
    }
    return unit;
}

bool isContinuation(std::string_view text, size_t i, unsigned char low = 0x80, unsigned char high = 0xBF) {
    if (i >= text.size()) return false;
    const auto byte = static_cast<unsigned char>(text[i]);
    return byte >= low && byte <= high;
}

// Length of the well-formed UTF-8 sequence at text[i] (a lead byte of 0x80 or more), 0 when
// it is not one: no overlong forms, no surrogates, nothing past U+10FFFF.
size_t utf8SequenceLength(std::string_view text, size_t i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead >= 0xC2 && lead <= 0xDF) return isContinuation(text, i + 1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80, high = lead == 0xED ? 0x9F : 0xBF;
        return isContinuation(text, i + 1, low, high) && isContinuation(text, i + 2) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        const unsigned char low = lead == 0xF0 ? 0x90 : 0x80, high = lead == 0xF4 ? 0x8F : 0xBF;
        return isContinuation(text, i + 1, low, high) && isContinuation(text, i + 2) && isContinuation(text, i + 3) ? 4
                                                                                                                : 0;
    }
    return 0;
}

// Copies the string that starts at text[i] (its opening quote) to out with the repairs;
// returns the index after it (the end of the text when it is not closed).
size_t repairString(std::string_view text, size_t i, std::string& out) {
    out += text[i++];
    while (i < text.size()) {
        const char c = text[i];
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"') {
            out += c;
            return i + 1;
        }
        if (c == '\\') {
            const long unit = escapeUnit(text, i);
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                const long next = escapeUnit(text, i + 6);
                if (next >= 0xDC00 && next <= 0xDFFF) {
                    out.append(text.substr(i, 12));
                    i += 12;
                } else {
                    out += "\\ufffd";
                    i += 6;
                }
            } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
                out += "\\ufffd";
                i += 6;
            } else {
                // Other escapes stay as they are; one the parser does not know fails the file.
                const size_t length = std::min<size_t>(unit >= 0 ? 6 : 2, text.size() - i);
                out.append(text.substr(i, length));
                i += length;
            }
        } else if (byte < 0x20) {
            static constexpr char kHex[] = "0123456789abcdef";
            out += "\\u00";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
            ++i;
        } else if (byte < 0x80) {
            out += c;
            ++i;
        } else if (const size_t length = utf8SequenceLength(text, i); length > 0) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            out += kReplacement;
            ++i;
        }
    }
    return i;
}

bool isNumberChar(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'; }

enum class Repair {
    Done,
    TooDeep,
    NotJson,
};

// The text with the repairs of ParseJsonStoreText.
Repair repairText(std::string_view text, std::string& out) {
    out.clear();
    out.reserve(text.size() + 16);
    size_t depth = 0;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '"') {
            i = repairString(text, i, out);
            continue;
        }
        if (c == '\0') {
            // Never JSON outside a string, but the parser takes it for the end of the text: a
            // file with bytes after its value would read as whole and be replaced without a copy.
            return Repair::NotJson;
        }
        if (c == '[' || c == '{') {
            if (++depth > kMaxJsonStoreDepth) return Repair::TooDeep;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            size_t end = i;
            while (end < text.size() && isNumberChar(text[end])) ++end;
            const std::string_view number = text.substr(i, end - i);
            // Only an exponent or some 300 digits can reach past a double's range.
            const bool mayOverflow = number.size() > 300 || number.find_first_of("eE") != std::string_view::npos;
            if (mayOverflow && std::isinf(std::strtod(std::string(number).c_str(), nullptr))) {
                out += "null";
            } else {
                out.append(number);
            }
            i = end;
            continue;
        }
        out += c;
        ++i;
    }
    return Repair::Done;
}

// The one rule for every store: the text is one JSON value with nothing but white space after
// it, once repaired. The reason for a failure in why.
bool parseText(std::string_view text, nlohmann::json& root, std::string& why) {
    std::string repaired;
    switch (repairText(text, repaired)) {
    case Repair::TooDeep:
        why = "nests deeper than " + std::to_string(kMaxJsonStoreDepth) + " levels";
        return false;
    case Repair::NotJson:
        why = "is not JSON";
        return false;
    case Repair::Done:
        break;
    }
    nlohmann::json parsed = nlohmann::json::parse(repaired, nullptr, false);
    if (parsed.is_discarded()) {
        why = "is not JSON";
        return false;
    }
    root = std::move(parsed);
    return true;
}

// Reads path and parses it; the reason for a failure in why (empty for a missing file).
JsonStoreRead readAndParse(const std::string& path, nlohmann::json& root, std::string& why) {
    std::string text;
    switch (readStoreFile(path, kMaxJsonStoreSize, text)) {
    case StoreFileRead::Missing:
        return JsonStoreRead::Missing;
    case StoreFileRead::NotRegular:
        why = "is not a regular file";
        return JsonStoreRead::Blocked;
    case StoreFileRead::Failed:
        why = "cannot be read";
        return JsonStoreRead::Blocked;
    case StoreFileRead::TooLarge:
        why = "is larger than " + std::to_string(kMaxJsonStoreSize >> 20) + " MiB";
        return JsonStoreRead::Unreadable;
    case StoreFileRead::Read:
        break;
    }
    return parseText(text, root, why) ? JsonStoreRead::Read : JsonStoreRead::Unreadable;
}

// Keeps the file at path as backup: a second name when the file system allows, else a copy.
bool keepBackup(const std::string& path, const std::string& backup) {
    if (linkAsBackup(path, backup)) return true;
    std::unique_ptr<PlatformFile> file;
    FileError error;
    const FileOpenResult opened = PlatformFile::open(path, file, error);
    if (opened != FileOpenReadWrite && opened != FileOpenReadOnly) return false;
    auto source = [&file](uint64_t offset, uint8_t* out, size_t count) { return file->readAt(offset, out, count); };
    return replaceFileContents(backup, file->info().size, source, nullptr, 1 << 20, error);
}

}  // namespace

bool ParseJsonStoreText(std::string_view text, nlohmann::json& root) {
    std::string why;
    return parseText(text, root, why);
}

JsonStoreRead ReadJsonStore(const std::string& path, const char* component, nlohmann::json& root) {
    std::string why;
    const JsonStoreRead result = readAndParse(path, root, why);
    if (!why.empty()) nimbrel::Log(std::string(component) + " Not read: " + path + " " + why);
    return result;
}

bool WriteJsonStore(const std::string& path, const nlohmann::json& root, bool finalLineEnd, const char* component) {
    if (path.empty()) return false;
    nlohmann::json old;
    std::string why;
    switch (readAndParse(path, old, why)) {
    case JsonStoreRead::Blocked:
        return false;
    case JsonStoreRead::Unreadable:
        if (!keepBackup(path, path + ".bak")) {
            nimbrel::Log(std::string(component) + " Not replaced: " + path + " could not be kept as " + path + ".bak");
            return false;
        }
        nimbrel::Log(std::string(component) + " Kept the unreadable " + path + " as " + path + ".bak");
        break;
    case JsonStoreRead::Missing:
    case JsonStoreRead::Read:
        break;
    }
    std::string text = root.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    if (finalLineEnd) text += '\n';
    return writeFileAtomically(path, text);
}

const std::string* StoredText(const nlohmann::json& value) {
    if (!value.is_string()) return nullptr;
    const std::string& text = value.get_ref<const std::string&>();
    return text.find('\0') == std::string::npos ? &text : nullptr;
}

const std::string* NulSkipLog::Text(const nlohmann::json& value) {
    const std::string* text = StoredText(value);
    if (!text && value.is_string()) ++skipped_;
    return text;
}

NulSkipLog::~NulSkipLog() {
    if (skipped_ == 0) return;
    nimbrel::Log(std::string(component_) + " Skipped " + std::to_string(skipped_) + " value" +
                 (skipped_ == 1 ? "" : "s") + " holding a NUL byte in " + path_);
}

}  // namespace wqz_nimbrel
