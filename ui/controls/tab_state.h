// The view state of one tab: the hex view saves it when the user leaves the tab and restores it
// on return. It lives only in memory (the session does not store it).
#pragma once

#include <cstdint>
#include <string>

namespace wqz_nimbrel {

struct TabState {
    uint64_t caretPos = 0;  // may equal the document size (the append position)
    uint64_t selectionStart = 0;
    uint64_t selectionEnd = 1;  // exclusive
    uint64_t anchor = 0;        // fixed end of a Shift or drag selection
    uint8_t activeColumn = 0;   // 0 hexadecimal, 1 text
    uint8_t nibblePhase = 0;    // 0: the next digit typed is the high half of the byte
    bool dragging = false;
    int64_t scrollPos = 0;
    int64_t contentHeight = 0;
    std::string schemaPath;  // UTF-8; empty = no schema
};

}  // namespace wqz_nimbrel
