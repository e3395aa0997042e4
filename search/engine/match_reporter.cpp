/*
 * Builds and caches the descriptions shown for find-all matches. ReportContext::Make works out the
 * search-wide facts once. Each MatchReporter turns a match's bytes into a Details entry and
 * returns its index, and fill later copies that entry into a SearchResult. The reporter holds the
 * context by reference, so the context must outlive it.
 */
#include "search/engine/match_reporter.h"

#include "search/text/char_decoder.h"
#include "search/text/unicode_search.h"

namespace wqz_nimbrel {

ReportContext ReportContext::Make(const std::wstring& queryText, const std::string& encodingId,
                                  const std::vector<uint8_t>& exactBytes, const std::wstring& encodingLabel) {
    ReportContext context;
    // Descriptions are wanted when the search has an encoding or query text; with no encoding,
    // matches are described as hex bytes.
    context.wanted = !encodingId.empty() || !queryText.empty();
    context.hex = encodingId.empty();
    context.queryText = queryText;
    context.encodingId = encodingId;
    context.exactBytes = exactBytes;
    context.encodingLabel = encodingLabel;
    if (context.wanted && !context.hex) {
        // The stripped query is computed once per search, and build compares each decoded match
        // against it.
        context.strippedQuery = UnicodeSearch::StripDiacritics(queryText);
        // Bytes below 0x80 are ASCII text only in encodings that keep ASCII as it is.
        CharEncodingKind kind = CharDecoder::classify(encodingId);
        context.asciiCompatible = kind == CharEncodingKind::Utf8 || kind == CharEncodingKind::SingleByte;
    }
    return context;
}

// Bytes 0x4A and 0x0F give "4A 0F"; reserving three characters per byte is one more than needed.
std::wstring MatchReporter::HexText(const uint8_t* bytes, size_t length) {
    static const wchar_t digits[] = L"0123456789ABCDEF";
    std::wstring text;
    text.reserve(length * 3);
    for (size_t i = 0; i < length; ++i) {
        if (i > 0) text.push_back(L' ');
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 15]);
    }
    return text;
}

MatchReporter::Details MatchReporter::build(const uint8_t* bytes, size_t length) const {
    Details d;
    d.isHex = context_.hex;
    // In hex mode every match counts as exact and equal ignoring diacritics, with no decoding.
    if (context_.hex) {
        d.encodingLabel = L"HEX";
        d.exact = true;
        d.sameIgnoringDiacritics = true;
        d.displayText = HexText(bytes, length);
        return d;
    }
    std::vector<uint8_t> matched(bytes, bytes + length);
    bool ascii = true;
    for (uint8_t b : matched) ascii = ascii && b < 0x80;
    // The label is "ASCII" only when every matched byte is below 0x80 and the encoding keeps ASCII
    // as it is; an empty match also qualifies.
    d.encodingLabel = (ascii && context_.asciiCompatible) ? L"ASCII" : context_.encodingLabel;
    d.displayText = UnicodeSearch::DecodeText(matched, context_.encodingId);
    // Without expected bytes no match is exact; otherwise the matched bytes must equal them in
    // full.
    d.exact = !context_.exactBytes.empty() && context_.exactBytes == matched;
    d.sameIgnoringDiacritics = context_.strippedQuery == UnicodeSearch::StripDiacritics(d.displayText);
    d.detectedForm = UnicodeSearch::DetectNormForm(d.displayText);
    return d;
}

uint32_t MatchReporter::describe(const uint8_t* bytes, size_t length) {
    if (!context_.wanted || bytes == nullptr) return kNoDetails;
    // The cache key is the matched bytes themselves, so equal matches at different offsets share
    // one index into details_.
    std::string key(reinterpret_cast<const char*>(bytes), length);
    auto it = known_.find(key);
    if (it != known_.end()) return it->second;
    auto index = static_cast<uint32_t>(details_.size());
    details_.push_back(build(bytes, length));
    known_.emplace(std::move(key), index);
    return index;
}

void MatchReporter::fill(uint32_t index, SearchResult& out) const {
    // An out-of-range index, kNoDetails included, leaves out unchanged.
    if (index == kNoDetails || index >= details_.size()) return;
    const Details& d = details_[index];
    out.isHex = d.isHex;
    out.exact = d.exact;
    out.sameIgnoringDiacritics = d.sameIgnoringDiacritics;
    out.detectedForm = d.detectedForm;
    out.displayText = d.displayText;
    out.encodingLabel = d.encodingLabel;
}

}  // namespace wqz_nimbrel
