/*
 * Computes reference match lengths one offset at a time and turns them into match lists for
 * comparison with the engine. MatchAt either compares bytes (when there are no character patterns,
 * or the encoding is none readChar handles) or walks characters: it decodes each one, skips or
 * rejects combining marks, reduces to base and case fold through UnicodeSearch, and for
 * normalization forms rejects spans not already in that form. LengthsAt stores MatchAt for every
 * offset, and Greedy and FindAll read only that table, so it must come from the same document and
 * spec. UnicodeSearch results are cached in per-thread maps.
 */
#include "tests/search/matching/naive_search.h"

#include <algorithm>
#include <map>

#include "search/text/unicode_search.h"

using namespace wqz_nimbrel;

namespace naive {

namespace {

// Other stands for ids that are neither UTF-8, UTF-16, UTF-32 nor single-byte; MatchAt matches
// those through their bytes.
enum class Kind { Utf8, U16LE, U16BE, U32LE, U32BE, Single, Other };

// Lets spellings compare equal: "utf-16_le" and "UTF16LE" both become "UTF16LE".
std::string upperNoDash(const std::string& id) {
    std::string s;
    for (char c : id) {
        if (c == '-' || c == '_') continue;
        s.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    }
    return s;
}

// An empty id counts as UTF-8; the single-byte test gets the id as given, not the normalized one.
Kind kindOf(const std::string& id) {
    std::string s = upperNoDash(id);
    if (s.empty() || s == "UTF8") return Kind::Utf8;
    if (s == "UTF16LE") return Kind::U16LE;
    if (s == "UTF16BE") return Kind::U16BE;
    if (s == "UTF32LE") return Kind::U32LE;
    if (s == "UTF32BE") return Kind::U32BE;
    return UnicodeSearch::IsSingleByteEncoding(id) ? Kind::Single : Kind::Other;
}

// thread_local gives each thread its own maps, so lookups need no locking and nothing is shared
// between test threads.
struct Memo {
    std::map<wchar_t, wchar_t> fold, base;
    std::map<wchar_t, bool> mark;
    std::map<std::string, std::vector<uint32_t>> singleTables;
    std::map<std::pair<std::string, std::vector<uint8_t>>, std::vector<bool>> letters;
};
Memo& memo() {
    static thread_local Memo m;
    return m;
}
// Each of these three computes a value once per character and returns the stored result
// afterwards.
wchar_t foldOf(wchar_t c) {
    auto& m = memo().fold;
    auto it = m.find(c);
    if (it != m.end()) return it->second;
    return m[c] = UnicodeSearch::CaseFoldChar(c);
}
wchar_t baseOf(wchar_t c) {
    auto& m = memo().base;
    auto it = m.find(c);
    if (it != m.end()) return it->second;
    return m[c] = UnicodeSearch::DecomposeBase(c);
}
bool markOf(wchar_t c) {
    auto& m = memo().mark;
    auto it = m.find(c);
    if (it != m.end()) return it->second;
    return m[c] = UnicodeSearch::IsCombiningMark(c);
}

// Returns uint32_t so the shifts that assemble UTF-16 units and UTF-32 values work on unsigned
// 32-bit values.
uint32_t byteAt(const std::vector<uint8_t>& doc, uint64_t i) { return doc[static_cast<size_t>(i)]; }

// One character in the encoding; 0 when there is none.
uint32_t readChar(const std::vector<uint8_t>& doc, uint64_t o, uint64_t end, Kind kind, const std::string& id,
                  uint32_t& cp) {
    // Callers pass o below end, so this does not wrap.
    uint64_t left = end - o;
    switch (kind) {
        case Kind::Utf8:
        case Kind::Other: {
            uint32_t length;
            cp = ReadUtf8(doc, o, end, length);
            return length;
        }
        case Kind::U16LE:
        case Kind::U16BE: {
            // Bytes 3D D8 give unit 0xD83D in little-endian order and 0x3DD8 in big-endian order.
            auto unit = [&](uint64_t at) {
                return kind == Kind::U16LE ? byteAt(doc, at) | (byteAt(doc, at + 1) << 8)
                                           : (byteAt(doc, at) << 8) | byteAt(doc, at + 1);
            };
            if (left < 2) return 0;
            uint32_t u = unit(o);
            if (u < 0xD800 || u > 0xDFFF) {
                cp = u;
                return 2;
            }
            // A low surrogate first, or a high surrogate with fewer than four bytes left, is no
            // character.
            if (u > 0xDBFF || left < 4) return 0;
            uint32_t low = unit(o + 2);
            if (low < 0xDC00 || low > 0xDFFF) return 0;
            // D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            cp = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
            return 4;
        }
        case Kind::U32LE:
        case Kind::U32BE: {
            if (left < 4) return 0;
            uint32_t v = 0;
            for (int k = 0; k < 4; ++k) {
                uint32_t b = byteAt(doc, o + k);
                v |= kind == Kind::U32LE ? b << (8 * k) : b << (8 * (3 - k));
            }
            // Values past 0x10FFFF and surrogate values are not characters.
            if (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
            cp = v;
            return 4;
        }
        case Kind::Single: {
            auto& tables = memo().singleTables;
            auto it = tables.find(id);
            // Built once per id: each byte is decoded alone, and bytes that do not give exactly
            // one UTF-16 unit are marked 0xFFFFFFFF and read as no character.
            if (it == tables.end()) {
                std::vector<uint32_t> table(256);
                for (int b = 0; b < 256; ++b) {
                    std::wstring s = UnicodeSearch::DecodeText({static_cast<uint8_t>(b)}, id);
                    table[b] = s.size() == 1 ? static_cast<uint32_t>(s[0]) : 0xFFFFFFFF;
                }
                it = tables.emplace(id, table).first;
            }
            if (left < 1 || it->second[byteAt(doc, o)] == 0xFFFFFFFF) return 0;
            cp = it->second[byteAt(doc, o)];
            return 1;
        }
    }
    return 0;
}

// The bytes of an encoded query that belong to its ASCII letters: each letter's case is
// flipped on its own and the byte that changes is the letter's. Every byte when the query does
// not decode and encode back to its length.
const std::vector<bool>& letterBytes(const std::vector<uint8_t>& pattern, const std::string& id) {
    // Returns a reference into the memo map, which stays valid because std::map never moves its
    // nodes.
    auto key = std::make_pair(id, pattern);
    auto it = memo().letters.find(key);
    if (it != memo().letters.end()) return it->second;
    std::vector<bool> letters(pattern.size(), false);
    const std::wstring text = UnicodeSearch::DecodeText(pattern, id);
    // A query that does not survive a decode and re-encode at its own length cannot be mapped byte
    // by byte.
    bool usable = UnicodeSearch::EncodeText(text, id).size() == pattern.size();
    for (size_t i = 0; i < text.size() && usable; ++i) {
        wchar_t c = text[i];
        if (!((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'))) continue;
        std::wstring flipped = text;
        // XOR with 0x20 flips an ASCII letter's case: 'a' 0x61 becomes 'A' 0x41.
        flipped[i] = static_cast<wchar_t>(c ^ 0x20);
        std::vector<uint8_t> other = UnicodeSearch::EncodeText(flipped, id);
        usable = other.size() == pattern.size();
        // In UTF-16LE "ab", flipping 'a' changes byte 0 and flipping 'b' changes byte 2, so only
        // those two bytes are marked.
        for (size_t j = 0; j < other.size() && usable; ++j) letters[j] = letters[j] || other[j] != pattern[j];
    }
    // Without a usable mapping, every byte is allowed to fold.
    if (!usable) letters.assign(pattern.size(), true);
    return memo().letters[key] = letters;
}

uint32_t matchBytes(const std::vector<uint8_t>& doc, uint64_t offset, uint64_t end, const Spec& spec,
                    bool asciiOnly) {
    // The 256-entry table applies only in plain byte mode; the letter-byte mode uses ASCII
    // lowering.
    bool useTable = !asciiOnly && spec.caseInsensitive && spec.foldTable.size() == 256;
    auto lower = [](uint8_t b) { return (b >= 'A' && b <= 'Z') ? static_cast<uint8_t>(b + 32) : b; };
    for (const auto& p : spec.patterns) {
        // Patterns that would run past end are skipped; the first pattern that fits and matches
        // decides the length.
        if (offset + p.size() > end) continue;
        // An empty pattern that fits ends the search at this offset with 0, even when a later
        // pattern would match.
        if (p.empty()) return 0;
        // A multi-byte encoding matched through its bytes folds only the query's own letters.
        const std::vector<bool>* letters = asciiOnly && spec.caseInsensitive ? &letterBytes(p, spec.encodingId) : nullptr;
        bool equal = true;
        for (size_t j = 0; j < p.size() && equal; ++j) {
            uint8_t d = doc[static_cast<size_t>(offset + j)];
            uint8_t q = p[j];
            if (d == q) continue;
            // Differing bytes fail when the search is case-sensitive or when the query byte is not
            // one of its letters' bytes.
            if (!spec.caseInsensitive || (letters && !(*letters)[j])) {
                equal = false;
            } else if (useTable) {
                equal = spec.foldTable[d] == spec.foldTable[q];
            } else {
                // 'Q' and 'q' compare equal here, while 0xC9 and 0xE9 do not.
                equal = lower(d) == lower(q);
            }
        }
        if (equal) return static_cast<uint32_t>(p.size());
    }
    return 0;
}

}  // namespace

// A valid NUL returns 0 with length 1, so callers tell failure apart by length, not by the value.
uint32_t ReadUtf8(const std::vector<uint8_t>& doc, uint64_t offset, uint64_t end, uint32_t& length) {
    length = 0;
    if (offset >= end || offset >= doc.size()) return 0;
    uint32_t lead = doc[static_cast<size_t>(offset)];
    if (lead < 0x80) {
        length = 1;
        return lead;
    }
    uint32_t count, value, minimum;
    // Lead byte 110xxxxx starts two bytes, 1110xxxx three and 11110xxx four; continuation bytes
    // and F8 to FF fail.
    if (lead >> 5 == 0x6) {
        count = 2, value = lead & 0x1F, minimum = 0x80;
    } else if (lead >> 4 == 0xE) {
        count = 3, value = lead & 0x0F, minimum = 0x800;
    } else if (lead >> 3 == 0x1E) {
        count = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by end or by the document's size is no character.
    if (offset + count > end || offset + count > doc.size()) return 0;
    for (uint32_t k = 1; k < count; ++k) {
        uint32_t b = doc[static_cast<size_t>(offset + k)];
        // Each following byte must be 10xxxxxx and adds six bits: C3 A9 gives (0x03 << 6) | 0x29 =
        // 0xE9.
        if (b >> 6 != 0x2) return 0;
        value = (value << 6) | (b & 0x3F);
    }
    // Rejects overlong forms (C0 80 decodes to 0, below 0x80), values past 0x10FFFF and
    // surrogates.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    length = count;
    return value;
}

uint32_t MatchAt(const std::vector<uint8_t>& doc, uint64_t offset, uint64_t end, const Spec& spec) {
    // With no character patterns every byte may fold, through the table or ASCII lowering.
    if (spec.charPatterns.empty()) return matchBytes(doc, offset, end, spec, false);
    Kind kind = kindOf(spec.encodingId);
    // Encodings readChar cannot decode are matched through bytes, folding only the query's letter
    // bytes.
    if (kind == Kind::Other) return matchBytes(doc, offset, end, spec, true);
    // The first character pattern that matches decides the length.
    for (const auto& pattern : spec.charPatterns) {
        if (pattern.empty() || offset >= end) continue;
        size_t m = 0;
        uint64_t o = offset;
        bool failed = false;
        while (m < pattern.size() && o < end) {
            uint32_t cp;
            uint32_t n = readChar(doc, o, end, kind, spec.encodingId, cp);
            if (n == 0) {
                failed = true;
                break;
            }
            auto c = static_cast<wchar_t>(cp);
            if (spec.ignoreMarks) {
                // A mark cannot start a match; later marks are skipped, but the loop stops once
                // the pattern is used up, so a mark after its last character is not part of the
                // match.
                if (markOf(c)) {
                    if (m == 0) {
                        failed = true;
                        break;
                    }
                    o += n;
                    continue;
                }
                // Reduces to the base first and folds after; pattern characters must already be
                // reduced the same way to compare equal.
                c = baseOf(c);
            }
            if (spec.caseInsensitive) c = foldOf(c);
            if (c != pattern[m]) {
                failed = true;
                break;
            }
            ++m;
            o += n;
        }
        // A mismatch, an undecodable byte or reaching end before the pattern is used up moves on
        // to the next pattern.
        if (failed || m < pattern.size()) continue;
        NormForm f = spec.form;
        // For the four normalization forms the matched span is decoded again and must already be
        // in that form, or it does not count.
        if (f == NormForm::NFC || f == NormForm::NFD || f == NormForm::NFKC || f == NormForm::NFKD) {
            std::wstring text;
            for (uint64_t at = offset; at < o;) {
                uint32_t cp;
                uint32_t n = readChar(doc, at, o, kind, spec.encodingId, cp);
                if (n == 0) {
                    failed = true;
                    break;
                }
                text.push_back(static_cast<wchar_t>(cp));
                at += n;
            }
            if (failed || UnicodeSearch::Normalize(text, f) != text) continue;
        }
        return static_cast<uint32_t>(o - offset);
    }
    return 0;
}

// Each offset is matched up to the document's end, so the table holds what a single unbounded scan
// would see.
std::vector<uint32_t> LengthsAt(const std::vector<uint8_t>& doc, const Spec& spec) {
    std::vector<uint32_t> lengths(doc.size());
    for (size_t p = 0; p < doc.size(); ++p) lengths[p] = MatchAt(doc, p, doc.size(), spec);
    return lengths;
}

// Jumping to a match's end keeps these matches from overlapping; the scan also stops at the
// table's end.
Matches Greedy(const std::vector<uint32_t>& lengths, uint64_t from, uint64_t to) {
    Matches out;
    for (uint64_t p = from; p < to && p < lengths.size();) {
        uint32_t len = lengths[static_cast<size_t>(p)];
        if (len > 0) {
            out.emplace_back(p, len);
            p += len;
        } else {
            ++p;
        }
    }
    return out;
}

Matches FindAll(const std::vector<uint8_t>& doc, const Spec& spec, uint32_t threads,
                const std::vector<uint32_t>& lengths) {
    const uint64_t size = doc.size();
    // An empty document or empty byte pattern list finds nothing, even when character patterns
    // exist.
    if (size == 0 || spec.patterns.empty()) return {};
    uint64_t minLen = 1;
    uint64_t maxLen = 0;
    if (spec.charPatterns.empty()) {
        minLen = UINT64_MAX;
        for (const auto& p : spec.patterns) {
            minLen = std::min<uint64_t>(minLen, p.size());
            maxLen = std::max<uint64_t>(maxLen, p.size());
        }
    } else {
        // Character patterns keep minLen 1 and assume at most four bytes per character for the
        // longest span.
        for (const auto& p : spec.charPatterns) maxLen = std::max<uint64_t>(maxLen, 4 * p.size());
    }
    // An empty byte pattern makes minLen 0 and the result empty.
    if (minLen == 0 || size < minLen) return {};
    // A slice reads up to maxLen - 1 bytes past its end so matches starting inside it can finish.
    const uint64_t overlap = maxLen > 0 ? maxLen - 1 : 0;
    uint32_t n = std::max<uint32_t>(threads, 1);
    uint64_t chunk = size / n;
    if (n > 1) {
        // Workers are removed until each chunk is longer than the overlap: size 100, 4 threads,
        // maxLen 30 gives overlap 29 and chunk 25, so n drops to 3 with chunk 33.
        while (n > 1 && overlap >= chunk) {
            --n;
            chunk = size / n;
        }
    }
    Matches all;
    for (uint32_t i = 0; i < n; ++i) {
        const bool last = i + 1 == n;
        const uint64_t start = n == 1 ? 0 : i * chunk;
        // The last slice takes the remainder: size 100 and n 3 give [0,33), [33,66) and [66,100).
        const uint64_t sliceEnd = last ? size : start + chunk;
        const uint64_t readEnd = last ? size : std::min(size, sliceEnd + overlap);
        for (uint64_t p = start; p + minLen <= readEnd;) {
            uint32_t len = lengths[static_cast<size_t>(p)];
            if (len > 0) {
                // Each slice restarts its greedy scan at its own start and keeps matches starting
                // inside it, so a match running over a boundary and one starting in the next slice
                // may both be kept.
                if (last || p < sliceEnd) all.emplace_back(p, len);
                p += len;
            } else {
                ++p;
            }
        }
    }
    // Orders by offset, then length.
    std::sort(all.begin(), all.end());
    return all;
}

}  // namespace naive
