/*
 * Converts between the program's wide strings and byte encodings, folds case, normalises text,
 * strips combining marks, and turns a query into byte or character patterns. Each public function
 * first checks that ICULoader has ICU and the entry point it needs. Without them it takes a plain
 * path: Latin-1 bytes, ASCII lowering, or the text left as is. Text goes to ICU through toUtf16
 * and comes back through fromUtf16. Each ICU call is made twice: once with no buffer to learn the
 * size, then into a buffer of exactly that size. The pattern builders combine Normalize,
 * StripDiacritics, the folds and EncodeText, and drop empty and repeated results.
 */
#include "search/text/unicode_search.h"

#include "search/text/icu_converter.h"
#include "search/text/icu_loader.h"

namespace wqz_nimbrel {

namespace {

using icu::UChar;
using icu::UErrorCode;

// Each wide character is one code point, and those above U+FFFF are split into a surrogate pair.
// For U+1F600, 0x1F600 - 0x10000 = 0xF600, so 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
// Values below 0x10000, lone surrogates included, pass through unchanged, and anything past
// U+10FFFF becomes U+FFFD.
std::u16string toUtf16(const std::wstring& text) {
    std::u16string out;
    out.reserve(text.size());
    for (wchar_t wc : text) {
        auto c = static_cast<uint32_t>(wc);
        if (c < 0x10000) {
            out.push_back(static_cast<char16_t>(c));
        } else if (c <= 0x10FFFF) {
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(u'\uFFFD');
        }
    }
    return out;
}

// This reverses toUtf16. A high surrogate directly followed by a low one is joined, so 0xD83D
// 0xDE00 gives 0x1F600, and both units are consumed. Any other unit, an unpaired surrogate
// included, becomes one wide character by itself.
std::wstring fromUtf16(const char16_t* units, size_t count) {
    std::wstring out;
    out.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        uint32_t c = units[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        }
        out.push_back(static_cast<wchar_t>(c));
    }
    return out;
}

std::wstring fromUtf16(const std::u16string& units) { return fromUtf16(units.data(), units.size()); }

wchar_t asciiLower(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + 32) : c; }

// Returns false with out empty when conversion fails; an empty src succeeds with no bytes.
bool fromUnicode(icu::UConverter* converter, const std::u16string& src, std::vector<uint8_t>& out) {
    out.clear();
    if (src.empty()) return true;
    UErrorCode status = icu::kZeroError;
    // This first call has no buffer, so ICU reports the byte count it needs with a buffer-overflow
    // status, which is expected here and not a failure.
    int32_t size = ICULoader::ucnv_fromUChars(converter, nullptr, 0, src.data(), static_cast<int32_t>(src.size()),
                                              &status);
    if (icu::Failed(status) && status != icu::kBufferOverflowError) return false;
    // A non-empty input that yields no bytes counts as failure, unlike in toUnicode.
    if (size <= 0) return false;
    out.resize(static_cast<size_t>(size));
    status = icu::kZeroError;
    int32_t written = ICULoader::ucnv_fromUChars(converter, reinterpret_cast<char*>(out.data()), size, src.data(),
                                                 static_cast<int32_t>(src.size()), &status);
    // The second call must fill exactly the size found above; otherwise out is cleared, so callers
    // never see partial bytes.
    if (icu::Failed(status) || written != size) {
        out.clear();
        return false;
    }
    return true;
}

bool toUnicode(icu::UConverter* converter, const uint8_t* bytes, size_t count, std::u16string& out) {
    out.clear();
    if (count == 0) return true;
    UErrorCode status = icu::kZeroError;
    const char* src = reinterpret_cast<const char*>(bytes);
    int32_t size = ICULoader::ucnv_toUChars(converter, nullptr, 0, src, static_cast<int32_t>(count), &status);
    if (icu::Failed(status) && status != icu::kBufferOverflowError) return false;
    // Zero units counts as success with an empty out; a negative size fails.
    if (size <= 0) return size == 0;
    out.resize(static_cast<size_t>(size));
    status = icu::kZeroError;
    int32_t written = ICULoader::ucnv_toUChars(converter, out.data(), size, src, static_cast<int32_t>(count), &status);
    if (icu::Failed(status) || written != size) {
        out.clear();
        return false;
    }
    return true;
}

// Returns null for Exact, for All, for a missing loader entry point and on an ICU error; Normalize
// then returns its input unchanged.
const icu::UNormalizer2* normalizerFor(NormForm form) {
    UErrorCode status = icu::kZeroError;
    const icu::UNormalizer2* normalizer = nullptr;
    switch (form) {
        case NormForm::NFC:
            if (ICULoader::unorm2_getNFCInstance) normalizer = ICULoader::unorm2_getNFCInstance(&status);
            break;
        case NormForm::NFD:
            if (ICULoader::unorm2_getNFDInstance) normalizer = ICULoader::unorm2_getNFDInstance(&status);
            break;
        case NormForm::NFKC:
            if (ICULoader::unorm2_getNFKCInstance) normalizer = ICULoader::unorm2_getNFKCInstance(&status);
            break;
        case NormForm::NFKD:
            if (ICULoader::unorm2_getNFKDInstance) normalizer = ICULoader::unorm2_getNFKDInstance(&status);
            break;
        default:
            break;
    }
    return icu::Failed(status) ? nullptr : normalizer;
}

// An empty pattern is how a failed encoding shows up, so it is dropped instead of being added as a
// pattern. Duplicates are found by a linear scan over the few entries.
void appendUnique(PatternList& list, std::vector<uint8_t> pattern) {
    if (pattern.empty()) return;
    for (const auto& existing : list) {
        if (existing == pattern) return;
    }
    list.push_back(std::move(pattern));
}

// The order matters: DetectNormForm reports the first form in this order that leaves the text
// unchanged, and the pattern lists keep this order.
constexpr NormForm kFourForms[] = {NormForm::NFC, NormForm::NFD, NormForm::NFKC, NormForm::NFKD};

}  // namespace

std::vector<uint16_t> DynWStringToUChars(const std::wstring& text) {
    std::u16string units = toUtf16(text);
    return std::vector<uint16_t>(units.begin(), units.end());
}

std::wstring DynUCharsToWString(const uint16_t* units, int count) {
    if (units == nullptr || count <= 0) return {};
    std::u16string copy(units, units + count);
    return fromUtf16(copy);
}

const std::vector<EncodingInfo>& UnicodeSearch::GetSupportedEncodings() {
    // The table is a function-local static, so it is built once, even when several threads ask for
    // it first.
    static const std::vector<EncodingInfo> table = [] {
        // Bind ICU with the first look at the table, before any search needs it.
        if (ICULoader::IsAvailable()) (void)ICULoader::GetVersionString();
        return std::vector<EncodingInfo>{
            {L"UTF-8", "UTF-8"},
            {L"UTF-16 LE", "UTF-16LE"},
            {L"UTF-16 BE", "UTF-16BE"},
            {L"UTF-32 LE", "UTF-32LE"},
            {L"UTF-32 BE", "UTF-32BE"},
            {L"ISO-8859-1", "ISO-8859-1"},
            {L"Windows-1252", "windows-1252"},
            {L"ISO-8859-15", "ISO-8859-15"},
            {L"ISO-8859-2", "ISO-8859-2"},
            {L"Windows-1250", "windows-1250"},
            {L"ISO-8859-5", "ISO-8859-5"},
            {L"Windows-1251", "windows-1251"},
            {L"KOI8-R", "KOI8-R"},
            {L"KOI8-U", "KOI8-U"},
            {L"ISO-8859-7", "ISO-8859-7"},
            {L"Windows-1253", "windows-1253"},
            {L"ISO-8859-9", "ISO-8859-9"},
            {L"Windows-1254", "windows-1254"},
            {L"ISO-8859-8", "ISO-8859-8"},
            {L"Windows-1255", "windows-1255"},
            {L"ISO-8859-6", "ISO-8859-6"},
            {L"Windows-1256", "windows-1256"},
            {L"Shift-JIS", "Shift_JIS"},
            {L"EUC-JP", "EUC-JP"},
            {L"ISO-2022-JP", "ISO-2022-JP"},
            {L"GB2312", "GB2312"},
            {L"GBK", "GBK"},
            {L"GB18030", "GB18030"},
            {L"Big5", "Big5"},
            {L"EUC-KR", "EUC-KR"},
        };
    }();
    return table;
}

std::wstring UnicodeSearch::EncodingDisplayName(const std::string& id) {
    for (const auto& info : GetSupportedEncodings()) {
        if (info.id == id) return info.displayName;
    }
    return std::wstring(id.begin(), id.end());
}

bool UnicodeSearch::IsSingleByteEncoding(const std::string& id) {
    // Without ICU, EncodeText writes one byte per character, so every id counts as single-byte. An
    // id that ICU cannot open counts as not single-byte.
    if (!ICULoader::IsAvailable() || ICULoader::ucnv_getMaxCharSize == nullptr) return true;
    IcuConverter converter(id, false);
    if (converter.get() == nullptr) return false;
    return ICULoader::ucnv_getMaxCharSize(converter.get()) == 1;
}

std::vector<uint8_t> UnicodeSearch::EncodeText(const std::wstring& text, const std::string& id) {
    std::vector<uint8_t> out;
    // Characters 0–255 become one byte each and all others are dropped silently, whereas on the
    // ICU path any failure gives an empty result.
    if (!ICULoader::IsAvailable() || ICULoader::ucnv_fromUChars == nullptr) {
        for (wchar_t c : text) {
            if (c >= 0 && c < 256) out.push_back(static_cast<uint8_t>(c));
        }
        return out;
    }
    if (text.empty()) return out;
    IcuConverter converter(id, true);
    if (converter.get() == nullptr) return out;
    // The result of fromUnicode is ignored because it clears out on failure. An empty vector is
    // the failure signal that appendUnique and CaseFoldForSingleByte rely on.
    fromUnicode(converter.get(), toUtf16(text), out);
    return out;
}

std::wstring UnicodeSearch::DecodeText(const std::vector<uint8_t>& bytes, const std::string& id) {
    if (bytes.empty()) return {};
    if (!ICULoader::IsAvailable() || ICULoader::ucnv_toUChars == nullptr) {
        // The bytes are read as Latin-1: each byte becomes the code point of the same value.
        return std::wstring(bytes.begin(), bytes.end());
    }
    IcuConverter converter(id, false);
    if (converter.get() == nullptr) return {};
    std::u16string units;
    if (!toUnicode(converter.get(), bytes.data(), bytes.size(), units)) return {};
    return fromUtf16(units);
}

// Full folding can change the length, for example ß folds to ss. Any ICU failure returns the input
// unchanged rather than an empty string.
std::wstring UnicodeSearch::CaseFold(const std::wstring& text) {
    if (text.empty()) return text;
    if (!ICULoader::IsAvailable() || ICULoader::u_strFoldCase == nullptr) {
        std::wstring out = text;
        for (auto& c : out) c = asciiLower(c);
        return out;
    }
    std::u16string src = toUtf16(text);
    UErrorCode status = icu::kZeroError;
    int32_t size = ICULoader::u_strFoldCase(nullptr, 0, src.data(), static_cast<int32_t>(src.size()), 0, &status);
    if ((icu::Failed(status) && status != icu::kBufferOverflowError) || size <= 0) return text;
    std::u16string folded(static_cast<size_t>(size), u'\0');
    status = icu::kZeroError;
    int32_t written =
        ICULoader::u_strFoldCase(folded.data(), size, src.data(), static_cast<int32_t>(src.size()), 0, &status);
    if (icu::Failed(status) || written != size) return text;
    return fromUtf16(folded);
}

// Simple folding maps one code point to one code point, so callers can replace characters in
// place.
wchar_t UnicodeSearch::CaseFoldChar(wchar_t c) {
    if (ICULoader::IsAvailable() && ICULoader::u_foldCase != nullptr) {
        return static_cast<wchar_t>(ICULoader::u_foldCase(static_cast<icu::UChar32>(c), 0));
    }
    return asciiLower(c);
}

std::wstring UnicodeSearch::Normalize(const std::wstring& text, NormForm form) {
    // Exact and All are not ICU forms, so they mean no normalisation here; the pattern builders
    // expand All themselves.
    if (form == NormForm::Exact || form == NormForm::All || text.empty()) return text;
    if (!ICULoader::IsAvailable() || ICULoader::unorm2_normalize == nullptr) return text;
    const icu::UNormalizer2* normalizer = normalizerFor(form);
    if (normalizer == nullptr) return text;
    std::u16string src = toUtf16(text);
    UErrorCode status = icu::kZeroError;
    int32_t size =
        ICULoader::unorm2_normalize(normalizer, src.data(), static_cast<int32_t>(src.size()), nullptr, 0, &status);
    // Errors give back the input, so a caller cannot tell a failed normalisation from text already
    // in the form.
    if ((icu::Failed(status) && status != icu::kBufferOverflowError) || size < 0) return text;
    if (size == 0) return {};
    std::u16string out(static_cast<size_t>(size), u'\0');
    status = icu::kZeroError;
    int32_t written =
        ICULoader::unorm2_normalize(normalizer, src.data(), static_cast<int32_t>(src.size()), out.data(), size, &status);
    if (icu::Failed(status) || written != size) return text;
    return fromUtf16(out);
}

// U+00E9 decomposes to e followed by U+0301, so it gives e; a character with no decomposition
// gives itself.
wchar_t UnicodeSearch::DecomposeBase(wchar_t c) {
    if (!ICULoader::IsAvailable()) return c;
    std::wstring decomposed = Normalize(std::wstring(1, c), NormForm::NFD);
    return decomposed.empty() ? c : decomposed[0];
}

bool UnicodeSearch::IsCombiningMark(wchar_t c) {
    if (!ICULoader::IsAvailable() || ICULoader::u_charType == nullptr) return false;
    int8_t type = ICULoader::u_charType(static_cast<icu::UChar32>(c));
    return type == icu::kNonSpacingMark || type == icu::kEnclosingMark || type == icu::kCombiningSpacingMark;
}

// Decomposes to NFD and drops every mark of the three categories, so café gives cafe. The result
// is not recomposed.
std::wstring UnicodeSearch::StripDiacritics(const std::wstring& text) {
    if (!ICULoader::IsAvailable()) return text;
    std::wstring decomposed = Normalize(text, NormForm::NFD);
    std::wstring out;
    out.reserve(decomposed.size());
    for (wchar_t c : decomposed) {
        if (!IsCombiningMark(c)) out.push_back(c);
    }
    return out;
}

// Precomposed é (U+00E9) is unchanged only by NFC and NFKC, so equal is 2 and NFC is returned,
// while e followed by U+0301 gives NFD. Text unchanged by all four forms, such as plain ASCII, or
// by none of them gives Exact. Normalize returns its input on failure, so a missing normaliser
// counts as unchanged.
NormForm UnicodeSearch::DetectNormForm(const std::wstring& text) {
    if (text.empty() || !ICULoader::IsAvailable()) return NormForm::Exact;
    NormForm first = NormForm::Exact;
    int equal = 0;
    for (NormForm form : kFourForms) {
        if (Normalize(text, form) == text) {
            if (equal == 0) first = form;
            ++equal;
        }
    }
    return equal == 4 ? NormForm::Exact : first;
}

std::vector<uint8_t> UnicodeSearch::BuildCaseFoldTable(const std::string& id) {
    // Starts as ASCII lowering, which is returned as is without ICU, for a multi-byte encoding, or
    // when the converter cannot be opened.
    std::vector<uint8_t> table(256);
    for (int i = 0; i < 256; ++i) {
        table[i] = static_cast<uint8_t>((i >= 'A' && i <= 'Z') ? i + 32 : i);
    }
    if (!ICULoader::IsAvailable() || !IsSingleByteEncoding(id)) return table;
    IcuConverter converter(id, true);
    if (converter.get() == nullptr) return table;
    for (int i = 0; i < 256; ++i) {
        // Each byte is first reset to map to itself, so any step that fails below leaves that byte
        // unfolded.
        table[i] = static_cast<uint8_t>(i);
        if (ICULoader::ucnv_toUChars == nullptr || ICULoader::u_strFoldCase == nullptr) continue;
        const char byte = static_cast<char>(i);
        UChar decoded[4];
        UErrorCode status = icu::kZeroError;
        // Each byte is decoded, fully folded and encoded again, and only a fold that comes back as
        // exactly one byte is stored. In windows-1252, 0x41 decodes to U+0041, folds to U+0061 and
        // encodes to 0x61. 0xDF (ß) folds to ss, which is two bytes, so it stays 0xDF.
        int32_t decodedLength = ICULoader::ucnv_toUChars(converter.get(), decoded, 4, &byte, 1, &status);
        if (icu::Failed(status) || decodedLength <= 0 || decodedLength > 4) continue;
        UChar folded[8];
        status = icu::kZeroError;
        int32_t foldedLength = ICULoader::u_strFoldCase(folded, 8, decoded, decodedLength, 0, &status);
        if (icu::Failed(status) || foldedLength <= 0 || foldedLength > 8) continue;
        char encoded[4];
        status = icu::kZeroError;
        int32_t encodedLength = ICULoader::ucnv_fromUChars(converter.get(), encoded, 4, folded, foldedLength, &status);
        if (icu::Failed(status) || encodedLength != 1) continue;
        table[i] = static_cast<uint8_t>(encoded[0]);
    }
    return table;
}

// Each character is replaced by its simple fold only when EncodeText turns that fold into exactly
// one byte of id. A fold that cannot be encoded gives no bytes, so the character stays as it is.
std::wstring UnicodeSearch::CaseFoldForSingleByte(const std::wstring& text, const std::string& id) {
    std::wstring out = text;
    for (auto& c : out) {
        wchar_t folded = CaseFoldChar(c);
        if (folded != c && EncodeText(std::wstring(1, folded), id).size() == 1) c = folded;
    }
    return out;
}

PatternList UnicodeSearch::GenerateSearchPatterns(const std::wstring& text, const std::string& encodingId,
                                                  NormForm form) {
    PatternList patterns;
    if (text.empty()) return patterns;
    // Exact and All pass through Normalize unchanged; a failed encoding leaves the list empty.
    appendUnique(patterns, EncodeText(Normalize(text, form), encodingId));
    return patterns;
}

PatternList UnicodeSearch::GenerateAllNormPatterns(const std::wstring& text, const std::string& encodingId) {
    if (!ICULoader::IsAvailable()) return GenerateSearchPatterns(text, encodingId, NormForm::Exact);
    PatternList patterns;
    if (text.empty()) return patterns;
    // Forms that coincide give equal bytes and collapse into one pattern. ASCII text yields one
    // pattern, while precomposed é in UTF-8 yields two: C3 A9 and 65 CC 81.
    for (NormForm form : kFourForms) appendUnique(patterns, EncodeText(Normalize(text, form), encodingId));
    return patterns;
}

CharPatternList UnicodeSearch::GenerateCharPatterns(const std::wstring& text, NormForm form, bool caseFold,
                                                    bool stripMarks) {
    CharPatternList patterns;
    if (text.empty()) return patterns;
    // Without ICU, stripMarks has no effect and folding covers ASCII only.
    if (!ICULoader::IsAvailable()) {
        std::wstring pattern = text;
        if (caseFold) {
            for (auto& c : pattern) c = asciiLower(c);
        }
        patterns.push_back(std::move(pattern));
        return patterns;
    }
    std::vector<std::wstring> candidates;
    if (form == NormForm::All) {
        for (NormForm f : kFourForms) candidates.push_back(Normalize(text, f));
    } else if (form == NormForm::Exact) {
        candidates.push_back(text);
    } else {
        candidates.push_back(Normalize(text, form));
    }
    for (auto& candidate : candidates) {
        // Stripping runs before folding and leaves each candidate decomposed, so under All the
        // forms often collapse: é with stripMarks gives only e. Folding is simple, one character
        // for one.
        if (stripMarks) candidate = StripDiacritics(candidate);
        if (caseFold) {
            for (auto& c : candidate) c = CaseFoldChar(c);
        }
        bool present = false;
        for (const auto& existing : patterns) present = present || existing == candidate;
        if (!present) patterns.push_back(std::move(candidate));
    }
    return patterns;
}

}  // namespace wqz_nimbrel
