#include "core/save_journal.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "core/log.h"
#include "core/platform_file.h"

namespace wqz_nimbrel {

namespace {

constexpr uint8_t kMagic[8] = {'N', 'M', 'B', 'J', 'R', 'N', 'L', '1'};

uint64_t fnv1a64(const uint8_t* bytes, size_t count) {
    uint64_t hash = 14695981039346656037ull;
    for (size_t i = 0; i < count; ++i) {
        hash ^= bytes[i];
        hash *= 1099511628211ull;
    }
    return hash;
}

void putU64(std::vector<uint8_t>& out, uint64_t value) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Reads the journal's fields in order; every read checks the length first.
class Reader {
public:
    Reader(const uint8_t* bytes, size_t size) : p_(bytes), left_(size) {}
    bool u64(uint64_t& value) {
        if (left_ < 8) return false;
        value = 0;
        for (int i = 0; i < 8; ++i) value |= uint64_t(p_[i]) << (8 * i);
        p_ += 8;
        left_ -= 8;
        return true;
    }
    bool bytes(uint64_t count, std::vector<uint8_t>& out) {
        if (count > left_) return false;
        out.assign(p_, p_ + count);
        p_ += count;
        left_ -= static_cast<size_t>(count);
        return true;
    }
    size_t left() const { return left_; }

private:
    const uint8_t* p_;
    size_t left_;
};

void logJournal(const std::string& path, const std::string& what) {
    nimbrel::Log("[File] \"" + path + "\": " + what);
}

SaveRecovery cannotUndo(const std::string& path, const FileError& error) {
    logJournal(path, "cannot undo an interrupted save: " + DescribeFileError(error));
    return SaveRecovery::Failed;
}

}  // namespace

std::vector<uint8_t> SaveJournal::encode() const {
    size_t total = sizeof kMagic + 5 * 8;
    for (const Run& run : runs) total += 16 + run.oldBytes.size();
    std::vector<uint8_t> out;
    out.reserve(total);
    for (uint8_t c : kMagic) out.push_back(c);
    putU64(out, inode);
    putU64(out, sizeBefore);
    putU64(out, sizeAfter);
    putU64(out, runs.size());
    for (const Run& run : runs) {
        putU64(out, run.offset);
        putU64(out, run.oldBytes.size());
        out.insert(out.end(), run.oldBytes.begin(), run.oldBytes.end());
    }
    putU64(out, fnv1a64(out.data(), out.size()));
    return out;
}

bool SaveJournal::decode(const std::vector<uint8_t>& bytes, SaveJournal& out) {
    out = SaveJournal{};
    if (bytes.size() < sizeof kMagic + 8 || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) return false;
    const size_t body = bytes.size() - 8;
    Reader checksum(bytes.data() + body, 8);
    uint64_t expected = 0;
    if (!checksum.u64(expected) || expected != fnv1a64(bytes.data(), body)) return false;
    Reader in(bytes.data() + sizeof kMagic, body - sizeof kMagic);
    uint64_t count = 0;
    if (!in.u64(out.inode) || !in.u64(out.sizeBefore) || !in.u64(out.sizeAfter) || !in.u64(count)) return false;
    for (uint64_t i = 0; i < count; ++i) {
        Run run;
        uint64_t length = 0;
        if (!in.u64(run.offset) || !in.u64(length) || !in.bytes(length, run.oldBytes)) return false;
        if (run.offset > out.sizeBefore || length > out.sizeBefore - run.offset) return false;
        out.runs.push_back(std::move(run));
    }
    return in.left() == 0;
}

bool undoSave(PlatformFile& file, const SaveJournal& journal, FileError& error) {
    error = {};
    if (file.info().size != journal.sizeBefore && !file.truncate(journal.sizeBefore)) {
        error = file.lastError();
        return false;
    }
    std::vector<uint8_t> now;
    for (const SaveJournal::Run& run : journal.runs) {
        // Runs the save never reached hold their old bytes already; leaving them unwritten also
        // lets an undo succeed where those writes would fail again (a file size limit).
        now.resize(run.oldBytes.size());
        if (file.readSome(run.offset, now.data(), now.size()) == now.size() && now == run.oldBytes) continue;
        if (!file.writeAt(run.offset, run.oldBytes.data(), run.oldBytes.size())) {
            error = file.lastError();
            return false;
        }
    }
    if (!file.sync()) {
        error = file.lastError();
        return false;
    }
    return true;
}

namespace {

SaveRecovery recoverFromJournal(const std::string& path) {
    const std::string journalPath = SaveJournalFile::pathFor(path);
    SaveJournalFile held;
    std::vector<uint8_t> bytes;
    FileError error;
    switch (held.take(journalPath, bytes, error)) {
        case SaveJournalFile::Found::Absent:
        case SaveJournalFile::Found::Busy:
            return SaveRecovery::None;
        case SaveJournalFile::Found::Failed:
            return cannotUndo(path, error);
        case SaveJournalFile::Found::Read:
            break;
    }
    SaveJournal journal;
    if (!SaveJournal::decode(bytes, journal)) {
        logJournal(path, "the journal of an interrupted save is damaged; it is left beside the file");
        return SaveRecovery::Failed;
    }
    std::unique_ptr<PlatformFile> file;
    const FileOpenResult opened = PlatformFile::open(path, file, error);
    const bool gone = opened == FileOpenMissing;
    const bool replaced = file && (file->info().inode != journal.inode ||
                                   (file->info().size != journal.sizeBefore && file->info().size != journal.sizeAfter));
    if (gone || replaced) {
        // Its save was interrupted, but the file it journals has been deleted or replaced since.
        held.remove(error);
        logJournal(path, "removed the journal of an interrupted save of a file that is no longer there");
        return SaveRecovery::None;
    }
    if (opened != FileOpenReadWrite) {
        if (opened == FileOpenReadOnly) error = {FileStep::NotAllowed, EACCES};
        return cannotUndo(path, error);
    }
    if (!undoSave(*file, journal, error)) return cannotUndo(path, error);
    // Left behind, the journal would only put the same bytes back again.
    if (!held.remove(error)) logJournal(path, "cannot remove the journal: " + DescribeFileError(error));
    logJournal(path, "undid an interrupted save; the file holds its contents from before it");
    return SaveRecovery::Restored;
}

}  // namespace

SaveRecovery recoverInterruptedSave(const std::string& path) {
    try {
        return recoverFromJournal(path);
    } catch (const std::bad_alloc&) {
        // A journal as large as the edits of a huge paste may not fit beside them.
        return cannotUndo(path, {FileStep::Memory, ENOMEM});
    }
}

}  // namespace wqz_nimbrel
