// What the character matcher compares: a document character is reduced to its key (the base
// of its decomposition when marks are ignored, then its simple case fold) and compared with a
// pattern unit. The reductions of every code point are computed once per process from
// UnicodeSearch, so that matching makes no ICU call and the candidate scan can ask which
// characters reduce to a given unit.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace wqz_nimbrel {

class CharKeys {
public:
    // Built on first use (some tens of milliseconds with ICU); thread-safe.
    static const CharKeys& Get();

    uint32_t fold(uint32_t c) const;  // UnicodeSearch::CaseFoldChar
    uint32_t base(uint32_t c) const;  // UnicodeSearch::DecomposeBase
    bool isMark(uint32_t c) const;    // UnicodeSearch::IsCombiningMark
    uint32_t key(uint32_t c, bool caseFold, bool useBase) const {
        if (useBase) c = base(c);
        return caseFold ? fold(c) : c;
    }

    // Every code point whose key is unit (marks left out when excludeMarks).
    std::vector<uint32_t> preimages(uint32_t unit, bool caseFold, bool useBase, bool excludeMarks) const;
    // Calls fn for every combining mark.
    void forEachMark(const std::function<void(uint32_t)>& fn) const;

private:
    CharKeys();
    struct Exception {
        uint32_t cp;
        uint32_t fold;
        uint32_t base;
        bool mark;
    };
    const Exception* findException(uint32_t c) const;

    std::vector<uint32_t> bmpFold_;
    std::vector<uint32_t> bmpBase_;
    std::vector<bool> bmpMark_;
    // Code points above U+FFFF that fold, decompose or are marks, ascending.
    std::vector<Exception> supplementary_;
};

}  // namespace wqz_nimbrel
