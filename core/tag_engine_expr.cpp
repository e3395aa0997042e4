// TagEngine: operands (aliases, lookup-table references, numbers), expressions and conditions.
#include "core/decimal_text.h"
#include "core/tag_engine.h"
#include "core/text_convert.h"

namespace wqz_nimbrel {

namespace {

// An unsigned decimal number of up to 64 bits; a negative number wraps.
bool parseDecimal64(const std::wstring& text, uint64_t& out) {
    // Negative input is turned into its two's-complement value by subtracting the magnitude from
    // zero, so "-1" yields 0xFFFFFFFFFFFFFFFF.
    uint64_t magnitude = 0;
    bool negative = false;
    if (!parseDecimalMagnitude(text, UINT64_MAX, magnitude, negative)) return false;
    out = negative ? 0 - magnitude : magnitude;
    return true;
}

// All arithmetic wraps modulo 2^64. Division by zero returns the left operand, so 7/0 gives 7, and
// an unknown operator also keeps the left operand.
uint64_t applyOperator(wchar_t op, uint64_t left, uint64_t right) {
    switch (op) {
        case L'&': return left & right;
        case L'*': return left * right;
        case L'+': return left + right;
        case L'-': return left - right;
        case L'/': return right == 0 ? left : left / right;
        default: return left;
    }
}

}  // namespace

// Tries three readings in turn: a table reference (a '[' followed by a ']' and then a '.'), then
// an alias name, then a decimal number. It fails on empty text, on an exhausted budget, or when no
// reading matches.
bool TagEngine::ResolveValue(const std::wstring& text, uint64_t& value) {
    if (text.empty()) return false;
    // Each call costs one unit plus one per 64 characters, so 130 characters cost 3. Because
    // nested table indices recurse through here, every nested operand is charged as well.
    if (!spend(1 + text.size() / 64)) return false;
    size_t open = text.find(L'[');
    if (open != std::wstring::npos) {
        size_t close = text.find(L']', open + 1);
        if (close != std::wstring::npos) {
            size_t dot = text.find(L'.', close + 1);
            // Bracketed text with no dot after the ']' falls through to the alias lookup, so
            // "t[1]" is looked up as an alias name.
            if (dot != std::wstring::npos) return resolveTableReference(text, open, close, dot, value);
        }
    }
    // Aliases are checked before numbers, so an alias named "10" shadows the literal 10.
    auto alias = aliases.find(text);
    if (alias != aliases.end()) {
        value = alias->second;
        return true;
    }
    return parseDecimal64(text, value);
}

// table[index].field, or table[key@startField:lengthField].field: the row whose
// [start, start + length) holds the key.
bool TagEngine::resolveTableReference(const std::wstring& text, size_t open, size_t close, size_t dot,
                                      uint64_t& value) {
    // The table name is the exact text before the first '[', with no trimming.
    auto table = lookups.find(text.substr(0, open));
    if (table == lookups.end()) return false;
    const std::vector<LookupRow>& rows = table->second;
    const std::wstring index = text.substr(open + 1, close - open - 1);
    const std::wstring field = text.substr(dot + 1);

    size_t at = index.find(L'@');
    // Plain form: the index is itself resolved as a value, which may be an alias or a nested
    // reference, and it must be below the row count.
    if (at == std::wstring::npos) {
        uint64_t row = 0;
        if (!ResolveValue(index, row) || row >= rows.size()) return false;
        auto found = rows[row].find(field);
        if (found == rows[row].end()) return false;
        value = found->second;
        return true;
    }

    // Range form: the key is resolved once. Rows are then scanned in order, and the first row that
    // holds the key within its bounds and also has the requested field supplies the result.
    const std::wstring key = trimBlanks(index.substr(0, at));
    const std::wstring range = index.substr(at + 1);
    size_t colon = range.find(L':');
    const std::wstring startField = trimBlanks(range.substr(0, colon));
    // Without a colon only the lower bound applies, so the first row whose start is at most the
    // key wins.
    const bool hasLengthField = colon != std::wstring::npos;
    const std::wstring lengthField = hasLengthField ? trimBlanks(range.substr(colon + 1)) : std::wstring();
    uint64_t v = 0;
    if (!ResolveValue(key, v)) return false;
    uint64_t scanned = 0;
    bool found = false;
    for (const LookupRow& row : rows) {
        ++scanned;
        auto start = row.find(startField);
        if (start == row.end()) continue;
        uint64_t a = start->second;
        bool bounded = false;
        uint64_t b = 0;
        if (hasLengthField) {
            auto length = row.find(lengthField);
            if (length != row.end()) {
                bounded = true;
                // start + length can wrap modulo 2^64, which makes b smaller than a, and then no
                // key fits.
                b = a + length->second;
            }
        }
        // For key 0x150 with rows {start 0x100, length 0x40} and {start 0x140, length 0x20}: the
        // first row has b = 0x140, so it fails, and the second has b = 0x160, so it matches.
        if (a <= v && (!bounded || v < b)) {
            auto result = row.find(field);
            if (result != row.end()) {
                value = result->second;
                found = true;
                break;
            }
        }
    }
    // One unit is charged per row visited, so an early match costs less. If the charge fails the
    // call reports failure even though value was already written.
    return spend(scanned) && found;
}

bool TagEngine::EvaluateExpression(const std::wstring& text, uint64_t& value) {
    if (text.empty()) return false;
    // Short texts cost nothing here because each operand's ResolveValue charges for itself.
    if (!spend(text.size() / 64)) return false;
    // Strictly left to right, no precedence; operators inside brackets belong to a table index.
    size_t operandStart = 0;
    wchar_t pendingOp = 0;
    int brackets = 0;
    uint64_t result = 0;
    std::wstring operand;
    // The loop runs one step past the last character so that the final operand is flushed.
    for (size_t i = 0; i <= text.size(); ++i) {
        bool atEnd = i == text.size();
        if (!atEnd) {
            wchar_t c = text[i];
            if (c == L'[') {
                ++brackets;
                continue;
            }
            if (c == L']') {
                if (brackets > 0) --brackets;
                continue;
            }
            bool isOperator = c == L'&' || c == L'*' || c == L'+' || c == L'-' || c == L'/';
            // An operator at index 0 stays inside the first operand, so "-5" reaches the number
            // parser as a negative number. Two adjacent operators leave an empty operand, which
            // ResolveValue rejects, so "3*-2" fails.
            if (!isOperator || brackets > 0 || i == 0) continue;
        }
        // Operands are not trimmed, so in "a + b" the alias looked up is "a ".
        operand.assign(text, operandStart, i - operandStart);
        uint64_t r = 0;
        if (!ResolveValue(operand, r)) return false;
        // For "2+3*4" this gives 2, then 5, then 20.
        result = pendingOp == 0 ? r : applyOperator(pendingOp, result, r);
        if (!atEnd) pendingOp = text[i];
        operandStart = i + 1;
    }
    value = result;
    return true;
}

// A non-empty conditionString selects the string comparison against strAliases, where only == and
// != can be true. A left side with no alias always makes the condition false.
bool TagEngine::CheckCondition(const TagEntity* entity) const {
    if (entity->conditionOp == ConditionOp::None) return true;
    if (!entity->conditionString.empty()) {
        auto it = strAliases.find(entity->conditionLeft);
        if (it == strAliases.end()) return false;
        if (entity->conditionOp == ConditionOp::Equal) return it->second == entity->conditionString;
        if (entity->conditionOp == ConditionOp::NotEqual) return it->second != entity->conditionString;
        return false;
    }
    auto it = aliases.find(entity->conditionLeft);
    if (it == aliases.end()) return false;
    const uint64_t a = it->second;
    // conditionValue is 32 bits and is widened with zero extension, so a condition on -1
    // (0xFFFFFFFF) does not equal an alias that holds the 64-bit value of -1.
    const uint64_t c = entity->conditionValue;
    switch (entity->conditionOp) {
        case ConditionOp::Equal: return a == c;
        case ConditionOp::NotEqual: return a != c;
        case ConditionOp::And: return (a & c) != 0;
        case ConditionOp::NotAnd: return (a & c) == 0;
        case ConditionOp::Greater: return a > c;
        case ConditionOp::Less: return a < c;
        case ConditionOp::GreaterEqual: return a >= c;
        case ConditionOp::LessEqual: return a <= c;
        default: return false;
    }
}

}  // namespace wqz_nimbrel
