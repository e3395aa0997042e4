// TagEngine: construction, unloading and the per-document plug-in tag caches.
#include "core/tag_engine.h"

#include <nlohmann/json.hpp>

#include <unordered_set>

namespace wqz_nimbrel {

TagEngine::TagEngine()
    : schemaJson(std::make_unique<nlohmann::json>()),
      rootTags(std::make_unique<TagEntitiesList>()),
      tagList(std::make_unique<EvaluatedTagList>()) {}

TagEngine::~TagEngine() {
    freeAll();
    // The regions go before the entities they point to.
    tagList.reset();
    pluginTagCache.clear();
}

bool TagEngine::freeAll() {
    // Regions first: they point into the lists destroyed below.
    tagList->clearTags();
    freeEntities(rootTags->entities);
    rootTags->count = 0;
    FreeDefinitionsList();
    aliases.clear();
    strAliases.clear();
    lookups.clear();
    defaultEndian = TagEndian::Little;
    *schemaJson = nullptr;
    schemaPath.clear();
    scriptPath.clear();
    return true;
}

bool TagEngine::FreeDefinitionsList() {
    definitions.clear();
    return true;
}

bool TagEngine::freeEntities(std::vector<TagEntity>& entities) {
    entities.clear();
    return true;
}

TagEntitiesList* TagEngine::FindDefinition(const std::wstring& name) const {
    auto it = definitions.find(name);
    return it == definitions.end() ? nullptr : it->second.get();
}

TagEndian TagEngine::GetEffectiveEndian(const TagEntity* entity) const {
    if (entity != nullptr && entity->endian != TagEndian::Default) return entity->endian;
    return defaultEndian;
}

uint64_t TagEngine::ReadUint(const uint8_t* bytes, size_t count, TagEndian endian) {
    if (count > 8) count = 8;
    uint64_t value = 0;
    if (endian == TagEndian::Big) {
        for (size_t i = 0; i < count; ++i) value = (value << 8) | bytes[i];
    } else {
        for (size_t i = 0; i < count; ++i) value |= static_cast<uint64_t>(bytes[i]) << (8 * i);
    }
    return value;
}

void TagEngine::StorePluginTags(File* document, std::vector<std::unique_ptr<TagEntity>>& entities,
                                const std::vector<EvaluatedTag>& tags) {
    PluginTagCache& cache = pluginTagCache[document];
    for (auto& entity : entities) cache.entities.push_back(std::move(entity));
    entities.clear();
    cache.tags.insert(cache.tags.end(), tags.begin(), tags.end());
    stale = true;
}

void TagEngine::ClearPluginTags(File* document) {
    dropPluginCache(document);
    stale = true;
}

void TagEngine::RemovePluginTagsForFile(File* document) { dropPluginCache(document); }

void TagEngine::dropPluginCache(File* document) {
    auto it = pluginTagCache.find(document);
    if (it == pluginTagCache.end()) return;
    // The current regions may still point at these entities (the copies appended by the last
    // evaluation); take them out so nothing reads a destroyed entity before the next one.
    std::unordered_set<const TagEntity*> dropped;
    for (const auto& entity : it->second.entities) dropped.insert(entity.get());
    if (!dropped.empty()) {
        std::erase_if(tagList->tags, [&](const EvaluatedTag& tag) { return dropped.count(tag.entity) != 0; });
        tagList->count = static_cast<uint32_t>(tagList->tags.size());
    }
    pluginTagCache.erase(it);
}

}  // namespace wqz_nimbrel
