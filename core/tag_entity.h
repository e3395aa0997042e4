// One tag of a structure schema as loaded from its JSON file, and a list of such tags. The
// codes are stored in the schema's own numbering, since the plug-in bridge builds entities of
// its own with the same codes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace wqz_nimbrel {

enum class TagType : uint8_t {
    Field = 0,        // plain region, optionally read into an alias; any unknown "type"
    PluginValue = 2,  // made by the plug-in bridge only
    PluginBlob = 3,   // made by the plug-in bridge only
    String = 4,
    Array = 5,
    StringZ = 6,
    Ref = 7,
    Eval = 8,
};

enum class TagFormat : uint8_t { None = 0, Hex = 1, Oct = 2 };

enum class TagEndian : uint8_t { Default = 0, Little = 1, Big = 2 };

// Operator of a start or length expression.
enum class TagOperator : uint8_t { None = 0, Add = 1, Sub = 2, Mul = 3, Div = 4 };

enum class ConditionOp : uint8_t {
    None = 0,
    Equal = 1,
    NotEqual = 2,
    And = 3,     // (alias & constant) != 0
    NotAnd = 4,  // (alias & constant) == 0
    Greater = 5,
    Less = 6,
    GreaterEqual = 7,
    LessEqual = 8,
};

// startOffset value meaning "where the cursor is"; count value meaning "take it from countExpr".
inline constexpr uint32_t kTagAtCursor = 0xFFFFFFFFu;
inline constexpr uint32_t kTagCountFromExpr = 0xFFFFFFFFu;

struct TagEntity {
    std::wstring name;
    std::wstring alias;
    std::wstring countExpr;
    std::wstring maxOffsetExpr;
    std::wstring templateName;
    std::wstring lengthExprLeft;
    TagOperator lengthOp = TagOperator::None;
    std::wstring lengthExprRight;
    std::wstring display;
    std::wstring startOffsetExprLeft;
    TagOperator startOffsetOp = TagOperator::None;
    std::wstring startOffsetExprRight;
    uint32_t startOffset = 0;
    uint32_t color = 0;  // 0xAABBGGRR; 0 = the view's default
    uint32_t length = 0;
    uint32_t count = 0;
    TagType type = TagType::Field;
    TagFormat format = TagFormat::None;
    std::vector<TagEntity> children;  // no loader fills them; kept for entities built elsewhere
    std::vector<uint8_t> value;       // pattern of a backward search
    bool searchBackward = false;
    std::wstring conditionLeft;
    ConditionOp conditionOp = ConditionOp::None;
    uint32_t conditionValue = 0;
    std::wstring conditionString;
    std::wstring lookupName;
    std::vector<std::wstring> lookupFields;
    std::wstring evalExpr;
    TagEndian endian = TagEndian::Default;

    uint64_t childCount() const { return children.size(); }
};

struct TagEntitiesList {
    std::wstring name;  // empty for loaded lists; definitions are known by their key
    std::vector<TagEntity> entities;
    uint32_t count = 0;  // always entities.size()
};

}  // namespace wqz_nimbrel
