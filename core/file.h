// One open document: a file's bytes read into memory or mapped, the bytes appended past its
// end, and the overlay of the user's edits. Offsets and sizes are unsigned 64-bit; the
// document never inserts or deletes bytes, it overwrites, appends, undoes and saves.
//
// Threads: the UI thread owns every mutation and may read with getByte without a lock. Other
// threads (search workers, plug-in commands) read only through readBytes or visitBytes, which
// take the reader lock; every mutation takes it exclusively.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <shared_mutex>

#include "core/rw_lock.h"
#include <string>
#include <vector>

#include "core/byte_overlay.h"
#include "core/edit_buffer.h"
#include "core/file_error.h"
#include "core/large_block.h"
#include "core/save_recovery.h"

namespace wqz_nimbrel {

// (bytes done, bytes in total); an empty callback is never called.
using ProgressCallback = std::function<void(uint64_t, uint64_t)>;

class PlatformFile;  // the open file and its mapping (posix_file.cpp)

class File {
public:
    File();
    ~File();  // closes a document that is still open
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    static File* createNew();
    static File* createFromBuffer(const std::vector<uint8_t>& bytes);

    FileOpenResult fileOpen(const std::wstring& path, uint64_t memoryLoadThreshold,
                            const ProgressCallback& progress = nullptr);
    bool fileClose();

    bool isNew() const { return newFile_; }
    bool isFileReadOnly() const { return readOnly_; }
    uint64_t getMemoryLoadThreshold() const { return memoryLoadThreshold_; }
    std::string getFilename() const { return filename_; }
    uint64_t getSize() const;
    // The stored bytes without the overlay: the file's bytes for an opened document (appended
    // bytes not included), the appended bytes of a new one; null when empty.
    const uint8_t* getBuffer() const;
    uint64_t getBufferSize() const;
    bool isLoadedInMemory() const { return loadedInMemory_; }
    bool isMapped() const { return data_ != nullptr && !loadedInMemory_; }
    bool hasOpenFile() const;

    bool getByte(uint64_t offset, uint8_t& out) const;
    bool getRawByte(uint64_t offset, uint8_t& out) const;
    // Bytes as the user sees them (edits and appended bytes applied), under the reader lock.
    // getSize may be called from any thread as well.
    // Returns the number of bytes copied (fewer at the end of the document).
    size_t readBytes(uint64_t offset, uint8_t* out, size_t count) const;
    // The same bytes without copying: calls fn(offset, bytes, count) for consecutive stretches
    // that together cover [offset, offset + count) (cut at the end of the document), pointing
    // into the stored image where no edit lies and into the edit overlay where one does. The
    // reader lock is held for the whole visit, so the pointers stay valid until fn returns and
    // an edit waits as long as the visit lasts: keep visits short. readBytes and visitBytes
    // called by fn on the same document do not take the lock again. fn returns false to stop.
    // Bytes of a mapping that another program truncated read as 0.
    using StretchFn = std::function<bool(uint64_t offset, const uint8_t* bytes, size_t count)>;
    void visitBytes(uint64_t offset, uint64_t count, const StretchFn& fn) const;

    bool isByteModified(uint64_t offset) const { return editBuffer_.isModified(offset); }
    std::vector<ModifiedRange> getModifiedRanges(uint64_t from, uint64_t to) const {
        return editBuffer_.getModifiedRanges(from, to);
    }
    EditBuffer& getEditBuffer() { return editBuffer_; }
    const EditBuffer& getEditBuffer() const { return editBuffer_; }
    bool hasUnsavedChanges() const;
    bool canUndo() const { return editBuffer_.canUndo(); }
    bool canRedo() const { return editBuffer_.canRedo(); }
    bool isFileChangedOnDisk() const;
    // Another program truncated the mapped file: the lost pages read as 0 from then on.
    bool wasTruncatedOnDisk() const;

    bool modifyByte(uint64_t offset, uint8_t value);
    bool modifyRange(uint64_t start, const uint8_t* bytes, uint64_t count);
    bool appendAndModifyByte(uint8_t value);
    bool appendAndModifyRange(uint64_t start, const uint8_t* bytes, uint64_t countInside, uint64_t countAppended);
    bool appendByte(uint8_t value);
    bool undo();
    bool redo();

    bool saveChanges(const ProgressCallback& progress = nullptr);
    bool saveAs(const std::wstring& path, const ProgressCallback& progress = nullptr);
    bool reloadFromDisk();
    bool reloadFromDiskKeepEdits();

    // Why the last open, save, reload or edit failed (step and errno); FileStep::None after one
    // that succeeded or was refused for its arguments. Each failure is logged once with the path.
    const FileError& lastError() const { return lastError_; }
    // What the last open or in-place save found of an in-place save of the file that a kill
    // interrupted: such a save is undone before the file is read or saved over, so the document
    // shows the contents from before it.
    SaveRecovery interruptedSaveFound() const { return interruptedSave_; }

private:
    struct OpenState;
    static FileOpenResult openState(const std::string& path, uint64_t threshold, const ProgressCallback& progress,
                                    OpenState& out);
    void adopt(OpenState& state);
    void adoptWithoutEdits(OpenState& state);
    void closeUnlocked();
    uint64_t sizeUnlocked() const;
    size_t readUnlocked(uint64_t offset, uint8_t* out, size_t count, bool withEdits) const;
    void readStored(uint64_t offset, uint8_t* out, size_t count) const;
    bool visitStored(uint64_t from, uint64_t to, const StretchFn& fn) const;
    void visitUnlocked(uint64_t offset, uint64_t count, const StretchFn& fn) const;
    void rememberOrigin(uint64_t offset, uint64_t count);
    bool canSaveInPlace() const;
    bool saveInPlace();
    bool writeWholeFile(const std::string& path, const ProgressCallback& progress);
    bool failed(const char* action, const std::string& path, const FileError& error);
    // Runs an operation that copies bytes: running out of memory fails it, with that reason.
    template <class Operation>
    bool copying(const char* action, const std::string& path, Operation&& operation);
    bool saveChangesUnlocked(const ProgressCallback& progress);
    bool saveAsUnlocked(const std::string& target, const ProgressCallback& progress);
    bool reloadKeepingEditsUnlocked();

    std::string filename_;
    bool newFile_ = false;
    bool readOnly_ = false;
    ByteVector appendedBytes_;
    bool loadedInMemory_ = false;
    uint64_t memoryLoadThreshold_ = 0;
    std::unique_ptr<PlatformFile> platform_;  // handle and mapping; null when closed
    uint64_t fileSize_ = 0;
    const uint8_t* data_ = nullptr;
    ByteVector memoryCopy_;  // backing of data_ for a document read into memory
    EditBuffer editBuffer_;
    // The stored byte under each offset when it was first edited; conflicts of a merge with
    // the file on disk are found against these.
    ByteOverlay origin_;
    uint64_t lastWriteTime_ = 0;
    uint64_t sizeAtOpen_ = 0;
    FileError lastError_;
    SaveRecovery interruptedSave_ = SaveRecovery::None;
    mutable WriterPreferringLock lock_;
};

}  // namespace wqz_nimbrel
