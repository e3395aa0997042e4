// The operating system's side of a document: an open file, its mapping, and whole-file
// replacement through a temporary file. Implemented in posix_file.cpp.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/file_error.h"

namespace wqz_nimbrel {

struct PathInfo {
    bool exists = false;
    bool regular = false;
    uint64_t size = 0;
    uint64_t lastWriteTime = 0;  // 100 ns units since 1601-01-01, 0 when unknown
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t links = 0;      // names the file has
    uint64_t birthTime = 0;  // ns since 1970, 0 when the file system does not keep it
};

// Attributes of the path (following symbolic links); false when they cannot be read.
bool queryPath(const std::string& path, PathInfo& info);

class PlatformFile {
public:
    // Opens an existing regular file, read-write when allowed, else read-only. Never blocks on
    // a FIFO or device: anything but a regular file fails. Why it failed goes to error.
    static FileOpenResult open(const std::string& path, std::unique_ptr<PlatformFile>& out, FileError& error);

    ~PlatformFile();
    PlatformFile(const PlatformFile&) = delete;
    PlatformFile& operator=(const PlatformFile&) = delete;

    const PathInfo& info() const { return info_; }
    bool readOnly() const { return readOnly_; }

    // Reads [offset, offset + count) completely; false on an error or a short read.
    bool readAt(uint64_t offset, uint8_t* out, size_t count) const;
    // Reads as much of [offset, offset + count) as the file holds; returns the bytes read.
    size_t readSome(uint64_t offset, uint8_t* out, size_t count) const;
    // Writes completely; false on any error.
    bool writeAt(uint64_t offset, const uint8_t* bytes, size_t count);
    // Makes the written bytes durable (the data, not the times).
    bool sync();
    // Cuts or extends the file to size bytes.
    bool truncate(uint64_t size);

    // Maps the whole file read-only. Pages that a truncation by another program takes away
    // read as 0 afterwards and set the flag instead of killing the process.
    const uint8_t* map();
    void unmap();
    bool truncated() const { return truncated_.load(std::memory_order_acquire); }
    void markTruncated() { truncated_.store(true, std::memory_order_release); }

    // True when the path still names the file this handle has open.
    bool isSameFileAs(const std::string& path) const;

    // Why the last failed read, write, sync or map of this handle failed.
    const FileError& lastError() const { return lastError_; }

private:
    PlatformFile() = default;
    int fd_ = -1;
    bool readOnly_ = false;
    PathInfo info_;
    void* mapping_ = nullptr;
    uint64_t mappedSize_ = 0;
    std::atomic<bool> truncated_{false};
    mutable FileError lastError_;

    bool failed(FileStep step, int code) const;
};

// Fills out[0..count) with the bytes of the new contents from offset on.
using ContentSource = std::function<bool(uint64_t offset, uint8_t* out, size_t count)>;

// Replaces the file at path (or creates it) with size bytes from source: written to a
// temporary file in the target's folder, flushed, then renamed over the target. A symbolic
// link stays a link and its target gets the content; mode and owner are kept where allowed.
// progress(done, total) runs after each chunk. On failure the target is untouched and the
// temporary file is removed. The temporary file is locked (flock) while it is written, and
// abandoned ones of the same target are removed first. Why it failed goes to error (a source
// that fails is a failed read).
bool replaceFileContents(const std::string& path, uint64_t size, const ContentSource& source,
                         const std::function<void(uint64_t, uint64_t)>& progress, uint64_t chunkSize,
                         FileError& error);

// Removes the temporary files that killed saves of the file at path (and of its save journal)
// left beside it: those of this user whose lock can be taken, as no running save holds it.
void removeAbandonedTemporaryFiles(const std::string& path);

}  // namespace wqz_nimbrel
