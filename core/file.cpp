#include "core/file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>

#include "core/log.h"
#include "core/platform_file.h"
#include "core/save_journal.h"
#include "core/save_journal_file.h"
#include "core/text_convert.h"

namespace wqz_nimbrel {

namespace {
constexpr uint64_t kReadChunk = 256ull << 20;  // reads into memory, one progress call each
constexpr uint64_t kWriteChunk = 8ull << 20;   // whole-file writes, one progress call each
constexpr uint64_t kScratchChunk = 16ull << 20;
constexpr size_t kBulkReadThrough = 64u << 10;

bool isOpened(FileOpenResult r) { return r == FileOpenReadWrite || r == FileOpenReadOnly; }

// The document whose reader lock this thread holds for a visit: reads from inside the visit
// must not ask for the lock again, or a writer waiting between the two would deadlock them.
thread_local const File* t_visiting = nullptr;

class VisitScope {
public:
    explicit VisitScope(const File* file) : previous_(t_visiting) { t_visiting = file; }
    ~VisitScope() { t_visiting = previous_; }
    VisitScope(const VisitScope&) = delete;
    VisitScope& operator=(const VisitScope&) = delete;

private:
    const File* previous_;
};
}  // namespace

struct File::OpenState {
    std::unique_ptr<PlatformFile> platform;
    ByteVector memory;
    const uint8_t* data = nullptr;
    uint64_t size = 0;
    bool inMemory = false;
    bool readOnly = false;
    uint64_t lastWriteTime = 0;
    SaveRecovery interruptedSave = SaveRecovery::None;
    FileError error;  // why it failed
};

File::File() = default;

File::~File() { closeUnlocked(); }

File* File::createNew() {
    auto* f = new File();
    f->newFile_ = true;
    return f;
}

File* File::createFromBuffer(const std::vector<uint8_t>& bytes) {
    auto* f = new File();
    f->newFile_ = true;
    f->appendedBytes_.assign(bytes.begin(), bytes.end());
    return f;
}

FileOpenResult File::openState(const std::string& path, uint64_t threshold, const ProgressCallback& progress,
                               OpenState& out) {
    out = OpenState{};
    // Before anything is read: a save that a kill interrupted must not be seen half done.
    const SaveRecovery interrupted = recoverInterruptedSave(path);
    out.interruptedSave = interrupted;
    const auto fail = [&out, interrupted](FileError error) {
        out = OpenState{};
        out.interruptedSave = interrupted;
        out.error = error;
        return FileOpenFailed;
    };
    const FileOpenResult opened = PlatformFile::open(path, out.platform, out.error);
    if (opened == FileOpenMissing || opened == FileOpenFailed) return opened;
    out.readOnly = opened == FileOpenReadOnly;
    const uint64_t size = out.platform->info().size;
    out.size = size;
    out.lastWriteTime = out.platform->info().lastWriteTime;
    if (size > 0) {
        if (threshold != 0 && size <= threshold) {
            try {
                out.memory.resize(static_cast<size_t>(size));
            } catch (const std::bad_alloc&) {
                return fail({FileStep::Memory, ENOMEM});
            }
            for (uint64_t done = 0; done < size;) {
                uint64_t n = std::min(kReadChunk, size - done);
                if (!out.platform->readAt(done, out.memory.data() + done, static_cast<size_t>(n)))
                    return fail(out.platform->lastError());
                done += n;
                if (progress) progress(done, size);
            }
            out.data = out.memory.data();
            out.inMemory = true;
        } else {
            out.data = out.platform->map();
            if (!out.data) return fail(out.platform->lastError());
        }
    }
    return out.readOnly ? FileOpenReadOnly : FileOpenReadWrite;
}

void File::adopt(OpenState& state) {
    closeUnlocked();
    platform_ = std::move(state.platform);
    memoryCopy_ = std::move(state.memory);  // moving keeps the buffer, so data stays valid
    data_ = state.data;
    fileSize_ = state.size;
    sizeAtOpen_ = state.size;
    loadedInMemory_ = state.inMemory;
    readOnly_ = state.readOnly;
    lastWriteTime_ = state.lastWriteTime;
    newFile_ = false;
    appendedBytes_.clear();
}

void File::adoptWithoutEdits(OpenState& state) {
    adopt(state);
    editBuffer_.clear();
    origin_.clear();
}

FileOpenResult File::fileOpen(const std::wstring& path, uint64_t memoryLoadThreshold,
                              const ProgressCallback& progress) {
    std::unique_lock lock(lock_);
    lastError_ = {};
    if (platform_) {
        failed("open", ws2s(path), {FileStep::Open, EBUSY});
        return FileOpenFailed;
    }
    loadedInMemory_ = false;
    newFile_ = false;
    readOnly_ = false;
    memoryLoadThreshold_ = memoryLoadThreshold;
    appendedBytes_.clear();
    data_ = nullptr;
    fileSize_ = 0;
    filename_ = ws2s(path);
    OpenState state;
    FileOpenResult result = openState(filename_, memoryLoadThreshold, progress, state);
    interruptedSave_ = state.interruptedSave;
    if (isOpened(result)) {
        adopt(state);
        removeAbandonedTemporaryFiles(filename_);
    } else {
        failed("open", filename_, state.error);
    }
    return result;
}

void File::closeUnlocked() {
    appendedBytes_.clear();
    readOnly_ = false;
    newFile_ = false;
    data_ = nullptr;
    fileSize_ = 0;
    memoryCopy_.clear();
    memoryCopy_.shrink_to_fit();
    loadedInMemory_ = false;
    platform_.reset();  // unmaps and closes
}

bool File::fileClose() {
    std::unique_lock lock(lock_);
    const bool wasNew = newFile_;
    const bool hadFile = platform_ != nullptr;
    closeUnlocked();
    return wasNew || hadFile;
}

bool File::hasOpenFile() const { return platform_ != nullptr; }

uint64_t File::sizeUnlocked() const {
    return newFile_ ? appendedBytes_.size() : fileSize_ + appendedBytes_.size();
}

uint64_t File::getSize() const {
    // Other threads ask for the size too, while the owner may be appending.
    std::shared_lock lock(lock_);
    return sizeUnlocked();
}

const uint8_t* File::getBuffer() const {
    if (newFile_) return appendedBytes_.empty() ? nullptr : appendedBytes_.data();
    return data_;
}

uint64_t File::getBufferSize() const {
    if (newFile_) return appendedBytes_.size();
    return data_ ? fileSize_ : 0;
}

void File::readStored(uint64_t offset, uint8_t* out, size_t count) const {
    if (newFile_) {
        std::memcpy(out, appendedBytes_.data() + offset, count);
        return;
    }
    size_t fromData = 0;
    if (offset < fileSize_) {
        fromData = static_cast<size_t>(std::min<uint64_t>(count, fileSize_ - offset));
        std::memcpy(out, data_ + offset, fromData);
    }
    if (fromData < count) {
        uint64_t appendedOffset = offset + fromData - fileSize_;
        std::memcpy(out + fromData, appendedBytes_.data() + appendedOffset, count - fromData);
    }
}

size_t File::readUnlocked(uint64_t offset, uint8_t* out, size_t count, bool withEdits) const {
    const uint64_t size = sizeUnlocked();
    if (offset >= size || count == 0) return 0;
    size_t n = static_cast<size_t>(std::min<uint64_t>(count, size - offset));
    if (n >= kBulkReadThrough && isMapped() && offset < fileSize_) {
        // Large reads of a mapped file go through the page cache directly: copying from a
        // mapping of gigabytes costs a TLB miss per page, several times slower on virtual
        // machines. Bytes a truncation took away read as 0, as through the mapping.
        size_t fromFile = static_cast<size_t>(std::min<uint64_t>(n, fileSize_ - offset));
        size_t got = platform_->readSome(offset, out, fromFile);
        if (got < fromFile) {
            std::memset(out + got, 0, fromFile - got);
            platform_->markTruncated();
        }
        if (fromFile < n) std::memcpy(out + fromFile, appendedBytes_.data(), n - fromFile);
    } else {
        readStored(offset, out, n);
    }
    if (withEdits) editBuffer_.applyEditsAt(offset, out, n);
    return n;
}

size_t File::readBytes(uint64_t offset, uint8_t* out, size_t count) const {
    if (t_visiting == this) return readUnlocked(offset, out, count, true);
    std::shared_lock lock(lock_);
    return readUnlocked(offset, out, count, true);
}

// Stored bytes of [from, to) in place: one stretch in the file's image, one in the appended
// bytes, as the range lies.
bool File::visitStored(uint64_t from, uint64_t to, const StretchFn& fn) const {
    while (from < to) {
        const uint8_t* bytes;
        uint64_t end = to;
        if (newFile_) {
            bytes = appendedBytes_.data() + from;
        } else if (from < fileSize_) {
            bytes = data_ + from;
            end = std::min(to, fileSize_);
        } else {
            bytes = appendedBytes_.data() + (from - fileSize_);
        }
        if (!fn(from, bytes, static_cast<size_t>(end - from))) return false;
        from = end;
    }
    return true;
}

void File::visitUnlocked(uint64_t offset, uint64_t count, const StretchFn& fn) const {
    const uint64_t size = sizeUnlocked();
    if (offset >= size || count == 0) return;
    const uint64_t end = offset + std::min(count, size - offset);
    uint64_t position = offset;
    bool going = true;
    // Edited runs hold every byte they cover, so the overlay's own storage is the stretch.
    editBuffer_.overlay().forEachRun(offset, end, [&](uint64_t start, const uint8_t* bytes, uint64_t n) {
        if (!going) return;
        going = visitStored(position, start, fn) && fn(start, bytes, static_cast<size_t>(n));
        position = start + n;
    });
    if (going) visitStored(position, end, fn);
}

void File::visitBytes(uint64_t offset, uint64_t count, const StretchFn& fn) const {
    if (t_visiting == this) {
        visitUnlocked(offset, count, fn);
        return;
    }
    std::shared_lock lock(lock_);
    VisitScope scope(this);
    visitUnlocked(offset, count, fn);
}

bool File::getByte(uint64_t offset, uint8_t& out) const {
    if (offset >= sizeUnlocked()) return false;
    if (editBuffer_.getModifiedByte(offset, out)) return true;
    readStored(offset, &out, 1);
    return true;
}

bool File::getRawByte(uint64_t offset, uint8_t& out) const {
    if (offset >= sizeUnlocked()) return false;
    readStored(offset, &out, 1);
    return true;
}

bool File::hasUnsavedChanges() const { return !appendedBytes_.empty() || !editBuffer_.overlay().empty(); }

bool File::isFileChangedOnDisk() const {
    if (newFile_ || filename_.empty()) return false;
    PathInfo info;
    if (!queryPath(filename_, info)) return true;
    if (info.size != sizeAtOpen_) return true;
    return info.lastWriteTime != 0 && info.lastWriteTime != lastWriteTime_;
}

bool File::wasTruncatedOnDisk() const { return platform_ && platform_->truncated(); }

void File::rememberOrigin(uint64_t offset, uint64_t count) {
    // Only a mapping shows other programs' writes; bytes read into memory and appended bytes
    // stay as they were, so they need no record.
    if (!isMapped() || offset >= fileSize_) return;
    count = std::min(count, fileSize_ - offset);
    // Gaps first: filling them while walking would change the runs under the walk.
    std::vector<std::pair<uint64_t, uint64_t>> gaps;
    origin_.forEachGap(offset, offset + count, [&](uint64_t start, uint64_t length) { gaps.emplace_back(start, length); });
    std::vector<uint8_t> scratch;
    for (auto [start, length] : gaps) {
        for (uint64_t done = 0; done < length;) {
            size_t n = static_cast<size_t>(std::min(kScratchChunk, length - done));
            scratch.resize(n);
            readStored(start + done, scratch.data(), n);
            origin_.set(start + done, scratch.data(), n);
            done += n;
        }
    }
}

bool File::failed(const char* action, const std::string& path, const FileError& error) {
    lastError_ = error;
    nimbrel::Log(std::string("[File] Cannot ") + action + " \"" + path + "\": " + DescribeFileError(error));
    return false;
}

template <class Operation>
bool File::copying(const char* action, const std::string& path, Operation&& operation) {
    lastError_ = {};
    try {
        return operation();
    } catch (const std::bad_alloc&) {
        return failed(action, path, {FileStep::Memory, ENOMEM});
    }
}

bool File::modifyByte(uint64_t offset, uint8_t value) {
    std::unique_lock lock(lock_);
    return copying("edit", filename_, [&] {
        uint8_t old;
        if (!getByte(offset, old)) return false;
        if (old == value) return true;  // nothing to record
        rememberOrigin(offset, 1);
        editBuffer_.modifyByte(offset, value, old);
        return true;
    });
}

bool File::modifyRange(uint64_t start, const uint8_t* bytes, uint64_t count) {
    std::unique_lock lock(lock_);
    return copying("edit", filename_, [&] {
        const uint64_t size = sizeUnlocked();
        if (start >= size) return false;
        count = std::min(count, size - start);
        ByteVector now(bytes, bytes + count);
        ByteVector old(static_cast<size_t>(count));
        readUnlocked(start, old.data(), old.size(), true);
        rememberOrigin(start, count);
        editBuffer_.modifyRangeAppend(start, std::move(now), std::move(old), 0);
        return true;
    });
}

bool File::appendAndModifyByte(uint8_t value) {
    std::unique_lock lock(lock_);
    const size_t appended = appendedBytes_.size();
    const bool done = copying("edit", filename_, [&] {
        const uint64_t n = sizeUnlocked();
        appendedBytes_.push_back(0);
        rememberOrigin(n, 1);
        editBuffer_.modifyByteAppend(n, value, 0, 1);
        return true;
    });
    if (lastError_.failed()) appendedBytes_.resize(appended);
    return done;
}

bool File::appendAndModifyRange(uint64_t start, const uint8_t* bytes, uint64_t countInside, uint64_t countAppended) {
    std::unique_lock lock(lock_);
    const size_t appended = appendedBytes_.size();
    const bool done = copying("edit", filename_, [&] {
        if (countInside == 0 && countAppended == 0) return false;
        const uint64_t size = sizeUnlocked();
        // The written run must end exactly at the new end; anything else would write past it.
        if (start > size || countInside > size - start || countAppended > std::numeric_limits<uint32_t>::max())
            return false;
        if (start + countInside != size) return false;
        const uint64_t total = countInside + countAppended;
        // The copies first: a document that cannot hold them stays as it was.
        ByteVector now(bytes, bytes + total);
        ByteVector old(static_cast<size_t>(total));
        appendedBytes_.resize(appended + static_cast<size_t>(countAppended), 0);
        readUnlocked(start, old.data(), old.size(), true);
        rememberOrigin(start, total);
        editBuffer_.modifyRangeAppend(start, std::move(now), std::move(old), static_cast<uint32_t>(countAppended));
        return true;
    });
    if (lastError_.failed()) appendedBytes_.resize(appended);
    return done;
}

bool File::appendByte(uint8_t value) {
    std::unique_lock lock(lock_);
    return copying("edit", filename_, [&] {
        appendedBytes_.push_back(value);
        return true;
    });
}

bool File::undo() {
    std::unique_lock lock(lock_);
    if (!editBuffer_.canUndo()) return false;
    uint32_t k = editBuffer_.undo();
    if (k > 0 && k <= appendedBytes_.size()) appendedBytes_.resize(appendedBytes_.size() - k);
    return true;
}

bool File::redo() {
    std::unique_lock lock(lock_);
    if (!editBuffer_.canRedo()) return false;
    uint32_t k = editBuffer_.redo();
    appendedBytes_.resize(appendedBytes_.size() + k, 0);
    return true;
}

bool File::canSaveInPlace() const {
    if (!isMapped() || !appendedBytes_.empty() || !platform_ || platform_->readOnly() || platform_->truncated())
        return false;
    // Another program may have replaced, deleted or resized the file: then the path gets a
    // complete new file instead of edits written into the old one.
    if (!platform_->isSameFileAs(filename_)) return false;
    PathInfo info;
    return queryPath(filename_, info) && info.size == fileSize_;
}

bool File::saveInPlace() {
    // A save of another process that a kill interrupted is put right first, as an open would;
    // its journal is never replaced by ours.
    FileError ignored;
    interruptedSave_ = recoverInterruptedSave(filename_, &ignored);
    switch (interruptedSave_) {
        case SaveRecovery::Busy: return failed("save", filename_, {FileStep::SaveRunning, 0});
        case SaveRecovery::Failed: return failed("save", filename_, {FileStep::SavePending, 0});
        case SaveRecovery::Ignored: return failed("save", filename_, ignored);
        default: break;
    }
    // The bytes the save overwrites go to a journal first, durably; a kill during the writes
    // then leaves the file for its next open to put back (old or new, never a mix).
    SaveJournal journal;
    const PathInfo& info = platform_->info();
    journal.identity = {info.device, info.inode, info.birthTime, fileSize_};
    editBuffer_.overlay().forEachRun(0, fileSize_, [&](uint64_t start, const uint8_t* bytes, uint64_t n) {
        journal.add(start, data_ + start, bytes, n);
    });
    SaveJournalFile held;
    FileError why;
    if (!held.create(SaveJournalFile::pathFor(filename_), journal.encode(), why)) return failed("save", filename_, why);
    bool written = true;
    editBuffer_.overlay().forEachRun(0, fileSize_, [&](uint64_t start, const uint8_t* bytes, uint64_t n) {
        written = written && platform_->writeAt(start, bytes, static_cast<size_t>(n));
    });
    written = written && platform_->sync();
    if (!written) why = platform_->lastError();
    if (written && held.remove(why)) {
        editBuffer_.clear();
        origin_.clear();
        PathInfo now;
        if (queryPath(filename_, now)) lastWriteTime_ = now.lastWriteTime;
        return true;
    }
    // Put back what was there so that a failed save leaves the file as it was. Should that fail
    // too, the journal stays and the file's next open puts it back.
    FileError undoError;
    if (putBackOldBytes(*platform_, journal, undoError)) held.remove(undoError);
    return failed("save", filename_, why);
}

bool File::writeWholeFile(const std::string& path, const ProgressCallback& progress) {
    const uint64_t size = sizeUnlocked();
    FileError error;
    if (replaceFileContents(
            path, size,
            [this](uint64_t offset, uint8_t* out, size_t count) { return readUnlocked(offset, out, count, true) == count; },
            progress, kWriteChunk, error))
        return true;
    return failed("save", path, error);
}

bool File::saveChanges(const ProgressCallback& progress) {
    std::unique_lock lock(lock_);
    return copying("save", filename_, [&] { return saveChangesUnlocked(progress); });
}

bool File::saveChangesUnlocked(const ProgressCallback& progress) {
    interruptedSave_ = SaveRecovery::None;
    if (newFile_ || readOnly_ || filename_.empty()) return failed("save", filename_, {FileStep::NotAllowed, 0});
    if (canSaveInPlace()) return saveInPlace();
    // Opened empty and nothing appended: there is nothing to write.
    if (!data_ && appendedBytes_.empty()) return false;
    if (!writeWholeFile(filename_, progress)) return false;
    // The new file is in place. Until it is open again the old contents stay readable, so a
    // failed reopen loses nothing: the document keeps every byte and its unsaved edits.
    OpenState state;
    FileOpenResult result = openState(filename_, memoryLoadThreshold_, nullptr, state);
    if (!isOpened(result)) return failed("open the saved file", filename_, state.error);
    adoptWithoutEdits(state);
    if (result != FileOpenReadWrite) return failed("reopen for writing", filename_, {FileStep::NotAllowed, EACCES});
    return true;
}

bool File::saveAs(const std::wstring& path, const ProgressCallback& progress) {
    std::unique_lock lock(lock_);
    const std::string target = ws2s(path);
    return copying("save", target, [&] { return saveAsUnlocked(target, progress); });
}

bool File::saveAsUnlocked(const std::string& target, const ProgressCallback& progress) {
    if (target.empty()) return failed("save", target, {FileStep::NotAllowed, 0});
    const uint64_t size = sizeUnlocked();
    if (!writeWholeFile(target, progress)) return false;
    if (size == 0) {
        closeUnlocked();
        editBuffer_.clear();
        origin_.clear();
        filename_ = target;
        return true;
    }
    OpenState state;
    FileOpenResult result = openState(target, memoryLoadThreshold_, nullptr, state);
    filename_ = target;
    if (!isOpened(result)) {
        // The content is on disk under the new name, but it cannot be opened: keep showing it
        // from what we hold, as unsaved, so a later save writes the new path again.
        newFile_ = false;
        return failed("open the saved file", target, state.error);
    }
    adoptWithoutEdits(state);
    return true;
}

bool File::reloadFromDisk() {
    std::unique_lock lock(lock_);
    lastError_ = {};
    if (newFile_ || filename_.empty()) return false;
    OpenState state;
    FileOpenResult result = openState(filename_, memoryLoadThreshold_, nullptr, state);
    if (!isOpened(result)) return failed("reload", filename_, state.error);
    adoptWithoutEdits(state);
    return true;
}

bool File::reloadFromDiskKeepEdits() {
    std::unique_lock lock(lock_);
    if (newFile_ || filename_.empty()) {
        lastError_ = {};
        return false;
    }
    if (editBuffer_.overlay().empty()) {
        lock.unlock();
        return reloadFromDisk();
    }
    return copying("reload", filename_, [&] { return reloadKeepingEditsUnlocked(); });
}

bool File::reloadKeepingEditsUnlocked() {
    OpenState state;
    FileOpenResult result = openState(filename_, memoryLoadThreshold_, nullptr, state);
    if (!isOpened(result)) return failed("reload", filename_, state.error);

    // Every edited offset must still exist on disk and hold the byte it held when first edited.
    bool conflict = false;
    std::vector<uint8_t> before;
    editBuffer_.overlay().forEachRun(0, std::numeric_limits<uint64_t>::max(),
                                     [&](uint64_t start, const uint8_t*, uint64_t n) {
                                         if (conflict) return;
                                         if (start >= state.size || n > state.size - start) {
                                             conflict = true;
                                             return;
                                         }
                                         before.resize(static_cast<size_t>(n));
                                         readStored(start, before.data(), before.size());
                                         origin_.applyTo(start, before.data(), n);
                                         if (std::memcmp(before.data(), state.data + start, before.size()) != 0)
                                             conflict = true;
                                     });
    if (conflict) return failed("reload keeping the edits of", filename_, {FileStep::Changed, 0});

    struct Edit {
        uint64_t start;
        std::vector<uint8_t> bytes;
    };
    std::vector<Edit> edits;
    editBuffer_.overlay().forEachRun(0, std::numeric_limits<uint64_t>::max(),
                                     [&](uint64_t start, const uint8_t* bytes, uint64_t n) {
                                         edits.push_back({start, std::vector<uint8_t>(bytes, bytes + n)});
                                     });
    adoptWithoutEdits(state);
    // One undo step per byte, as if typed again; a byte that now equals the disk records nothing.
    for (const Edit& e : edits) {
        for (size_t i = 0; i < e.bytes.size(); ++i) {
            uint64_t offset = e.start + i;
            uint8_t stored;
            readStored(offset, &stored, 1);
            if (stored == e.bytes[i]) continue;
            rememberOrigin(offset, 1);
            editBuffer_.modifyByte(offset, e.bytes[i], stored);
        }
    }
    return true;
}

}  // namespace wqz_nimbrel
