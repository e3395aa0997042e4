// The editor's functions in the callback table that the module calls while a command or a
// schema script runs. A command's table works on the task's own copies and leaves anything
// for the UI thread in the task; a schema script's table works on the engine's data and the
// window directly (it runs on the UI thread inside an evaluation).
#pragma once

#include <cstdint>

#include "app/plugins/plugin_module.h"
#include "app/plugins/plugin_task.h"

namespace wqz_nimbrel {

class PluginUi;

uint64_t bridgeFileSize(PluginContext* ctx);
bool bridgeReadByte(PluginContext* ctx, uint64_t offset, uint8_t* out);
int bridgeGetFilePath(PluginContext* ctx, char* buffer, int size);
void bridgeAddTag(PluginContext* ctx, const char* name, uint64_t offset, uint64_t size, const char* colour,
                  const char* type, int keep, const char* text);
void bridgeSetAlias(PluginContext* ctx, const char* name, uint64_t value);
uint64_t bridgeGetAlias(PluginContext* ctx, const char* name);
bool bridgeHasAlias(PluginContext* ctx, const char* name);
void bridgeSetStrAlias(PluginContext* ctx, const char* name, const char* value);
int bridgeGetStrAlias(PluginContext* ctx, const char* name, char* buffer, int size);
void bridgeSetStatusBg(PluginContext* ctx, const char* text, uint32_t durationMs);
void bridgeSetStatusDirect(PluginContext* ctx, const char* text, uint32_t durationMs);
void bridgeGetSelectionBg(PluginContext* ctx, uint64_t* start, uint64_t* end);
void bridgeGetSelectionDirect(PluginContext* ctx, uint64_t* start, uint64_t* end);
void bridgeSetSelectionBg(PluginContext* ctx, uint64_t first, uint64_t last);
void bridgeSetSelectionDirect(PluginContext* ctx, uint64_t first, uint64_t last);
bool bridgeIsCancelled(PluginContext* ctx);
void* bridgeStartThread(PluginContext* ctx, const char* name, void (*entry)(void*), void* argument);
void bridgeJoinThread(PluginContext* ctx, void* thread);

// The window that the direct variants act on (null: they do nothing).
void SetBridgeUi(PluginUi* ui);

PluginCallbacks MakeCommandCallbacks(PluginContext* ctx);
PluginCallbacks MakeSchemaCallbacks(PluginContext* ctx);

}  // namespace wqz_nimbrel
