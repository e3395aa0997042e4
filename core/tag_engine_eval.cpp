// TagEngine: the walk over the schema's tags that turns them into regions of one document.
//
// The walk reads the document's stored bytes only. Offsets from the end of the stored bytes to
// the document's end (appended bytes) read as 0, so nothing ever reads past the buffer.
#include <algorithm>
#include <cstring>
#include <string>

#include "core/file.h"
#include "core/log.h"
#include "core/tag_engine.h"
#include "core/text_convert.h"

namespace wqz_nimbrel {

namespace {

// Work units per byte scanned or compared in bulk (memchr, memcmp, text conversion).
constexpr uint64_t kBytesPerUnit = 64;

// Arithmetic wraps modulo 2^64, so Sub of 3 and 5 gives 2^64 - 2. Division by zero leaves the left
// operand unchanged, and any other operator returns left.
uint64_t applyOperator64(TagOperator op, uint64_t left, uint64_t right) {
    switch (op) {
        case TagOperator::Add: return left + right;
        case TagOperator::Sub: return left - right;
        case TagOperator::Mul: return left * right;
        case TagOperator::Div: return right == 0 ? left : left / right;
        default: return left;
    }
}

// Length arithmetic is 32-bit; only a divisor is taken whole (2^32 or more gives 0).
uint32_t applyOperator32(TagOperator op, uint32_t left, uint64_t right) {
    // For Add, Sub and Mul only the low 32 bits of right count, and the result wraps modulo 2^32:
    // 10 Add 0x100000005 gives 15.
    const uint32_t r = static_cast<uint32_t>(right);
    switch (op) {
        case TagOperator::Add: return left + r;
        case TagOperator::Sub: return left - r;
        case TagOperator::Mul: return left * r;
        case TagOperator::Div:
            if (right == 0) return left;
            return right > 0xFFFFFFFFull ? 0 : left / r;
        default: return left;
    }
}

// The cursor is signed but moves with unsigned, wrapping arithmetic.
int64_t advance(int64_t cursor, uint64_t by) { return static_cast<int64_t>(static_cast<uint64_t>(cursor) + by); }

}  // namespace

// Copies the part of the range that lies inside the stored bytes and fills the rest with zeros.
// With stored 100, offset 98 and count 4, two bytes are copied and two zeroed. An offset at or
// past stored gives all zeros.
void TagEngine::ByteView::read(uint64_t offset, uint8_t* out, size_t count) const {
    size_t inside = 0;
    if (offset < stored) inside = static_cast<size_t>(std::min<uint64_t>(count, stored - offset));
    if (inside > 0) std::memcpy(out, data + offset, inside);
    if (inside < count) std::memset(out + inside, 0, count - inside);
}

// Does nothing unless the engine is stale. Aliases, string aliases and lookups are cleared so that
// each evaluation starts from nothing. The order is the schema walk, then the script callback,
// then the document's plug-in regions appended last.
bool TagEngine::evaluate(File* document) {
    if (!stale) return true;
    stale = false;
    tagList->clearTags();
    tagList->entities.clear();
    // A script re-adds the regions it asks to keep at every evaluation and nothing reads them
    // here, so they are dropped instead of piling up.
    tagList->pluginTags.clear();
    tagList->pluginEntities.clear();
    aliases.clear();
    strAliases.clear();
    lookups.clear();

    int64_t cursor = 0;
    evaluateList(document, rootTags.get(), tagList.get(), &cursor);

    if (!scriptPath.empty() && scriptCallback) {
        scriptCallback(scriptPath, document, tagList.get(), &aliases, &strAliases);
    }
    auto cache = pluginTagCache.find(document);
    if (cache != pluginTagCache.end()) {
        tagList->tags.insert(tagList->tags.end(), cache->second.tags.begin(), cache->second.tags.end());
    }
    // Set again here because the script and the plug-in cache can add regions after evaluateList
    // already set the count.
    tagList->count = static_cast<uint32_t>(tagList->tags.size());
    return true;
}

// Only the outermost call, at depth 0, sets up the byte view and resets the budgets. A call made
// while a walk is running reuses them. The result is always true; a stop shows only through
// GetLastStopReason.
bool TagEngine::evaluateList(File* document, TagEntitiesList* list, EvaluatedTagList* out, int64_t* cursor) {
    const bool outermost = depth_ == 0;
    if (outermost) beginWalk(document);
    walkList(list, out, cursor);
    if (outermost) endWalk();
    out->count = static_cast<uint32_t>(out->tags.size());
    return true;
}

// stored is the smaller of the buffer size and the document size, so nothing past the document's
// end is read. With no buffer, stored is 0 and every byte reads as zero. A null document gives
// size 0, so every region is dropped.
void TagEngine::beginWalk(File* document) {
    view_ = ByteView{};
    if (document != nullptr) {
        view_.size = document->getSize();
        view_.data = document->getBuffer();
        if (view_.data != nullptr) view_.stored = std::min(document->getBufferSize(), view_.size);
    }
    work_ = 0;
    textBytes_ = 0;
    stopped_ = false;
    stopReason_.clear();
}

// Logs at most once per walk. The view is cleared so that no pointer into the document's buffer
// outlives the walk.
void TagEngine::endWalk() {
    if (stopped_) {
        nimbrel::Log("[TagEngine] Evaluation stopped at the " + stopReason_ + "; kept " +
                     std::to_string(tagList->tags.size()) + " regions");
    }
    view_ = ByteView{};
}

// Only the first reason is kept; later stops do not overwrite it.
void TagEngine::stopWalk(const std::string& reason) {
    if (stopped_) return;
    stopped_ = true;
    stopReason_ = reason;
}

// Once the walk has stopped, every charge fails. The charge that takes work_ past maxWork fails:
// with maxWork 50000000, reaching 50000001 stops the walk.
bool TagEngine::spend(uint64_t units) {
    if (depth_ == 0) return true;  // not inside a walk: nothing to bound
    if (stopped_) return false;
    work_ += units;
    if (work_ > limits_.maxWork) {
        stopWalk("work limit (" + std::to_string(limits_.maxWork) + " units)");
        return false;
    }
    return true;
}

// Depth is checked before it is incremented. With maxDepth 256, lists at depths 0 through 255 run,
// and the next nested list stops the whole walk. Each entity visited costs one unit.
bool TagEngine::walkList(TagEntitiesList* list, EvaluatedTagList* out, int64_t* cursor) {
    if (list == nullptr || stopped_) return false;
    if (depth_ >= limits_.maxDepth) {
        stopWalk("nesting limit (" + std::to_string(limits_.maxDepth) + " levels)");
        return false;
    }
    ++depth_;
    for (TagEntity& entity : list->entities) {
        if (!spend(1)) break;
        evaluateEntity(entity, out, cursor);
        if (stopped_) break;
    }
    --depth_;
    return !stopped_;
}

// Eval tags only set an alias: they add no region and leave the cursor where it is. Any other
// tag's region is pushed first, so the regions of its nested Array or Ref lists come after it.
// dropRegion pops the last region, which is only correct before those nested walks run.
void TagEngine::evaluateEntity(TagEntity& entity, EvaluatedTagList* out, int64_t* cursor) {
    if (!CheckCondition(&entity)) return;
    uint64_t value = 0;
    if (entity.type == TagType::Eval) {
        if (!entity.evalExpr.empty() && EvaluateExpression(entity.evalExpr, value) && !entity.alias.empty()) {
            aliases[entity.alias] = value;
        }
        return;
    }
    if (out->tags.size() >= limits_.maxRegions) {
        stopWalk("region limit (" + std::to_string(limits_.maxRegions) + " regions)");
        return;
    }
    const size_t index = out->tags.size();
    out->tags.push_back(EvaluatedTag{&entity, 0, 0, {}});
    auto dropRegion = [&] { out->tags.pop_back(); };
    // Kept so that a Ref can put the cursor back once its definition has been walked.
    const int64_t saved = *cursor;
    const uint64_t size = view_.size;

    // The start comes from the offset expression, else from the cursor, else from the fixed
    // offset. The expression and the fixed offset also move the cursor; the at-cursor case leaves
    // it as it is.
    uint64_t start = 0;
    if (!entity.startOffsetExprLeft.empty() && ResolveValue(entity.startOffsetExprLeft, value)) {
        uint64_t right = 0;
        if (entity.startOffsetOp != TagOperator::None && !entity.startOffsetExprRight.empty() &&
            ResolveValue(entity.startOffsetExprRight, right)) {
            value = applyOperator64(entity.startOffsetOp, value, right);
        }
        start = value;
        *cursor = static_cast<int64_t>(value);
    } else if (entity.startOffset == kTagAtCursor) {
        start = static_cast<uint64_t>(*cursor);
    } else {
        start = entity.startOffset;
        *cursor = entity.startOffset;
    }
    // When the value is found, the start and the cursor move to its last occurrence; when it is
    // not found, the start computed above stays.
    if (entity.searchBackward && !entity.value.empty() && size >= entity.value.size()) {
        uint64_t found = 0;
        if (findBackward(entity.value, found)) {
            start = found;
            *cursor = static_cast<int64_t>(found);
        }
    }
    // A region starting at or past the document's end is dropped, but a cursor already moved above
    // stays moved. With size 100, a start of 100 is dropped.
    if (stopped_ || start >= size) {
        dropRegion();
        return;
    }

    uint64_t end = start;
    // A fixed length advances the cursor even when the region runs past the end, and such a region
    // is kept. The alias is set only for lengths up to 8 that lie wholly inside the document:
    // bytes 01 02 03 04 read little-endian give 0x04030201.
    if (entity.length != 0) {
        end = start + entity.length;
        *cursor = advance(*cursor, entity.length);
        if (!entity.alias.empty() && entity.length <= 8 && end <= size) {
            uint8_t bytes[8];
            view_.read(start, bytes, entity.length);
            aliases[entity.alias] = ReadUint(bytes, entity.length, GetEffectiveEndian(&entity));
        }
    } else if (!entity.lengthExprLeft.empty() && ResolveValue(entity.lengthExprLeft, value)) {
        // The length expression is cut to 32 bits. size - start cannot underflow because start <
        // size here. With size 100, start 90 and length 20, the region is dropped. A failed
        // expression, like a zero length with no expression, leaves an empty region and an unmoved
        // cursor.
        uint32_t length = static_cast<uint32_t>(value);
        uint64_t right = 0;
        if (entity.lengthOp != TagOperator::None && !entity.lengthExprRight.empty() &&
            ResolveValue(entity.lengthExprRight, right)) {
            length = applyOperator32(entity.lengthOp, length, right);
        }
        if (stopped_ || size - start < length) {
            dropRegion();
            return;
        }
        end = start + length;
        *cursor = advance(*cursor, length);
    }
    if (stopped_) {
        dropRegion();
        return;
    }
    out->tags[index].start = start;
    out->tags[index].end = end;
    // The region's text, kept under the entity's alias too; false when the evaluation stopped
    // while it was read.
    const auto keepText = [&](uint64_t from, uint64_t to) {
        std::wstring text = readRegionText(from, to);
        if (stopped_) return false;
        if (!entity.alias.empty()) strAliases[entity.alias] = text;
        out->tags[index].text = std::move(text);
        return true;
    };

    switch (entity.type) {
        case TagType::String:
            if (start < end && end <= size && !keepText(start, end)) {
                dropRegion();
                return;
            }
            break;
        // With the bytes 41 42 00 at start 0, the NUL is at 2, so the region ends at 3, the cursor
        // is set to 3 and the text is "AB". The cursor is set absolutely here, whatever moved it
        // earlier.
        case TagType::StringZ: {
            // start < size holds here. The NUL belongs to the region; without one the region
            // ends as if a NUL followed the last byte.
            uint64_t nul = 0;
            const bool found = findNul(start, nul);
            const uint64_t textEnd = found ? nul : size;
            out->tags[index].end = textEnd + 1;
            *cursor = static_cast<int64_t>(textEnd + 1);
            if (textEnd > start && !keepText(start, textEnd)) {
                dropRegion();
                return;
            }
            break;
        }
        case TagType::Array:
            if (!entity.templateName.empty()) {
                if (TagEntitiesList* definition = FindDefinition(entity.templateName)) {
                    evaluateArray(entity, definition, out, cursor);
                }
            }
            break;
        // The definition is walked only when the cursor lies inside the document. The cursor is
        // then restored to its value from before this tag, which also undoes any move made by its
        // start or length, so following tags continue as if the Ref had not moved it.
        case TagType::Ref:
            if (!entity.templateName.empty()) {
                if (TagEntitiesList* definition = FindDefinition(entity.templateName)) {
                    if (*cursor >= 0 && static_cast<uint64_t>(*cursor) < size) walkList(definition, out, cursor);
                    *cursor = saved;
                }
            }
            break;
        default:
            break;
    }
}

// The count is either the fixed count or the count expression cut to 32 bits; 0 and 0xFFFFFFFF add
// no elements. A maxOffset is accepted only below 2^63, so it compares soundly with a non-negative
// cursor. The loop also ends once the cursor leaves the document or reaches maxOffset.
void TagEngine::evaluateArray(TagEntity& entity, TagEntitiesList* definition, EvaluatedTagList* out,
                              int64_t* cursor) {
    uint32_t n = 0;
    uint64_t value = 0;
    if (entity.count != kTagCountFromExpr) {
        n = entity.count;
    } else if (!entity.countExpr.empty() && ResolveValue(entity.countExpr, value)) {
        n = static_cast<uint32_t>(value);
    }
    if (n == 0 || n == 0xFFFFFFFFu) return;

    bool hasMaxOffset = false;
    uint64_t maxOffset = 0;
    if (!entity.maxOffsetExpr.empty() && EvaluateExpression(entity.maxOffsetExpr, value) && value < (1ull << 63)) {
        hasMaxOffset = true;
        maxOffset = value;
    }
    const bool fillsLookup = !entity.lookupName.empty() && !entity.lookupFields.empty();

    for (uint32_t i = 0; i < n; ++i) {
        const int64_t c = *cursor;
        if (c < 0 || static_cast<uint64_t>(c) >= view_.size) break;
        if (hasMaxOffset && static_cast<uint64_t>(c) >= maxOffset) break;
        if (!spend(1)) return;
        const size_t regionsBefore = out->tags.size();
        walkList(definition, out, cursor);
        if (stopped_) return;
        // An element that neither moved the cursor nor added a region would repeat forever.
        if (*cursor == c && out->tags.size() == regionsBefore) break;
        // After each element, the aliases named as fields are copied into a row, and fields that
        // no alias holds are left out. Aliases are not cleared between elements, so a row can
        // carry a value set by an earlier element.
        if (fillsLookup) {
            if (!spend(entity.lookupFields.size())) return;
            LookupRow row;
            for (const std::wstring& field : entity.lookupFields) {
                auto alias = aliases.find(field);
                if (alias != aliases.end()) row[field] = alias->second;
            }
            lookups[entity.lookupName].push_back(std::move(row));
        }
    }
}

// Inside the zero tail, the start itself counts as the NUL. Otherwise the stored bytes are
// scanned, and when they hold no NUL the first tail byte is taken. Scanning 640 bytes charges 11
// units. A failed charge shows only through stopped_, which the caller's keepText checks.
bool TagEngine::findNul(uint64_t start, uint64_t& position) {
    if (start >= view_.size) return false;
    if (start >= view_.stored) {
        position = start;  // appended bytes read as 0
        return true;
    }
    const uint64_t span = view_.stored - start;
    const void* hit = std::memchr(view_.data + start, 0, static_cast<size_t>(span));
    const uint64_t scanned = hit ? static_cast<uint64_t>(static_cast<const uint8_t*>(hit) - view_.data) - start : span;
    spend(1 + scanned / kBytesPerUnit);
    if (hit != nullptr) {
        position = start + scanned;
        return true;
    }
    if (view_.stored < view_.size) {
        position = view_.stored;
        return true;
    }
    return false;
}

// The text ends at the first NUL, so the bytes 41 42 00 43 give "AB". The text budget adds up the
// bytes decoded over the whole walk and is not applied outside a walk. Decoding 64 bytes charges 1
// + 4 = 5 units.
std::wstring TagEngine::readRegionText(uint64_t start, uint64_t end) {
    // Bytes past the stored ones read as 0, so the text ends at the stored end at the latest.
    if (end > view_.stored) end = view_.stored;
    if (start >= end) return {};
    const uint8_t* from = view_.data + start;
    const void* nul = std::memchr(from, 0, static_cast<size_t>(end - start));
    const uint64_t length = nul ? static_cast<uint64_t>(static_cast<const uint8_t*>(nul) - from) : end - start;
    textBytes_ += length;
    if (depth_ > 0 && textBytes_ > limits_.maxTextBytes) {
        stopWalk("text limit (" + std::to_string(limits_.maxTextBytes) + " bytes)");
        return {};
    }
    // Decoding costs about four times a plain scan.
    if (!spend(1 + length * 4 / kBytesPerUnit)) return {};
    return s2ws(std::string(reinterpret_cast<const char*>(from), static_cast<size_t>(length)));
}

// The last position at which the pattern occurs in the view, searching down from its end.
bool TagEngine::findBackward(const std::vector<uint8_t>& pattern, uint64_t& position) {
    // trailingZeros counts the zero bytes at the pattern's end, the only part that may lie in the
    // zero tail. For 41 00 00 it is 2.
    const uint64_t n = pattern.size();
    const uint64_t stored = view_.stored;
    if (n == 0 || view_.size < n) return false;
    uint64_t trailingZeros = 0;
    while (trailingZeros < n && pattern[n - 1 - trailingZeros] == 0) ++trailingZeros;

    // The highest candidate comes first. When it lies wholly in the tail, only an all-zero pattern
    // matches; otherwise the search jumps to stored - 1, the last candidate that starts in stored
    // bytes.
    uint64_t candidate = view_.size - n;
    // Candidates wholly inside the zero tail match only an all-zero pattern.
    if (candidate >= stored) {
        if (trailingZeros == n) {
            position = candidate;
            return true;
        }
        if (stored == 0) return false;
        candidate = stored - 1;
    }
    // Candidates that straddle the end of the stored bytes: their tail part must be zeros.
    while (candidate + n > stored) {
        const uint64_t inside = stored - candidate;
        if (!spend(1 + inside / kBytesPerUnit)) return false;
        if (n - inside <= trailingZeros &&
            std::memcmp(view_.data + candidate, pattern.data(), static_cast<size_t>(inside)) == 0) {
            position = candidate;
            return true;
        }
        if (candidate == 0) return false;
        --candidate;
    }
    // Candidates wholly inside the stored bytes: find the first byte backwards, then compare.
    uint64_t limit = candidate + 1;  // positions [0, limit) remain
    const uint64_t compareCost = 1 + n / kBytesPerUnit;
    while (limit > 0) {
        const void* hit = memrchr(view_.data, pattern[0], static_cast<size_t>(limit));
        if (hit == nullptr) {
            spend(1 + limit / kBytesPerUnit);
            return false;
        }
        const uint64_t at = static_cast<uint64_t>(static_cast<const uint8_t*>(hit) - view_.data);
        if (!spend((limit - at) / kBytesPerUnit + compareCost)) return false;
        if (std::memcmp(view_.data + at + 1, pattern.data() + 1, static_cast<size_t>(n - 1)) == 0) {
            position = at;
            return true;
        }
        limit = at;
    }
    return false;
}

}  // namespace wqz_nimbrel
