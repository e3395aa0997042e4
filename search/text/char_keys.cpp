/*
 * Precomputes, once per process, the case fold, decomposition base and combining-mark flag of code
 * points, so matching needs no ICU call. Code points up to U+FFFF live in three arrays indexed by
 * code point. Above that, only code points whose fold or base differ from themselves, or that are
 * marks, are kept, in ascending order. Every other supplementary code point is its own fold and
 * base and is no mark. preimages inverts key by scanning both sets.
 */
#include "search/text/char_keys.h"

#include <algorithm>

#include "search/text/icu_loader.h"
#include "search/text/unicode_search.h"

namespace wqz_nimbrel {

namespace {

constexpr uint32_t kMaxCodePoint = 0x10FFFF;

// UnicodeSearch::DecomposeBase without its allocations: the first code point of the NFD form.
uint32_t decomposeBase(uint32_t c) {
    // Falls back to UnicodeSearch whenever the NFD functions are unbound, give no instance or
    // fail.
    if (!ICULoader::IsAvailable() || ICULoader::unorm2_normalize == nullptr ||
        ICULoader::unorm2_getNFDInstance == nullptr) {
        return static_cast<uint32_t>(UnicodeSearch::DecomposeBase(static_cast<wchar_t>(c)));
    }
    icu::UErrorCode status = icu::kZeroError;
    const icu::UNormalizer2* nfd = ICULoader::unorm2_getNFDInstance(&status);
    if (nfd == nullptr || icu::Failed(status)) {
        return static_cast<uint32_t>(UnicodeSearch::DecomposeBase(static_cast<wchar_t>(c)));
    }
    icu::UChar src[2];
    int32_t srcLength = 1;
    // The code point is written as UTF-16, one unit or a surrogate pair, because unorm2_normalize
    // reads UTF-16.
    if (c < 0x10000) {
        src[0] = static_cast<icu::UChar>(c);
    } else {
        src[0] = static_cast<icu::UChar>(0xD800 + ((c - 0x10000) >> 10));
        src[1] = static_cast<icu::UChar>(0xDC00 + ((c - 0x10000) & 0x3FF));
        srcLength = 2;
    }
    icu::UChar out[32];
    int32_t length = ICULoader::unorm2_normalize(nfd, src, srcLength, out, 32, &status);
    if (icu::Failed(status)) return static_cast<uint32_t>(UnicodeSearch::DecomposeBase(static_cast<wchar_t>(c)));
    // An empty result keeps the code point unchanged.
    if (length <= 0) return c;
    // Only the first code point counts: U+00E9 decomposes to 'e' plus U+0301, so its base is 'e'.
    uint32_t first = out[0];
    if (first >= 0xD800 && first <= 0xDBFF && length > 1 && out[1] >= 0xDC00 && out[1] <= 0xDFFF) {
        first = 0x10000 + ((first - 0xD800) << 10) + (out[1] - 0xDC00);
    }
    return first;
}

}  // namespace

const CharKeys& CharKeys::Get() {
    static const CharKeys keys;
    return keys;
}

CharKeys::CharKeys() : bmpFold_(0x10000), bmpBase_(0x10000), bmpMark_(0x10000) {
    for (uint32_t c = 0; c < 0x10000; ++c) {
        auto wc = static_cast<wchar_t>(c);
        bmpFold_[c] = static_cast<uint32_t>(UnicodeSearch::CaseFoldChar(wc));
        bmpBase_[c] = decomposeBase(c);
        bmpMark_[c] = UnicodeSearch::IsCombiningMark(wc);
    }
    // Without u_charType the supplementary list stays empty, so every code point above U+FFFF maps
    // to itself.
    if (!ICULoader::IsAvailable() || ICULoader::u_charType == nullptr) return;
    for (uint32_t c = 0x10000; c <= kMaxCodePoint; ++c) {
        int8_t type = ICULoader::u_charType(static_cast<icu::UChar32>(c));
        // Unassigned and private-use code points neither fold, decompose nor combine.
        if (type == icu::kUnassigned || type == icu::kPrivateUse) continue;
        auto wc = static_cast<wchar_t>(c);
        Exception e{c, static_cast<uint32_t>(UnicodeSearch::CaseFoldChar(wc)), decomposeBase(c),
                    UnicodeSearch::IsCombiningMark(wc)};
        // Storing only non-identity entries, in an ascending loop, keeps supplementary_ sorted, as
        // findException's lower_bound needs.
        if (e.fold != c || e.base != c || e.mark) supplementary_.push_back(e);
    }
}

const CharKeys::Exception* CharKeys::findException(uint32_t c) const {
    auto it = std::lower_bound(supplementary_.begin(), supplementary_.end(), c,
                               [](const Exception& e, uint32_t value) { return e.cp < value; });
    return (it != supplementary_.end() && it->cp == c) ? &*it : nullptr;
}

uint32_t CharKeys::fold(uint32_t c) const {
    if (c < 0x10000) return bmpFold_[c];
    const Exception* e = findException(c);
    return e != nullptr ? e->fold : c;
}

uint32_t CharKeys::base(uint32_t c) const {
    if (c < 0x10000) return bmpBase_[c];
    const Exception* e = findException(c);
    return e != nullptr ? e->base : c;
}

bool CharKeys::isMark(uint32_t c) const {
    if (c < 0x10000) return bmpMark_[c];
    const Exception* e = findException(c);
    return e != nullptr && e->mark;
}

std::vector<uint32_t> CharKeys::preimages(uint32_t unit, bool caseFold, bool useBase, bool excludeMarks) const {
    std::vector<uint32_t> out;
    // Each call scans all 65536 BMP code points and then the whole exception list.
    for (uint32_t c = 0; c < 0x10000; ++c) {
        if (excludeMarks && bmpMark_[c]) continue;
        if (key(c, caseFold, useBase) == unit) out.push_back(c);
    }
    for (const auto& e : supplementary_) {
        if (excludeMarks && e.mark) continue;
        if (key(e.cp, caseFold, useBase) == unit) out.push_back(e.cp);
    }
    // Every other code point above U+FFFF is its own key.
    if (unit >= 0x10000 && unit <= kMaxCodePoint && findException(unit) == nullptr) out.push_back(unit);
    return out;
}

void CharKeys::forEachMark(const std::function<void(uint32_t)>& fn) const {
    for (uint32_t c = 0; c < 0x10000; ++c) {
        if (bmpMark_[c]) fn(c);
    }
    for (const auto& e : supplementary_) {
        if (e.mark) fn(e.cp);
    }
}

}  // namespace wqz_nimbrel
