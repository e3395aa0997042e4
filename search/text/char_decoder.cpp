/*
 * Reads document bytes one character at a time in a chosen encoding, and turns a code point back
 * into the byte sequences that read as it. classify drops '-' and '_' and uppercases ASCII
 * letters, so "utf-16le" and "UTF_16LE" both become "UTF16LE". An empty id reads UTF-8, and any
 * other name becomes SingleByte or Other. The constructor builds the byte table only for
 * SingleByte, and decode and encodings both read that table, so the two agree byte for byte.
 * decode returns the byte count of one character, with 0 meaning none; Other is read by the UTF-8
 * rule.
 */
#include "search/text/char_decoder.h"

#include "search/text/icu_converter.h"
#include "search/text/unicode_search.h"

namespace wqz_nimbrel {

namespace {

// The UTF-16 surrogate range. No decoding path here accepts such a value as a character.
bool isSurrogate(uint32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

std::string canonicalName(const std::string& id) {
    std::string out;
    for (char c : id) {
        if (c == '-' || c == '_') continue;
        // Only ASCII lowercase letters are raised by 32; every other byte is kept as it is.
        out.push_back((c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c);
    }
    return out;
}

// Each byte on its own through the converter with stop callbacks: a byte the encoding does
// not define is no character. Without ICU, the Latin-1 fallback of DecodeText.
std::array<uint32_t, 256> buildSingleByteTable(const std::string& id) {
    std::array<uint32_t, 256> table{};
    IcuConverter converter(id, true);
    // The table uses ICU only when ICU loaded, the converter opened and ucnv_toUChars is bound;
    // otherwise each byte goes through DecodeText.
    bool useIcu = ICULoader::IsAvailable() && converter.get() != nullptr && ICULoader::ucnv_toUChars != nullptr;
    for (int i = 0; i < 256; ++i) {
        if (!useIcu) {
            std::wstring text = UnicodeSearch::DecodeText({static_cast<uint8_t>(i)}, id);
            // Only a byte that decodes to exactly one wide character gets an entry.
            table[i] = text.size() == 1 ? static_cast<uint32_t>(text[0]) : CharDecoder::kNoChar;
            continue;
        }
        const char byte = static_cast<char>(i);
        icu::UChar units[4];
        icu::UErrorCode status = icu::kZeroError;
        int32_t length = ICULoader::ucnv_toUChars(converter.get(), units, 4, &byte, 1, &status);
        // More than two UTF-16 units cannot be one character, so such a byte is left without one.
        if (icu::Failed(status) || length <= 0 || length > 2) {
            table[i] = CharDecoder::kNoChar;
        } else if (length == 1) {
            // A lone surrogate unit is no character.
            table[i] = isSurrogate(units[0]) ? CharDecoder::kNoChar : units[0];
        } else if (units[0] >= 0xD800 && units[0] <= 0xDBFF && units[1] >= 0xDC00 && units[1] <= 0xDFFF) {
            // A high-low pair joins into one code point, e.g. D83D DE00 gives 0x10000 + (0x3D <<
            // 10) + 0x200 = 0x1F600.
            table[i] = 0x10000 + ((units[0] - 0xD800u) << 10) + (units[1] - 0xDC00u);
        } else {
            table[i] = CharDecoder::kNoChar;
        }
    }
    return table;
}

void appendUnit16(std::vector<uint8_t>& out, uint32_t unit, bool littleEndian) {
    if (littleEndian) {
        out.push_back(static_cast<uint8_t>(unit));
        out.push_back(static_cast<uint8_t>(unit >> 8));
    } else {
        out.push_back(static_cast<uint8_t>(unit >> 8));
        out.push_back(static_cast<uint8_t>(unit));
    }
}

}  // namespace

CharEncodingKind CharDecoder::classify(const std::string& encodingId) {
    std::string name = canonicalName(encodingId);
    if (name.empty() || name == "UTF8") return CharEncodingKind::Utf8;
    if (name == "UTF16LE") return CharEncodingKind::Utf16LE;
    if (name == "UTF16BE") return CharEncodingKind::Utf16BE;
    if (name == "UTF32LE") return CharEncodingKind::Utf32LE;
    if (name == "UTF32BE") return CharEncodingKind::Utf32BE;
    return UnicodeSearch::IsSingleByteEncoding(encodingId) ? CharEncodingKind::SingleByte : CharEncodingKind::Other;
}

CharDecoder::CharDecoder(const std::string& encodingId) : kind_(classify(encodingId)) {
    // Filled first so that a decoder of any other kind holds no byte mapping.
    table_.fill(kNoChar);
    if (kind_ == CharEncodingKind::SingleByte) table_ = buildSingleByteTable(encodingId);
}

uint32_t CharDecoder::maxCharBytes() const {
    switch (kind_) {
        case CharEncodingKind::SingleByte: return 1;
        // Four covers a UTF-16 surrogate pair, a UTF-32 unit and the longest UTF-8 sequence.
        default: return 4;
    }
}

uint32_t CharDecoder::decodeUtf8(const uint8_t* p, size_t avail, uint32_t& cp) {
    if (avail == 0) return 0;
    uint8_t lead = p[0];
    if (lead < 0x80) {
        cp = lead;
        return 1;
    }
    uint32_t count;
    uint32_t value;
    uint32_t minimum;
    // The lead byte sets the sequence length, its payload bits and the smallest value that length
    // may encode; e.g. C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
    if ((lead & 0xE0) == 0xC0) {
        count = 2, value = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        count = 3, value = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        count = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        // Continuation bytes (10xxxxxx) and leads of 0xF8 and above start no character.
        return 0;
    }
    // A sequence cut off by the end of the buffer reads as nothing, and nothing past avail is
    // touched.
    if (avail < count) return 0;
    for (uint32_t k = 1; k < count; ++k) {
        if ((p[k] & 0xC0) != 0x80) return 0;
        value = (value << 6) | (p[k] & 0x3F);
    }
    // Over-long forms fail the minimum: C0 80 gives 0, which is below 0x80.
    if (value < minimum || value > 0x10FFFF || isSurrogate(value)) return 0;
    cp = value;
    return count;
}

uint32_t CharDecoder::decode(const uint8_t* p, size_t avail, uint32_t& cp) const {
    switch (kind_) {
        case CharEncodingKind::Utf8:
        case CharEncodingKind::Other:
            return decodeUtf8(p, avail, cp);
        case CharEncodingKind::Utf16LE:
        case CharEncodingKind::Utf16BE: {
            bool le = kind_ == CharEncodingKind::Utf16LE;
            if (avail < 2) return 0;
            uint32_t unit = le ? (p[0] | (p[1] << 8)) : ((p[0] << 8) | p[1]);
            if (!isSurrogate(unit)) {
                cp = unit;
                return 2;
            }
            // A low surrogate first, or a high one without room for its partner, reads as nothing.
            if (unit >= 0xDC00 || avail < 4) return 0;
            uint32_t low = le ? (p[2] | (p[3] << 8)) : ((p[2] << 8) | p[3]);
            if (low < 0xDC00 || low > 0xDFFF) return 0;
            cp = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            return 4;
        }
        case CharEncodingKind::Utf32LE:
        case CharEncodingKind::Utf32BE: {
            if (avail < 4) return 0;
            uint32_t value = kind_ == CharEncodingKind::Utf32LE
                                 ? (p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24))
                                 : ((uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]);
            if (value > 0x10FFFF || isSurrogate(value)) return 0;
            cp = value;
            return 4;
        }
        case CharEncodingKind::SingleByte:
            // Bytes the encoding does not define hold kNoChar and read as nothing.
            if (avail < 1 || table_[p[0]] == kNoChar) return 0;
            cp = table_[p[0]];
            return 1;
    }
    // Reached only if kind_ holds a value outside the enumeration.
    return 0;
}

std::vector<std::vector<uint8_t>> CharDecoder::encodings(uint32_t cp) const {
    std::vector<std::vector<uint8_t>> out;
    // Values outside Unicode or in the surrogate range have no encoding in any kind.
    if (cp > 0x10FFFF || isSurrogate(cp)) return out;
    std::vector<uint8_t> bytes;
    switch (kind_) {
        case CharEncodingKind::Utf8:
        case CharEncodingKind::Other:
            if (cp < 0x80) {
                bytes = {static_cast<uint8_t>(cp)};
            } else if (cp < 0x800) {
                bytes = {static_cast<uint8_t>(0xC0 | (cp >> 6)), static_cast<uint8_t>(0x80 | (cp & 0x3F))};
            } else if (cp < 0x10000) {
                bytes = {static_cast<uint8_t>(0xE0 | (cp >> 12)), static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F)),
                         static_cast<uint8_t>(0x80 | (cp & 0x3F))};
            } else {
                bytes = {static_cast<uint8_t>(0xF0 | (cp >> 18)), static_cast<uint8_t>(0x80 | ((cp >> 12) & 0x3F)),
                         static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F)), static_cast<uint8_t>(0x80 | (cp & 0x3F))};
            }
            break;
        case CharEncodingKind::Utf16LE:
        case CharEncodingKind::Utf16BE: {
            bool le = kind_ == CharEncodingKind::Utf16LE;
            if (cp < 0x10000) {
                appendUnit16(bytes, cp, le);
            } else {
                // Surrogate pair, e.g. U+1F600: 0xF600 >> 10 = 0x3D gives D83D, and 0xF600 & 0x3FF
                // = 0x200 gives DE00.
                appendUnit16(bytes, 0xD800 + ((cp - 0x10000) >> 10), le);
                appendUnit16(bytes, 0xDC00 + ((cp - 0x10000) & 0x3FF), le);
            }
            break;
        }
        case CharEncodingKind::Utf32LE:
            // Because cp is at most 0x10FFFF here, the top byte is always zero.
            bytes = {static_cast<uint8_t>(cp), static_cast<uint8_t>(cp >> 8), static_cast<uint8_t>(cp >> 16), 0};
            break;
        case CharEncodingKind::Utf32BE:
            bytes = {0, static_cast<uint8_t>(cp >> 16), static_cast<uint8_t>(cp >> 8), static_cast<uint8_t>(cp)};
            break;
        case CharEncodingKind::SingleByte:
            // Several bytes may map to the same code point, or none. kNoChar never matches,
            // because cp already passed the range check.
            for (int b = 0; b < 256; ++b) {
                if (table_[b] == cp) out.push_back({static_cast<uint8_t>(b)});
            }
            return out;
    }
    out.push_back(std::move(bytes));
    return out;
}

}  // namespace wqz_nimbrel
