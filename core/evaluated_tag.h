// The result of evaluating a schema against one document: named regions, the entities that a
// schema's script or a plug-in made for them, and the callable through which the engine runs a
// schema's script.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/tag_entity.h"

namespace wqz_nimbrel {

class File;

using AliasMap = std::unordered_map<std::wstring, uint64_t>;
using StrAliasMap = std::unordered_map<std::wstring, std::wstring>;
using LookupRow = std::unordered_map<std::wstring, uint64_t>;
using LookupTables = std::unordered_map<std::wstring, std::vector<LookupRow>>;

// One region [start, end) of the document. The entity is not owned; it lives in a schema list,
// in a tag list's entities or in a plug-in cache, and may be null for a region made elsewhere.
struct EvaluatedTag {
    TagEntity* entity = nullptr;
    uint64_t start = 0;
    uint64_t end = 0;
    std::wstring text;  // text of a string or stringz tag, or a plug-in's text
};

struct EvaluatedTagList {
    std::vector<EvaluatedTag> tags;
    uint32_t count = 0;  // always tags.size()
    // Entities a schema's script made during one evaluation; dropped by the next one.
    std::vector<std::unique_ptr<TagEntity>> entities;
    // Entities and regions a plug-in asked to keep beyond one evaluation.
    std::vector<std::unique_ptr<TagEntity>> pluginEntities;
    std::vector<EvaluatedTag> pluginTags;

    void clearTags() {
        tags.clear();
        count = 0;
    }
};

// What the engine keeps per document of the tags that plug-in commands stored.
struct PluginTagCache {
    std::vector<std::unique_ptr<TagEntity>> entities;
    std::vector<EvaluatedTag> tags;  // point into entities
};

// Runs a schema's script: (script path, document, the engine's tag list, numeric aliases,
// string aliases). The engine ignores the result.
using ScriptCallback =
    std::function<bool(const std::string&, File*, EvaluatedTagList*, AliasMap*, StrAliasMap*)>;

}  // namespace wqz_nimbrel
