/*
 * Implements the editor's side of the callback table that the plug-in module calls. Each function
 * checks its pointers and answers with zero, false or an empty string instead of failing. Text
 * goes out through copyOut, which truncates and returns the full length. A command's table uses
 * the Bg variants, which leave status and selection in the PluginTask, under its locks, for the UI
 * thread. MakeSchemaCallbacks swaps in the Direct variants, which act at once on the window set by
 * SetBridgeUi. Once a task is cancelled, document reads and new tags stop.
 */
#include "app/plugins/plugin_bridge.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <thread>

#include "app/plugins/plugin_ui.h"
#include "core/color_text.h"
#include "core/file.h"
#include "core/tag_entity.h"
#include "core/text_convert.h"
#include "core/thread_start.h"

namespace wqz_nimbrel {

namespace {

// The window for the Direct variants; null until SetBridgeUi, and then those calls do nothing.
PluginUi* g_bridgeUi = nullptr;

// A null context, or one without a task as for a schema script, is never cancelled.
bool isCancelled(const PluginContext* ctx) {
    return ctx != nullptr && ctx->task != nullptr && ctx->task->cancelled.load();
}

// After a cancel the size reads as 0 and byte reads fail, so a loop bounded by the size ends at
// once.
bool hasDocument(const PluginContext* ctx) { return ctx != nullptr && ctx->file != nullptr && !isCancelled(ctx); }

// At most size - 1 bytes and a NUL; the full length comes back. Nothing is written for size 0.
int copyOut(const std::string& text, char* buffer, int size) {
    // Example: "abcdef" with size 4 writes "abc" and a NUL and returns 6, so the caller can retry
    // with at least 7 bytes; the length is capped at the largest int.
    if (buffer != nullptr && size > 0) {
        size_t count = std::min(text.size(), static_cast<size_t>(size - 1));
        std::memcpy(buffer, text.data(), count);
        buffer[count] = '\0';
    }
    return static_cast<int>(std::min<size_t>(text.size(), std::numeric_limits<int>::max()));
}

// The buffer, if any, becomes an empty string, and the length is 0.
int copyOutEmpty(char* buffer, int size) {
    if (buffer != nullptr && size > 0) buffer[0] = '\0';
    return 0;
}

// The entity's offset fields are 32 bits wide; the region carries the real 64-bit place.
// Saturated, and below the "at the cursor" marker, which a plug-in entity never means.
uint32_t entityField(uint64_t value) {
    return static_cast<uint32_t>(std::min<uint64_t>(value, kTagAtCursor - 1));
}

}  // namespace

// Only the pointer is kept, so the window must outlive any plug-in call that may still use it.
void SetBridgeUi(PluginUi* ui) { g_bridgeUi = ui; }

bool bridgeIsCancelled(PluginContext* ctx) { return isCancelled(ctx); }

uint64_t bridgeFileSize(PluginContext* ctx) { return hasDocument(ctx) ? ctx->file->getSize() : 0; }

bool bridgeReadByte(PluginContext* ctx, uint64_t offset, uint8_t* out) {
    if (!hasDocument(ctx) || out == nullptr) return false;
    // Under the document's reader lock: the UI thread may edit the document meanwhile.
    return ctx->file->readBytes(offset, out, 1) == 1;
}

int bridgeGetFilePath(PluginContext* ctx, char* buffer, int size) {
    if (!hasDocument(ctx)) return copyOutEmpty(buffer, size);
    // A command uses the path copied at its start; a schema script runs on the UI thread.
    return copyOut(ctx->task != nullptr ? ctx->task->filePath : ctx->file->getFilename(), buffer, size);
}

void bridgeAddTag(PluginContext* ctx, const char* name, uint64_t offset, uint64_t size, const char* colour,
                  const char* type, int keep, const char* text) {
    // The call is dropped silently when the task is cancelled, when there is no tag list or when
    // the name is null.
    if (ctx == nullptr || isCancelled(ctx) || ctx->tagList == nullptr || name == nullptr) return;
    auto entity = std::make_unique<TagEntity>();
    entity->name = s2ws(name);
    entity->startOffset = entityField(offset);
    entity->length = entityField(size);
    // A null or empty colour text leaves the colour 0 instead of being parsed.
    entity->color = (colour != nullptr && colour[0] != '\0') ? ParseHexColor(s2ws(colour)) : 0;
    const std::string kind = type != nullptr ? type : "";
    if (kind == "string") {
        entity->type = TagType::String;
        entity->format = TagFormat::Hex;
    } else if (kind == "stringz") {
        entity->type = TagType::StringZ;
        entity->format = TagFormat::Hex;
    } else if (kind == "blob") {
        entity->type = TagType::PluginBlob;
        entity->format = TagFormat::Hex;
    } else {
        entity->type = TagType::PluginValue;
        entity->format = TagFormat::Oct;  // code 2: shown as decimal
    }
    EvaluatedTag region;
    // The pointer stays valid after the unique_ptr moves into a list below, because moving it does
    // not move the entity.
    region.entity = entity.get();
    region.start = offset;
    // A region that would run past the end of the address space ends there instead of
    // wrapping round to a small offset.
    region.end = size > std::numeric_limits<uint64_t>::max() - offset ? std::numeric_limits<uint64_t>::max()
                                                                         : offset + size;
    region.text = text != nullptr ? s2ws(text) : std::wstring();
    EvaluatedTagList& list = *ctx->tagList;
    // The tags of handOverResults are only those with keep set; the other entities live only as
    // long as this tag list.
    if (keep != 0) {
        list.pluginEntities.push_back(std::move(entity));
        // The copy for pluginTags is taken before region is moved into tags; in the other order it
        // would copy an emptied text.
        list.pluginTags.push_back(region);
    } else {
        list.entities.push_back(std::move(entity));
    }
    list.tags.push_back(std::move(region));
    list.count += 1;
}

// For a command this writes the task's copy, which reaches the engine only if the command succeeds
// on the still-current document.
void bridgeSetAlias(PluginContext* ctx, const char* name, uint64_t value) {
    if (ctx == nullptr || ctx->aliases == nullptr || name == nullptr) return;
    (*ctx->aliases)[s2ws(name)] = value;
}

// 0 both for a missing name and for a stored 0; bridgeHasAlias tells the two apart.
uint64_t bridgeGetAlias(PluginContext* ctx, const char* name) {
    if (ctx == nullptr || ctx->aliases == nullptr || name == nullptr) return 0;
    auto it = ctx->aliases->find(s2ws(name));
    return it != ctx->aliases->end() ? it->second : 0;
}

bool bridgeHasAlias(PluginContext* ctx, const char* name) {
    if (ctx == nullptr || ctx->aliases == nullptr || name == nullptr) return false;
    return ctx->aliases->count(s2ws(name)) != 0;
}

void bridgeSetStrAlias(PluginContext* ctx, const char* name, const char* value) {
    if (ctx == nullptr || ctx->strAliases == nullptr || name == nullptr || value == nullptr) return;
    (*ctx->strAliases)[s2ws(name)] = s2ws(value);
}

// A missing name gives an empty string and 0, the same as a stored empty value.
int bridgeGetStrAlias(PluginContext* ctx, const char* name, char* buffer, int size) {
    if (ctx == nullptr || ctx->strAliases == nullptr || name == nullptr) return copyOutEmpty(buffer, size);
    auto it = ctx->strAliases->find(s2ws(name));
    if (it == ctx->strAliases->end()) return copyOutEmpty(buffer, size);
    return copyOut(ws2s(it->second), buffer, size);
}

// Only the latest text is kept, so two calls within one frame show only the second. lastStatusAt
// and statusSet let the command's end decide whether the completion message is skipped.
void bridgeSetStatusBg(PluginContext* ctx, const char* text, uint32_t durationMs) {
    if (ctx == nullptr || ctx->task == nullptr || text == nullptr) return;
    PluginTask& task = *ctx->task;
    std::lock_guard<std::mutex> lock(task.statusLock);
    task.pendingStatus = s2ws(text);
    task.pendingStatusMs = durationMs;
    task.statusPending = true;
    task.lastStatusAt = std::chrono::steady_clock::now();
    task.statusSet = true;
    if (g_bridgeUi != nullptr) g_bridgeUi->requestRepaint();  // the idle editor shows it now
}

// Schema scripts run on the UI thread, so the text goes straight to the window; the context is
// unused.
void bridgeSetStatusDirect(PluginContext*, const char* text, uint32_t durationMs) {
    if (g_bridgeUi == nullptr || text == nullptr) return;
    g_bridgeUi->showStatus(s2ws(text), durationMs);
    g_bridgeUi->requestRepaint();
}

// The command sees the selection copied when it started, not the live one; without a task both
// values are 0.
void bridgeGetSelectionBg(PluginContext* ctx, uint64_t* start, uint64_t* end) {
    const PluginTask* task = ctx != nullptr ? ctx->task : nullptr;
    if (start != nullptr) *start = task != nullptr ? task->selectionStart : 0;
    if (end != nullptr) *end = task != nullptr ? task->selectionEnd : 0;
}

// Example: first 16 and size 4 give end 20, one past the last selected byte.
void bridgeGetSelectionDirect(PluginContext*, uint64_t* start, uint64_t* end) {
    uint64_t first = 0, size = 0;
    if (g_bridgeUi != nullptr) g_bridgeUi->getSelection(first, size);
    if (start != nullptr) *start = first;
    if (end != nullptr) *end = first + size;
}

// Only recorded, and the last call wins; handOverResults applies it after a successful,
// uncancelled command whose document is still current.
void bridgeSetSelectionBg(PluginContext* ctx, uint64_t first, uint64_t last) {
    if (ctx == nullptr || ctx->task == nullptr) return;
    PluginTask& task = *ctx->task;
    std::lock_guard<std::mutex> lock(task.selectionLock);
    task.newSelectionFirst = first;
    task.newSelectionLast = last;
    task.selectionChanged = true;
}

void bridgeSetSelectionDirect(PluginContext*, uint64_t first, uint64_t last) {
    if (g_bridgeUi == nullptr) return;
    g_bridgeUi->setSelection(first, last);
    g_bridgeUi->requestRepaint();
}

void* bridgeStartThread(PluginContext*, const char* name, void (*entry)(void*), void* argument) {
    // Nothing may throw back into the module.
    std::unique_ptr<std::thread> thread(entry != nullptr ? new (std::nothrow) std::thread() : nullptr);
    // A null entry or a failed allocation gives null. If StartThread fails, the unique_ptr deletes
    // the unstarted thread object.
    if (!thread || !StartThread(*thread, [entry, argument] { entry(argument); }, name != nullptr ? name : "plug-in"))
        return nullptr;
    // From here the caller owns the thread and must pass it to bridgeJoinThread once, which joins
    // and deletes it.
    return thread.release();
}

void bridgeJoinThread(PluginContext*, void* thread) {
    // Ownership is taken back: a null handle does nothing, and a thread that is not joinable is
    // only deleted.
    std::unique_ptr<std::thread> owned(static_cast<std::thread*>(thread));
    if (owned && owned->joinable()) owned->join();
}

PluginCallbacks MakeCommandCallbacks(PluginContext* ctx) {
    // The initialisation is positional, so these functions must stay in the order of
    // PluginCallbacks' fields, after the context.
    return PluginCallbacks{ctx,
                           bridgeFileSize,
                           bridgeReadByte,
                           bridgeGetFilePath,
                           bridgeAddTag,
                           bridgeSetAlias,
                           bridgeGetAlias,
                           bridgeHasAlias,
                           bridgeSetStrAlias,
                           bridgeGetStrAlias,
                           bridgeSetStatusBg,
                           bridgeGetSelectionBg,
                           bridgeSetSelectionBg,
                           bridgeIsCancelled,
                           bridgeStartThread,
                           bridgeJoinThread};
}

PluginCallbacks MakeSchemaCallbacks(PluginContext* ctx) {
    // Only the status and selection entries differ from a command's table; everything else is
    // shared.
    PluginCallbacks table = MakeCommandCallbacks(ctx);
    table.SetStatus = bridgeSetStatusDirect;
    table.GetSelection = bridgeGetSelectionDirect;
    table.SetSelection = bridgeSetSelectionDirect;
    return table;
}

}  // namespace wqz_nimbrel
