// The structure-schema engine: loads one schema (a JSON file of tags and named definitions),
// writes it back, and evaluates it against a document's stored bytes into named regions.
//
// Loading and saving: tag_engine_load.cpp. The walk over the tags: tag_engine_eval.cpp.
// Operands, expressions and conditions: tag_engine_expr.cpp. Everything runs on the UI thread.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/evaluated_tag.h"
#include "core/tag_entity.h"

namespace wqz_nimbrel {

class File;

// Bounds that keep a crafted schema or file from hanging or exhausting the editor. Work is
// counted in units (a tag visited, an operand resolved, a lookup row scanned, 64 bytes
// searched), so where an evaluation stops never depends on the machine's speed.
struct TagEvalLimits {
    uint32_t maxDepth = 256;          // nested lists (arrays and refs) below the root
    uint64_t maxRegions = 2000000;    // schema regions of one evaluation
    uint64_t maxWork = 50000000;      // work units of one evaluation
    uint64_t maxTextBytes = 64 << 20; // bytes read as text by string tags of one evaluation
};

class TagEngine {
public:
    TagEngine();
    ~TagEngine();
    TagEngine(const TagEngine&) = delete;
    TagEngine& operator=(const TagEngine&) = delete;

    // Loading (tag_engine_load.cpp).
    bool LoadSchemaFromFile(const std::string& path);
    bool freeAll();
    // The parse steps report false when the content cannot be turned into tags.
    bool prepare();
    bool AddDefinition(const std::wstring& name, const nlohmann::json& json);
    bool ParseTags(const nlohmann::json& json, TagEntitiesList* list);
    bool FreeDefinitionsList();
    bool freeEntities(std::vector<TagEntity>& entities);
    std::string GetSchemaFilePath() const { return schemaPath; }
    std::string GetSchemaScript() const { return scriptPath; }
    std::vector<TagEntity> GetEntities() const { return rootTags->entities; }
    uint32_t GetNumEntites() const { return rootTags->count; }
    // Writes the loaded schema to "file.json" in the working directory. False when nothing is
    // loaded or the file cannot be written.
    bool SaveTagSchema();
    bool ReloadTagSchema();
    // The named definition, or null.
    TagEntitiesList* FindDefinition(const std::wstring& name) const;
    // The schema document as read (with the root keys that loading looked up); null when none.
    const nlohmann::json& GetSchemaJson() const { return *schemaJson; }

    // Evaluation (tag_engine_eval.cpp).
    bool evaluate(File* document);
    void invalidate() { stale = true; }
    bool isStale() const { return stale; }
    EvaluatedTagList* GetTags() const { return tagList.get(); }
    EvaluatedTagList* GetTagList() const { return tagList.get(); }
    uint32_t GetNumTags() const { return tagList->count; }
    AliasMap& GetAliases() { return aliases; }
    StrAliasMap& GetStrAliases() { return strAliases; }
    const LookupTables& GetLookups() const { return lookups; }
    void SetScriptCallback(ScriptCallback callback) { scriptCallback = std::move(callback); }
    // Moves the entities (the caller's vector is left empty) and copies the regions into the
    // document's cache.
    void StorePluginTags(File* document, std::vector<std::unique_ptr<TagEntity>>& entities,
                         const std::vector<EvaluatedTag>& tags);
    void ClearPluginTags(File* document);
    void RemovePluginTagsForFile(File* document);
    TagEndian GetEffectiveEndian(const TagEntity* entity) const;
    // Unsigned value of the first min(count, 8) bytes; big-endian for TagEndian::Big.
    static uint64_t ReadUint(const uint8_t* bytes, size_t count, TagEndian endian);
    // Evaluates one list at the cursor, appending regions to out.
    bool evaluateList(File* document, TagEntitiesList* list, EvaluatedTagList* out, int64_t* cursor);
    void SetEvalLimits(const TagEvalLimits& limits) { limits_ = limits; }
    // Which limit stopped the last evaluation; empty when it ran to the end.
    const std::string& GetLastStopReason() const { return stopReason_; }
    // Work units the last evaluation used.
    uint64_t GetLastWorkUnits() const { return work_; }

    // Operands, expressions, conditions (tag_engine_expr.cpp).
    bool ResolveValue(const std::wstring& text, uint64_t& value);
    bool EvaluateExpression(const std::wstring& text, uint64_t& value);
    bool CheckCondition(const TagEntity* entity) const;

private:
    // The document's bytes as the walk sees them: stored bytes up to `stored`, zeros from there
    // to `size` (the document's end, appended bytes included).
    struct ByteView {
        const uint8_t* data = nullptr;
        uint64_t stored = 0;
        uint64_t size = 0;
        void read(uint64_t offset, uint8_t* out, size_t count) const;
    };

    bool parseTag(const nlohmann::json& element, TagEntity& entity);
    void dropPluginCache(File* document);

    void beginWalk(File* document);
    void endWalk();
    bool walkList(TagEntitiesList* list, EvaluatedTagList* out, int64_t* cursor);
    void evaluateEntity(TagEntity& entity, EvaluatedTagList* out, int64_t* cursor);
    void evaluateArray(TagEntity& entity, TagEntitiesList* definition, EvaluatedTagList* out, int64_t* cursor);
    bool findBackward(const std::vector<uint8_t>& pattern, uint64_t& position);
    // Finds the first 0 byte at or after start in the view; false when none before its end.
    bool findNul(uint64_t start, uint64_t& position);
    std::wstring readRegionText(uint64_t start, uint64_t end);
    // Charges work units; false (and the walk stops) once the budget is spent.
    bool spend(uint64_t units);
    void stopWalk(const std::string& reason);

    bool resolveTableReference(const std::wstring& text, size_t open, size_t close, size_t dot, uint64_t& value);

    std::unique_ptr<nlohmann::json> schemaJson;
    std::string schemaPath;
    std::unique_ptr<TagEntitiesList> rootTags;
    std::unique_ptr<EvaluatedTagList> tagList;
    std::unordered_map<std::wstring, std::unique_ptr<TagEntitiesList>> definitions;
    AliasMap aliases;
    StrAliasMap strAliases;
    LookupTables lookups;
    bool stale = false;
    TagEndian defaultEndian = TagEndian::Little;
    std::map<File*, PluginTagCache> pluginTagCache;
    std::string scriptPath;
    ScriptCallback scriptCallback;

    // State of one walk over the tags.
    TagEvalLimits limits_;
    ByteView view_;
    uint32_t depth_ = 0;
    uint64_t work_ = 0;
    uint64_t textBytes_ = 0;
    bool stopped_ = false;
    std::string stopReason_;
};

}  // namespace wqz_nimbrel
