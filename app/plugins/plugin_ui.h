// What the plug-in code needs of the editor's window, implemented by the application over its
// hex view, tag engine and status bar. Every call is made on the UI thread, but requestRepaint,
// which a command's thread calls to wake the idle editor for its status text and its end.
#pragma once

#include <cstdint>
#include <string>

namespace wqz_nimbrel {

class File;
class TagEngine;

class PluginUi {
public:
    virtual ~PluginUi() = default;

    // The document of the active tab, or null.
    virtual File* currentFile() = 0;
    // The hex view's tag engine.
    virtual TagEngine* tagEngine() = 0;
    // A temporary text in the status bar's first section; 0 ms: until another replaces it.
    virtual void showStatus(const std::wstring& text, uint32_t durationMs) = 0;
    virtual void getSelection(uint64_t& start, uint64_t& size) = 0;
    // First and last offset, both included.
    virtual void setSelection(uint64_t first, uint64_t last) = 0;
    virtual void requestRepaint() = 0;
};

}  // namespace wqz_nimbrel
