// Reporting: what a match's entry in the results says (the matched text, its label, whether
// it equals the query exactly, its normal form). Each search thread has its own reporter;
// matches with the same bytes share one description, so a million matches of one word cost
// one decoding.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "search/text/search_types.h"

namespace wqz_nimbrel {

// The texts of a search, shared by its threads (read only while they run).
struct ReportContext {
    bool wanted = false;  // false: matches keep the default details
    bool hex = false;
    std::wstring queryText;
    std::string encodingId;
    std::vector<uint8_t> exactBytes;
    std::wstring encodingLabel;
    std::wstring strippedQuery;
    bool asciiCompatible = false;  // "ASCII" may label a match of bytes below 0x80

    static ReportContext Make(const std::wstring& queryText, const std::string& encodingId,
                              const std::vector<uint8_t>& exactBytes, const std::wstring& encodingLabel);
};

class MatchReporter {
public:
    static constexpr uint32_t kNoDetails = 0xFFFFFFFF;

    explicit MatchReporter(const ReportContext& context) : context_(context) {}

    // The description of a match of these bytes; kNoDetails when the search has no texts
    // or bytes is null (the match could not be read again).
    uint32_t describe(const uint8_t* bytes, size_t length);
    // Copies description index into out (nothing for kNoDetails).
    void fill(uint32_t index, SearchResult& out) const;

    static std::wstring HexText(const uint8_t* bytes, size_t length);

private:
    struct Details {
        bool isHex = false;
        bool exact = false;
        bool sameIgnoringDiacritics = true;
        NormForm detectedForm = NormForm::Exact;
        std::wstring displayText;
        std::wstring encodingLabel;
    };
    Details build(const uint8_t* bytes, size_t length) const;

    const ReportContext& context_;
    std::vector<Details> details_;
    std::unordered_map<std::string, uint32_t> known_;
};

}  // namespace wqz_nimbrel
