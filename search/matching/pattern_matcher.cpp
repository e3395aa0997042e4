#include "search/matching/pattern_matcher.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "search/text/char_keys.h"
#include "search/text/unicode_search.h"

namespace wqz_nimbrel {

namespace {

// A rough idea of how often a byte occurs in ordinary files, to pick the positions whose
// bytes are rarest for the candidate filter.
uint32_t commonness(uint8_t b) {
    if (b == 0x00) return 40;
    if (b == 0xFF) return 12;
    if (b == ' ') return 10;
    if (b == '\n' || b == '\r') return 5;
    if (std::strchr("etaoinsr", b) != nullptr && b != 0) return 6;
    if ((b >= 'a' && b <= 'z')) return 4;
    if ((b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b < 0x20) return 3;
    if (b < 0x80) return 2;
    return 1;
}

uint32_t weight(const ByteSet& set) {
    uint32_t total = 0;
    for (int b = 0; b < 256; ++b) {
        if (set.has(static_cast<uint8_t>(b))) total += commonness(static_cast<uint8_t>(b));
    }
    return total;
}

bool inFourForms(NormForm form) {
    return form == NormForm::NFC || form == NormForm::NFD || form == NormForm::NFKC || form == NormForm::NFKD;
}

constexpr uint32_t kMarkSlack = 64;  // room in the buffer for a few combining marks

// Which bytes of an encoded query are ASCII letters of the query itself (1) and may be folded:
// in the East Asian encodings the second byte of a two-byte character can look like a letter
// (Shift_JIS ス is 83 58, ベ is 83 78) and must compare exactly. The query encoded with its
// ASCII letters in lower case and in upper case differs in exactly those bytes, also where an
// escape sequence switches the character set. Empty when the lengths do not agree.
BytePattern letterBytes(const BytePattern& pattern, const std::string& encodingId) {
    std::wstring lower = UnicodeSearch::DecodeText(pattern, encodingId);
    std::wstring upper = lower;
    for (auto& c : lower) c = (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + 32) : c;
    for (auto& c : upper) c = (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - 32) : c;
    const BytePattern a = UnicodeSearch::EncodeText(lower, encodingId);
    const BytePattern b = UnicodeSearch::EncodeText(upper, encodingId);
    if (a.size() != pattern.size() || b.size() != pattern.size()) return {};
    BytePattern letters(pattern.size());
    for (size_t j = 0; j < pattern.size(); ++j) letters[j] = a[j] != b[j];
    return letters;
}

// The group of the two rarest positions among the candidates (distance, bytes there); no
// positions when every candidate lets any byte through.
CandidateGroup chooseGroup(std::vector<std::pair<uint32_t, ByteSet>> candidates) {
    candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                                    [](const auto& c) { return c.second.full(); }),
                     candidates.end());
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto& a, const auto& b) { return weight(a.second) < weight(b.second); });
    CandidateGroup group;
    for (const auto& [distance, set] : candidates) {
        if (group.positions == 2) break;
        if (group.positions == 1 && group.distance[0] == distance) continue;
        group.distance[group.positions] = distance;
        group.set[group.positions] = set;
        ++group.positions;
    }
    return group;
}

}  // namespace

PatternMatcher::PatternMatcher(const MatchSpec& spec, bool withFilter)
    : patterns_(spec.patterns),
      decoder_(spec.charPatterns.empty() ? std::string() : spec.encodingId),
      caseInsensitive_(spec.caseInsensitive),
      ignoreMarks_(spec.ignoreMarks),
      form_(spec.normForm) {
    useChars_ = !spec.charPatterns.empty() && decoder_.readsCharacters();
    // Byte patterns matched in place of character patterns fold ASCII only.
    bool tableUsable = spec.caseInsensitive && spec.foldTable.size() == 256 && spec.charPatterns.empty();
    for (int b = 0; b < 256; ++b) {
        if (tableUsable) {
            fold_[b] = spec.foldTable[b];
        } else if (spec.caseInsensitive && b >= 'A' && b <= 'Z') {
            fold_[b] = static_cast<uint8_t>(b + 32);
        } else {
            fold_[b] = static_cast<uint8_t>(b);
        }
    }
    identity_ = true;
    for (int b = 0; b < 256; ++b) identity_ = identity_ && fold_[b] == b;

    if (useChars_) {
        for (const auto& pattern : spec.charPatterns) {
            charPatterns_.emplace_back(pattern.begin(), pattern.end());
        }
        if (caseInsensitive_ || ignoreMarks_) keys_ = &CharKeys::Get();
        size_t longest = 0;
        for (const auto& p : charPatterns_) longest = std::max(longest, p.size());
        uint64_t reach = longest * decoder_.maxCharBytes() + (ignoreMarks_ ? kMarkSlack : 0);
        lookahead_ = static_cast<uint32_t>(std::min<uint64_t>(reach, 1u << 20));
        if (withFilter) buildCharFilter();
    } else {
        // Character patterns in an encoding not read character by character: only the
        // query's own ASCII letters fold.
        const bool lettersOnly = spec.caseInsensitive && !spec.charPatterns.empty() && !spec.encodingId.empty();
        for (const auto& p : patterns_) {
            BytePattern letters = lettersOnly ? letterBytes(p, spec.encodingId) : BytePattern();
            BytePattern f(p.size());
            for (size_t j = 0; j < p.size(); ++j) f[j] = letters.empty() || letters[j] ? fold_[p[j]] : p[j];
            folded_.push_back(std::move(f));
            letters_.push_back(std::move(letters));
        }
        size_t longest = 0;
        for (const auto& p : patterns_) longest = std::max(longest, p.size());
        lookahead_ = static_cast<uint32_t>(std::min<size_t>(longest, 1u << 20));
        if (withFilter) buildByteFilter();
    }
    if (filter_.reach() > lookahead_) lookahead_ = filter_.reach();
}

uint32_t PatternMatcher::match(ByteWindow& window, uint64_t offset, uint64_t end) const {
    return useChars_ ? matchChars(window, offset, end) : matchBytes(window, offset, end);
}

uint32_t PatternMatcher::matchBytes(ByteWindow& window, uint64_t offset, uint64_t end) const {
    for (size_t i = 0; i < patterns_.size(); ++i) {
        const BytePattern& pattern = patterns_[i];
        const size_t length = pattern.size();
        if (offset > end || length > end - offset) continue;
        if (length == 0) return 0;
        const uint8_t* bytes;
        if (window.view(offset, length, bytes) < length) continue;
        if (identity_) {
            if (std::memcmp(bytes, pattern.data(), length) == 0) return static_cast<uint32_t>(length);
            continue;
        }
        const uint8_t* want = folded_[i].data();
        size_t j = 0;
        if (letters_[i].empty()) {
            while (j < length && fold_[bytes[j]] == want[j]) ++j;
        } else {
            const uint8_t* letters = letters_[i].data();
            while (j < length && (letters[j] ? fold_[bytes[j]] : bytes[j]) == want[j]) ++j;
        }
        if (j == length) return static_cast<uint32_t>(length);
    }
    return 0;
}

uint32_t PatternMatcher::matchChars(ByteWindow& window, uint64_t offset, uint64_t end) const {
    const size_t charBytes = decoder_.maxCharBytes();
    for (const auto& pattern : charPatterns_) {
        if (pattern.empty() || offset >= end) continue;
        size_t m = 0;
        uint64_t o = offset;
        bool failed = false;
        while (m < pattern.size() && o < end) {
            const uint8_t* bytes;
            size_t avail = window.view(o, static_cast<size_t>(std::min<uint64_t>(charBytes, end - o)), bytes);
            uint32_t c;
            uint32_t n = decoder_.decode(bytes, avail, c);
            if (n == 0) {
                failed = true;
                break;
            }
            if (ignoreMarks_) {
                if (keys_->isMark(c)) {
                    if (m == 0) {
                        failed = true;
                        break;
                    }
                    o += n;
                    continue;
                }
                c = keys_->base(c);
            }
            if (caseInsensitive_) c = keys_->fold(c);
            if (c != static_cast<uint32_t>(pattern[m])) {
                failed = true;
                break;
            }
            ++m;
            o += n;
        }
        if (failed || m < pattern.size()) continue;
        if (o - offset > std::numeric_limits<uint32_t>::max()) continue;
        if (inFourForms(form_) && !isInForm(window, offset, o)) continue;
        return static_cast<uint32_t>(o - offset);
    }
    return 0;
}

// The matched text must itself be written in the search's normal form.
bool PatternMatcher::isInForm(ByteWindow& window, uint64_t from, uint64_t to) const {
    std::wstring text;
    bool ascii = true;
    for (uint64_t o = from; o < to;) {
        const uint8_t* bytes;
        size_t avail = window.view(o, static_cast<size_t>(std::min<uint64_t>(decoder_.maxCharBytes(), to - o)), bytes);
        uint32_t c;
        uint32_t n = decoder_.decode(bytes, avail, c);
        if (n == 0) return false;
        ascii = ascii && c < 0x80;
        text.push_back(static_cast<wchar_t>(c));
        o += n;
    }
    // ASCII reads the same in every form.
    return ascii || UnicodeSearch::Normalize(text, form_) == text;
}

void PatternMatcher::buildByteFilter() {
    // Only patterns before the first empty one can ever match: an empty one ends every test.
    size_t usable = 0;
    while (usable < patterns_.size() && !patterns_[usable].empty()) ++usable;
    if (usable == 0) {
        canMatch_ = false;
        return;
    }
    size_t shortest = patterns_[0].size();
    for (size_t i = 0; i < usable; ++i) shortest = std::min(shortest, patterns_[i].size());
    shortest = std::min<size_t>(shortest, 256);

    std::vector<std::pair<uint32_t, ByteSet>> candidates;
    for (size_t j = 0; j < shortest; ++j) {
        ByteSet set;
        for (size_t i = 0; i < usable; ++i) {
            uint8_t want = folded_[i][j];
            if (!letters_[i].empty() && !letters_[i][j]) {
                set.add(want);
                continue;
            }
            for (int b = 0; b < 256; ++b) {
                if (fold_[b] == want) set.add(static_cast<uint8_t>(b));
            }
        }
        candidates.emplace_back(static_cast<uint32_t>(j), set);
    }
    filter_.groups = 1;
    filter_.group[0] = chooseGroup(std::move(candidates));
    filter_.prepare();
}

void PatternMatcher::buildCharFilter() {
    auto preimagesOf = [&](uint32_t unit, bool excludeMarks) -> std::vector<uint32_t> {
        if (keys_ == nullptr) return {unit};
        return keys_->preimages(unit, caseInsensitive_, ignoreMarks_, excludeMarks);
    };
    auto encodingsOf = [&](uint32_t unit, bool excludeMarks) {
        std::vector<std::vector<uint8_t>> seqs;
        for (uint32_t c : preimagesOf(unit, excludeMarks)) {
            for (auto& seq : decoder_.encodings(c)) seqs.push_back(std::move(seq));
        }
        return seqs;
    };

    // The bytes a second character (or a mark, when marks are skipped) can begin with: one set
    // per position of the shortest of their encodings.
    struct Second {
        size_t width = SIZE_MAX;
        std::array<ByteSet, 4> sets;
        void add(const std::vector<uint8_t>& seq) {
            width = std::min(width, seq.size());
            for (size_t k = 0; k < std::min<size_t>(seq.size(), sets.size()); ++k) sets[k].add(seq[k]);
        }
        void add(const Second& other) {
            width = std::min(width, other.width);
            for (size_t k = 0; k < sets.size(); ++k) {
                for (size_t w = 0; w < 4; ++w) sets[k].bits[w] |= other.sets[k].bits[w];
            }
        }
    };
    Second marks;
    if (ignoreMarks_) {
        keys_->forEachMark([&](uint32_t c) {
            for (const auto& seq : decoder_.encodings(c)) marks.add(seq);
        });
    }

    // The characters a match can start with, grouped by the width of their encodings: within
    // a group the second character starts at a known distance, so each group filters on two
    // positions of its own.
    struct Group {
        std::vector<std::vector<uint8_t>> first;
        Second second;
        bool allLong = true;  // every pattern starting in this group has a second unit
    };
    std::vector<Group> groups(decoder_.maxCharBytes() + 1);
    bool any = false;
    for (const auto& pattern : charPatterns_) {
        if (pattern.empty()) continue;
        Second second;
        if (pattern.size() >= 2) {
            for (const auto& seq : encodingsOf(pattern[1], ignoreMarks_)) second.add(seq);
            if (ignoreMarks_) second.add(marks);
        }
        std::vector<bool> touched(groups.size());
        for (auto& seq : encodingsOf(pattern[0], ignoreMarks_)) {
            if (seq.empty() || seq.size() >= groups.size()) continue;
            touched[seq.size()] = true;
            groups[seq.size()].first.push_back(std::move(seq));
            any = true;
        }
        for (size_t width = 1; width < groups.size(); ++width) {
            if (!touched[width]) continue;
            groups[width].allLong = groups[width].allLong && pattern.size() >= 2;
            groups[width].second.add(second);
        }
    }
    if (!any) {  // no character of this encoding can start a match
        canMatch_ = false;
        return;
    }
    filter_ = CandidateFilter();
    for (size_t width = 1; width < groups.size(); ++width) {
        const Group& group = groups[width];
        if (group.first.empty()) continue;
        std::vector<std::pair<uint32_t, ByteSet>> candidates;
        for (size_t k = 0; k < width; ++k) {
            ByteSet set;
            for (const auto& seq : group.first) set.add(seq[k]);
            candidates.emplace_back(static_cast<uint32_t>(k), set);
        }
        if (group.allLong && group.second.width != SIZE_MAX) {
            for (size_t k = 0; k < std::min(group.second.width, group.second.sets.size()); ++k) {
                candidates.emplace_back(static_cast<uint32_t>(width + k), group.second.sets[k]);
            }
        }
        if (filter_.groups == CandidateFilter::kMaxGroups) {
            // More widths than groups (never with Unicode's widths): every offset is tested.
            filter_.groups = 0;
            break;
        }
        filter_.group[filter_.groups++] = chooseGroup(std::move(candidates));
    }
    filter_.prepare();
}

}  // namespace wqz_nimbrel
