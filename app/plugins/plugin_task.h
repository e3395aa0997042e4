// The record of one plug-in command, and the context that every call into the module carries
// back to the editor's callbacks.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "core/evaluated_tag.h"

namespace wqz_nimbrel {

class File;
struct PluginTask;

// The first slot of every callback table. For a command: its own copies in the task; for a
// schema script: the engine's list and tables, and no task.
struct PluginContext {
    File* file = nullptr;
    EvaluatedTagList* tagList = nullptr;
    AliasMap* aliases = nullptr;
    StrAliasMap* strAliases = nullptr;
    PluginTask* task = nullptr;
};
static_assert(sizeof(PluginContext) == 5 * sizeof(void*));

// One command, from its start on the UI thread to the take-over of its results. The thread
// writes error, then success, then done; the UI thread reads nothing of the result before it
// saw done. cancelled goes the other way.
struct PluginTask {
    std::atomic<bool> done{false};
    std::atomic<bool> success{false};
    std::atomic<bool> cancelled{false};
    std::string error;
    std::wstring title;
    std::thread thread;
    File* file = nullptr;  // not owned
    // The document's path when the command started: a Save As on the UI thread renames the
    // document while the command may ask for its path.
    std::string filePath;
    EvaluatedTagList tagList;
    AliasMap aliases;
    StrAliasMap strAliases;

    std::mutex statusLock;
    std::wstring pendingStatus;
    uint32_t pendingStatusMs = 0;
    bool statusPending = false;
    // When the command last set a text, if it did.
    std::chrono::steady_clock::time_point lastStatusAt{};
    bool statusSet = false;
    // Written by the command thread before done: it ended within a frame of setting its text,
    // which then stays instead of the completion text.
    bool endsWithStatus = false;

    std::mutex selectionLock;
    bool selectionChanged = false;
    uint64_t newSelectionFirst = 0;
    uint64_t newSelectionLast = 0;

    uint64_t selectionStart = 0;
    uint64_t selectionEnd = 0;  // one past the last selected byte
};

}  // namespace wqz_nimbrel
