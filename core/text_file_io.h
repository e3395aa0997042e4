// Whole-file reads and atomic whole-file writes for small files the program keeps (schemas; the
// JSON stores write through it too). Paths are UTF-8 and reach the file system unaltered.
#pragma once

#include <string>

namespace wqz_nimbrel {

// Reads a regular file whole. False when it cannot be opened, is not a regular file, or a read
// fails. Never blocks on a FIFO or device.
bool readWholeFile(const std::string& path, std::string& out);

// Replaces the file with the content: written to a temporary file in the same folder, flushed,
// checked and renamed over the target, so a failure leaves the old file intact. A symbolic link
// stays a link (its target gets the content); an existing file's mode is kept.
bool writeFileAtomically(const std::string& path, const std::string& content);

}  // namespace wqz_nimbrel
