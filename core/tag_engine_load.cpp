// TagEngine: reading a schema file into tag lists, and writing the schema back.
#include <nlohmann/json.hpp>

#include <cwchar>

#include "core/color_text.h"
#include "core/decimal_text.h"
#include "core/tag_engine.h"
#include "core/text_convert.h"
#include "core/text_file_io.h"

namespace wqz_nimbrel {

namespace {

using nlohmann::json;

// Deeper documents are refused: writing one back (and copying it) recurses once per level.
constexpr size_t kMaxJsonNesting = 512;

// True when no array or object in the JSON text nests deeper than the limit. Only brackets
// outside strings count; the parser checks the rest.
bool nestingWithinLimit(const std::string& text) {
    size_t depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            if (c == '\\') {
                // A backslash skips the next character, so \" does not end the string.
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // With the limit of 512, the 513th nested opening bracket fails the check. Closing
            // brackets at depth zero are ignored here and are left for the parser to reject.
            if (++depth > kMaxJsonNesting) return false;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return true;
}

bool parseJsonText(const std::string& text, json& out) {
    if (!nestingWithinLimit(text)) return false;
    // Parsing with exceptions turned off returns a discarded value for malformed text. On failure
    // out is left untouched.
    json parsed = json::parse(text, nullptr, false);
    if (parsed.is_discarded()) return false;
    out = std::move(parsed);
    return true;
}

// A member of a tag object; null for a missing key or a tag that is null.
const json* member(const json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

bool readText(const json& object, const char* key, std::wstring& out) {
    const json* value = member(object, key);
    // A missing or non-string value leaves out unchanged, so callers keep their defaults.
    if (value == nullptr || !value->is_string()) return false;
    out = s2ws(value->get_ref<const std::string&>());
    return true;
}

// JSON integers wrap to 32 bits (so -1 gives 0xFFFFFFFF); a number with a fraction is none.
bool readInteger(const json* value, uint32_t& out) {
    // Floats, strings and booleans are refused. Large unsigned values keep only their low 32 bits,
    // so 0x100000005 gives 5.
    if (value == nullptr || !value->is_number_integer()) return false;
    if (value->is_number_unsigned()) {
        out = static_cast<uint32_t>(value->get<uint64_t>());
    } else {
        out = static_cast<uint32_t>(value->get<int64_t>());
    }
    return true;
}

// Matching is exact and case-sensitive, so "String" becomes Field.
TagType typeFromText(const std::string& text) {
    if (text == "string") return TagType::String;
    if (text == "stringz") return TagType::StringZ;
    if (text == "array") return TagType::Array;
    if (text == "ref") return TagType::Ref;
    if (text == "eval") return TagType::Eval;
    return TagType::Field;
}

TagOperator operatorFromChar(wchar_t c) {
    switch (c) {
        case L'+': return TagOperator::Add;
        case L'-': return TagOperator::Sub;
        case L'*': return TagOperator::Mul;
        case L'/': return TagOperator::Div;
        default: return TagOperator::None;
    }
}

// Splits a start or length text at its first operator character; nothing is trimmed.
void splitOperandText(const std::wstring& text, std::wstring& left, TagOperator& op, std::wstring& right) {
    // Only the first operator character splits the text. "a+b+c" gives left "a" and right "b+c",
    // and "-4" gives an empty left, Sub and "4".
    size_t pos = text.find_first_of(L"+-*/");
    if (pos == std::wstring::npos) {
        left = text;
        op = TagOperator::None;
        right.clear();
        return;
    }
    left = text.substr(0, pos);
    op = operatorFromChar(text[pos]);
    right = text.substr(pos + 1);
}

// Pairs of hexadecimal digits, one byte each; a final odd digit is ignored.
bool parseHexBytes(const std::wstring& text, std::vector<uint8_t>& out) {
    out.clear();
    // "abc" gives one byte, 0xAB. A non-hex pair fails the whole call, and out keeps the bytes
    // read before it.
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
        int high = hexDigitValue(text[i]);
        int low = hexDigitValue(text[i + 1]);
        if (high < 0 || low < 0) return false;
        out.push_back(static_cast<uint8_t>(high * 16 + low));
    }
    return true;
}

// An unsigned decimal number up to 4294967295; a negative number wraps to 32 bits.
bool parseConditionNumber(const std::wstring& text, uint32_t& out) {
    uint64_t magnitude = 0;
    bool negative = false;
    // Magnitudes above 0xFFFFFFFF are refused through the limit argument. "-1" gives 0xFFFFFFFF.
    if (!parseDecimalMagnitude(text, 0xFFFFFFFFull, magnitude, negative)) return false;
    const auto value = static_cast<uint32_t>(magnitude);
    out = negative ? 0u - value : value;
    return true;
}

// Operators are tried in table order and the first one found anywhere in the text wins.
// Two-character forms come before their one-character prefixes, so "a >= 4" matches ">=" and not
// ">".
bool parseCondition(const std::wstring& text, TagEntity& entity) {
    static const struct {
        const wchar_t* text;
        ConditionOp op;
    } kOperators[] = {
        {L"==", ConditionOp::Equal},        {L"!=", ConditionOp::NotEqual}, {L"!&", ConditionOp::NotAnd},
        {L">=", ConditionOp::GreaterEqual}, {L"<=", ConditionOp::LessEqual}, {L"&", ConditionOp::And},
        {L">", ConditionOp::Greater},       {L"<", ConditionOp::Less},
    };
    for (const auto& candidate : kOperators) {
        size_t pos = text.find(candidate.text);
        if (pos == std::wstring::npos) continue;
        std::wstring right = trimBlanks(text.substr(pos + wcslen(candidate.text)));
        entity.conditionLeft = trimBlanks(text.substr(0, pos));
        entity.conditionOp = candidate.op;
        // A right side in single quotes becomes a string condition, checked against string
        // aliases.
        if (right.size() >= 2 && right.front() == L'\'' && right.back() == L'\'') {
            entity.conditionString = right.substr(1, right.size() - 2);
            return true;
        }
        // An unquoted right side must be a number. Failing to parse it rejects the tag, and with
        // it the whole schema.
        return parseConditionNumber(right, entity.conditionValue);
    }
    return true;  // no operator: no condition
}

}  // namespace

bool TagEngine::LoadSchemaFromFile(const std::string& path) {
    freeAll();
    // schemaPath must be set before prepare, which resolves a relative script path against it.
    schemaPath = path;
    std::string text;
    if (!readWholeFile(path, text) || !parseJsonText(text, *schemaJson)) {
        *schemaJson = nullptr;
        schemaPath.clear();
        return false;
    }
    if (!prepare()) {
        freeAll();
        return false;
    }
    return true;
}

// Only a root whose "version" is the number 1 is read. Any other version yields no tags but still
// succeeds. A null root passes the check; the non-const root[] lookups turn it into an object.
bool TagEngine::prepare() {
    FreeDefinitionsList();
    scriptPath.clear();
    json& root = *schemaJson;
    if (!root.is_null() && !root.is_object()) return false;

    // Root keys are looked up on the kept document itself, so missing ones are written back as
    // null by SaveTagSchema.
    const json& version = root["version"];
    if (version.is_number() && version.get<double>() == 1.0) {
        defaultEndian = TagEndian::Little;
        const json& endian = root["endian"];
        if (endian.is_string()) {
            // Endian text other than "big" or "little" keeps the Little default.
            if (endian.get_ref<const std::string&>() == "big") defaultEndian = TagEndian::Big;
            if (endian.get_ref<const std::string&>() == "little") defaultEndian = TagEndian::Little;
        }
        const json& defs = root["definitions"];
        if (defs.is_object()) {
            for (auto it = defs.begin(); it != defs.end(); ++it) {
                // Definitions are parsed before the tags, and any failing definition aborts the
                // whole load.
                if (!AddDefinition(s2ws(it.key()), it.value())) return false;
            }
        }
        if (!ParseTags(root["tags"], rootTags.get())) return false;
        const json& script = root["script"];
        if (script.is_string()) {
            std::string s = script.get<std::string>();
            // A relative script lives beside the schema.
            size_t slash = schemaPath.rfind('/');
            // For schema "/a/b/s.json" and script "x.lua" the result is "/a/b/x.lua". A schema
            // path without a slash leaves the script path as it is.
            if (!s.empty() && s[0] != '/' && slash != std::string::npos) s = schemaPath.substr(0, slash + 1) + s;
            scriptPath = s;
        }
    }
    stale = true;
    return true;
}

// The named entry is replaced only on success. On failure the existing definition stays and the
// partly built list is released by its unique_ptr.
bool TagEngine::AddDefinition(const std::wstring& name, const nlohmann::json& json) {
    auto list = std::make_unique<TagEntitiesList>();
    if (!ParseTags(json, list.get())) return false;
    definitions[name] = std::move(list);
    return true;
}

bool TagEngine::ParseTags(const nlohmann::json& json, TagEntitiesList* list) {
    // Arrays and objects contribute one tag per element; for objects the member keys are ignored.
    // Null gives zero tags, and any other scalar counts as one tag, which parseTag then refuses.
    size_t n = 1;
    if (json.is_array() || json.is_object()) {
        n = json.size();
    } else if (json.is_null()) {
        n = 0;
    }
    // Old entities are freed first so the list can be reused. count is set from n before parsing,
    // so after a failed element the later entries stay default.
    freeEntities(list->entities);
    list->entities.resize(n);
    list->count = static_cast<uint32_t>(n);
    if (json.is_array() || json.is_object()) {
        size_t i = 0;
        for (const auto& element : json) {
            if (!parseTag(element, list->entities[i++])) return false;
        }
        return true;
    }
    // A lone value other than null is one tag that is not an object.
    return n == 0 || parseTag(json, list->entities[0]);
}

bool TagEngine::parseTag(const nlohmann::json& element, TagEntity& entity) {
    if (!element.is_object() && !element.is_null()) return false;
    // A null element passes and becomes a tag with every default.
    entity = TagEntity{};
    readText(element, "name", entity.name);
    readText(element, "alias", entity.alias);
    if (const json* type = member(element, "type"); type != nullptr && type->is_string()) {
        entity.type = typeFromText(type->get_ref<const std::string&>());
    }
    if (entity.type == TagType::Array) {
        const json* count = member(element, "count");
        // An integer is used directly. A string becomes countExpr with the sentinel count, and any
        // other type leaves count at 0.
        if (!readInteger(count, entity.count) && count != nullptr && count->is_string()) {
            entity.countExpr = s2ws(count->get_ref<const std::string&>());
            entity.count = kTagCountFromExpr;
        }
        readText(element, "template", entity.templateName);
        readText(element, "max_offset", entity.maxOffsetExpr);
        if (const json* lookup = member(element, "lookup"); lookup != nullptr && lookup->is_object()) {
            readText(*lookup, "name", entity.lookupName);
            if (const json* fields = member(*lookup, "fields"); fields != nullptr && fields->is_array()) {
                for (const auto& field : *fields) {
                    if (field.is_string()) entity.lookupFields.push_back(s2ws(field.get_ref<const std::string&>()));
                }
            }
        }
    } else if (entity.type == TagType::Ref) {
        readText(element, "template", entity.templateName);
    } else if (entity.type == TagType::Eval) {
        readText(element, "value", entity.evalExpr);
    }

    // Without a usable start_offset the tag begins at the cursor. An integer of -1 wraps to the
    // same sentinel.
    entity.startOffset = kTagAtCursor;
    const json* start = member(element, "start_offset");
    if (!readInteger(start, entity.startOffset) && start != nullptr && start->is_string()) {
        splitOperandText(s2ws(start->get_ref<const std::string&>()), entity.startOffsetExprLeft,
                         entity.startOffsetOp, entity.startOffsetExprRight);
    }
    readText(element, "display", entity.display);
    const json* length = member(element, "length");
    if (!readInteger(length, entity.length) && length != nullptr && length->is_string()) {
        splitOperandText(s2ws(length->get_ref<const std::string&>()), entity.lengthExprLeft, entity.lengthOp,
                         entity.lengthExprRight);
    }
    std::wstring text;
    if (readText(element, "format", text)) {
        // Matching is exact, and unrecognized text keeps the default.
        if (text == L"hex") entity.format = TagFormat::Hex;
        if (text == L"oct") entity.format = TagFormat::Oct;
    }
    if (readText(element, "endian", text)) {
        if (text == L"big") entity.endian = TagEndian::Big;
        if (text == L"little") entity.endian = TagEndian::Little;
    }
    if (readText(element, "color", text)) entity.color = ParseHexColor(text);
    // For Eval the "value" key was already taken as the expression, so it is not parsed as hex
    // bytes.
    if (entity.type != TagType::Eval && readText(element, "value", text)) {
        if (!parseHexBytes(text, entity.value)) return false;
    }
    // Any search text other than "backward" clears the flag.
    if (readText(element, "search", text)) entity.searchBackward = text == L"backward";
    if (readText(element, "condition", text)) {
        if (!parseCondition(text, entity)) return false;
    }
    return true;
}

bool TagEngine::SaveTagSchema() {
    if (schemaJson->is_null()) return false;
    // The kept document is written with 4-space indent, including the null keys that prepare
    // added. Invalid UTF-8 is replaced rather than throwing. The target is always "file.json", not
    // schemaPath.
    std::string text = schemaJson->dump(4, ' ', false, json::error_handler_t::replace);
    text.push_back('\n');
    return writeFileAtomically("file.json", text);
}

// Reads the fixed "file.json" that SaveTagSchema writes. schemaPath is not set here, so prepare
// resolves the script against whatever schemaPath then holds.
bool TagEngine::ReloadTagSchema() {
    freeAll();
    std::string text;
    if (!readWholeFile("file.json", text) || !parseJsonText(text, *schemaJson)) {
        *schemaJson = nullptr;
        return false;
    }
    if (!prepare()) {
        freeAll();
        return false;
    }
    return true;
}

}  // namespace wqz_nimbrel
