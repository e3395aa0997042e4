/*
 * Builds random query cases and documents for comparing the engine with the naive model.
 * RandomCase draws a query, builds the engine's request with BuildSearchRequest and mirrors it
 * into a naive Spec with SpecOf, so both sides see the same patterns. RandomDocument assembles a
 * document from encoded tokens and the request's own bytes, and Plant overwrites a place with the
 * query so a match exists. Every draw comes from the caller's generator, so one seed reproduces a
 * case.
 */
#include "tests/search/matching/search_fixtures.h"

#include <algorithm>

#include "search/text/unicode_search.h"

using namespace wqz_nimbrel;

namespace fixtures {

namespace {

// Mixes letters in both cases, precomposed and decomposed forms, a lone combining mark, a
// character outside the BMP and CJK characters.
const std::vector<std::wstring>& tokens() {
    static const std::vector<std::wstring> t = {
        L"a", L"A", L"b", L"B", L"e", L"E", L"\u00e9", L"\u00c9", L"e\u0301", L"\u0301", L"k", L"K", L"\u212a",
        L"s", L"\u017f", L"\u00df", L"\U0001D400", L"\ufb01", L"f", L"i", L" ", L"\u0416", L"\u0436", L"\u65e5",
        // Shift_JIS 83 58 and 83 78: second bytes that look like X and x.
        L"\u30b9", L"\u30d9", L"X", L"x",
    };
    return t;
}

// UTF-8 appears twice, so it is drawn for 2 of every 10 cases.
const char* const kEncodings[] = {"UTF-8", "UTF-8", "UTF-16LE", "UTF-16BE", "UTF-32LE",
                                  "windows-1252", "KOI8-R", "Shift_JIS", "GBK", "ISO-2022-JP"};

// v must not be empty: size() - 1 would wrap to the largest size_t.
template <typename T>
const T& pick(std::mt19937& rng, const std::vector<T>& v) {
    return v[std::uniform_int_distribution<size_t>(0, v.size() - 1)(rng)];
}

}  // namespace

// Copies each request field one to one; normForm becomes form.
naive::Spec SpecOf(const SearchRequest& r) {
    naive::Spec s;
    s.patterns = r.patterns;
    s.caseInsensitive = r.caseInsensitive;
    s.foldTable = r.foldTable;
    s.charPatterns = r.charPatterns;
    s.ignoreMarks = r.ignoreMarks;
    s.form = r.normForm;
    s.encodingId = r.encodingId;
    return s;
}

Case RandomCase(std::mt19937& rng) {
    for (;;) {
        Case c;
        std::uniform_int_distribution<int> percent(0, 99);
        // Hex for about 15 percent of queries, case-insensitive for about 60; the normalization
        // form is one of six values.
        c.query.type = percent(rng) < 15 ? SearchType::Hex : SearchType::Text;
        c.query.encoding = kEncodings[std::uniform_int_distribution<size_t>(0, std::size(kEncodings) - 1)(rng)];
        c.query.caseInsensitive = percent(rng) < 60;
        c.query.normForm = static_cast<NormForm>(std::uniform_int_distribution<int>(0, 5)(rng));
        int count = std::uniform_int_distribution<int>(1, 4)(rng);
        std::wstring text;
        for (int i = 0; i < count; ++i) text += pick(rng, tokens());
        // The text goes to UTF-8 and then lowercase hex with random spaces: "é" becomes "c3a9" or
        // "c3 a9".
        if (c.query.type == SearchType::Hex) {
            std::vector<uint8_t> bytes = UnicodeSearch::EncodeText(text, "UTF-8");
            std::wstring hex;
            for (uint8_t b : bytes) {
                static const wchar_t digits[] = L"0123456789abcdef";
                hex += digits[b >> 4];
                hex += digits[b & 15];
                if (percent(rng) < 30) hex += L' ';
            }
            c.query.text = hex;
        } else {
            c.query.text = text;
        }
        c.request = BuildSearchRequest(c.query);
        // Draws repeat until BuildSearchRequest yields at least one pattern.
        if (c.request.patterns.empty()) continue;  // not encodable here: draw again
        c.spec = SpecOf(c.request);
        return c;
    }
}

std::vector<uint8_t> RandomDocument(std::mt19937& rng, const Case& c, size_t size) {
    // Hex queries come from UTF-8 bytes, so their documents are UTF-8 too.
    const std::string encoding = c.query.type == SearchType::Hex ? "UTF-8" : c.query.encoding;
    std::vector<std::vector<uint8_t>> encoded;
    for (const auto& t : tokens()) {
        auto bytes = UnicodeSearch::EncodeText(t, encoding);
        // Tokens the encoding cannot express encode to nothing and are left out.
        if (!bytes.empty()) encoded.push_back(bytes);
    }
    // Some of the query itself, so that matches are frequent.
    if (!c.request.exactBytes.empty()) encoded.push_back(c.request.exactBytes);
    for (const auto& p : c.request.patterns) encoded.push_back(p);
    std::vector<uint8_t> doc;
    doc.reserve(size + 16);
    std::uniform_int_distribution<int> percent(0, 99);
    while (doc.size() < size) {
        // About 3 percent random bytes break up the encoded text; the last piece can overshoot,
        // which resize trims.
        if (percent(rng) < 3) {
            doc.push_back(static_cast<uint8_t>(std::uniform_int_distribution<int>(0, 255)(rng)));
        } else {
            const auto& bytes = pick(rng, encoded);
            doc.insert(doc.end(), bytes.begin(), bytes.end());
        }
    }
    doc.resize(size);
    return doc;
}

void Plant(std::vector<uint8_t>& doc, const Case& c, size_t offset) {
    // Prefers exactBytes, else the first pattern; bytes past the document's end are dropped.
    const auto& bytes = c.request.exactBytes.empty() ? c.request.patterns.front() : c.request.exactBytes;
    for (size_t i = 0; i < bytes.size() && offset + i < doc.size(); ++i) doc[offset + i] = bytes[i];
}

}  // namespace fixtures
