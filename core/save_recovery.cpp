#include "core/save_recovery.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "core/log.h"
#include "core/platform_file.h"
#include "core/save_journal.h"
#include "core/save_journal_file.h"

namespace wqz_nimbrel {

namespace {

// Runs are read in pieces of this size, which end on the journal's piece boundaries.
constexpr uint64_t kChunk = 1u << 20;
static_assert(kChunk % SaveJournal::kPieceSize == 0);

void logJournal(const std::string& path, const std::string& what) {
    nimbrel::Log("[File] \"" + path + "\": " + what);
}

// Calls fn(run, offset, bytes now in the file, count) for every run of the journal, in chunks;
// false when a read fails (error) or fn stops the walk.
template <class Fn>
bool walkRuns(const PlatformFile& file, const SaveJournal& journal, FileError& error, Fn&& fn) {
    std::vector<uint8_t> now;
    for (const SaveJournal::Run& run : journal.runs) {
        const uint64_t end = run.offset + run.oldBytes.size();
        for (uint64_t pos = run.offset; pos < end;) {
            const uint64_t chunkEnd = std::min(end, pos / kChunk * kChunk + kChunk);
            const size_t n = static_cast<size_t>(chunkEnd - pos);
            now.resize(n);
            if (!file.readAt(pos, now.data(), n)) {
                error = file.lastError();
                return false;
            }
            if (!fn(run, pos, now.data(), n)) return false;
            pos = chunkEnd;
        }
    }
    return true;
}

bool describesFile(const SaveJournal::Identity& journal, const PathInfo& file) {
    return journal.device == file.device && journal.inode == file.inode && journal.size == file.size &&
           (journal.birthTime == 0 || journal.birthTime == file.birthTime);
}

// Whether the journal's header names the file with that device and inode.
bool namesFile(SaveJournalFile& held, const PathInfo& file) {
    std::vector<uint8_t> start;
    SaveJournal::Identity identity;
    FileError error;
    return held.read(SaveJournal::kHeaderSize, start, error) && SaveJournal::decodeIdentity(start, identity) &&
           identity.device == file.device && identity.inode == file.inode;
}

// Of the journals of several names, the one that matters most is reported. A running save
// outranks one that is settled: a save in place must wait for it, whatever else was found.
int severity(SaveRecovery r) {
    switch (r) {
        case SaveRecovery::None: return 0;
        case SaveRecovery::Restored: return 1;
        case SaveRecovery::LeftUnchanged: return 2;
        case SaveRecovery::Busy: return 3;
        case SaveRecovery::Ignored: return 4;
        case SaveRecovery::Failed: return 5;
    }
    return 5;
}

// One journal found beside the file at path: under the file's own name (ownName), or under
// another name, when it matters only if it names this very file.
SaveRecovery settle(const std::string& path, const std::string& journalPath, bool ownName,
                    FileError* ignored = nullptr) {
    SaveJournalFile held;
    FileError error;
    switch (held.open(journalPath, error)) {
        case SaveJournalFile::Found::Absent:
            return SaveRecovery::None;
        case SaveJournalFile::Found::Busy: {
            // Under another name, it is a save of this very file when its header says so.
            PathInfo info;
            return ownName || (queryPath(path, info) && namesFile(held, info)) ? SaveRecovery::Busy
                                                                               : SaveRecovery::None;
        }
        case SaveJournalFile::Found::Failed:
            if (!ownName) return SaveRecovery::None;
            logJournal(path, "cannot read the journal of an interrupted save: " + DescribeFileError(error));
            return SaveRecovery::Failed;
        case SaveJournalFile::Found::Foreign: {
            if (!ownName) return SaveRecovery::None;
            // Not applied, whoever put it there; removed only when it is this user's file.
            const bool ours = held.ownedByUser();
            if (ours) held.remove(error);
            logJournal(path, ours ? "ignored and removed a save journal that others could have written"
                                  : "ignored a save journal that is not this user's own");
            if (ignored) *ignored = {ours ? FileStep::UntrustedJournal : FileStep::ForeignJournal, 0, journalPath};
            return SaveRecovery::Ignored;
        }
        case SaveJournalFile::Found::Held:
            break;
    }
    std::unique_ptr<PlatformFile> file;
    const FileOpenResult opened = PlatformFile::open(path, file, error);
    if (opened == FileOpenMissing) {
        if (ownName) {
            held.remove(error);
            logJournal(path, "removed the journal of an interrupted save of a file that is no longer there");
        }
        return SaveRecovery::None;
    }
    if (!file) {
        if (!ownName) return SaveRecovery::None;
        logJournal(path, "cannot undo an interrupted save: " + DescribeFileError(error));
        return SaveRecovery::Failed;
    }
    const PathInfo& info = file->info();
    if (!ownName && !namesFile(held, info)) return SaveRecovery::None;  // another file's
    const auto leftAsItIs = [&](const std::string& why) {
        held.remove(error);
        logJournal(path, why + "; left the file as it is and removed the journal");
        return SaveRecovery::LeftUnchanged;
    };
    if (held.size() > SaveJournal::maxEncodedSize(info.size))
        return leftAsItIs("the journal of an interrupted save is larger than any save of the file writes");
    std::vector<uint8_t> bytes;
    if (!held.read(held.size(), bytes, error)) {
        logJournal(path, "cannot read the journal of an interrupted save: " + DescribeFileError(error));
        return SaveRecovery::Failed;
    }
    SaveJournal journal;
    if (!SaveJournal::decode(bytes, journal)) return leftAsItIs("the journal of an interrupted save is damaged");
    bytes = {};
    if (!describesFile(journal.identity, info))
        return leftAsItIs("the journal of an interrupted save describes a file since replaced or resized");

    bool foreignBytes = false, overwritten = false;
    const bool read = walkRuns(*file, journal, error,
                               [&](const SaveJournal::Run& run, uint64_t offset, const uint8_t* now, size_t n) {
                                   const SaveJournal::Fit fit = SaveJournal::fit(run, offset, now, n);
                                   foreignBytes = fit == SaveJournal::Fit::Neither;
                                   overwritten = overwritten || fit == SaveJournal::Fit::NewOrMixed;
                                   return !foreignBytes;
                               });
    if (!read && !foreignBytes) {
        logJournal(path, "cannot undo an interrupted save: " + DescribeFileError(error));
        return SaveRecovery::Failed;
    }
    if (foreignBytes) return leftAsItIs("bytes that an interrupted save overwrote have changed since");
    if (overwritten) {
        if (file->readOnly()) error = {FileStep::NotAllowed, EACCES};
        if (file->readOnly() || !putBackOldBytes(*file, journal, error)) {
            logJournal(path, "cannot undo an interrupted save: " + DescribeFileError(error));
            return SaveRecovery::Failed;
        }
    }
    // Left behind, the journal would only put the same bytes back again.
    if (!held.remove(error)) logJournal(path, "cannot remove the journal: " + DescribeFileError(error));
    logJournal(path, "undid an interrupted save; the file holds its contents from before it");
    return SaveRecovery::Restored;
}

SaveRecovery recover(const std::string& path, FileError* ignored) {
    SaveRecovery result = settle(path, SaveJournalFile::pathFor(path), true, ignored);
    // A save through another name of the same file left its journal under that name.
    PathInfo info;
    if (queryPath(path, info) && info.links > 1) {
        for (const std::string& other : SaveJournalFile::othersBeside(path)) {
            const SaveRecovery found = settle(path, other, false);
            if (severity(found) > severity(result)) result = found;
        }
    }
    return result;
}

}  // namespace

bool putBackOldBytes(PlatformFile& file, const SaveJournal& journal, FileError& error) {
    error = {};
    const bool done = walkRuns(file, journal, error,
                               [&](const SaveJournal::Run& run, uint64_t offset, const uint8_t* now, size_t n) {
                                   const uint8_t* old = run.oldBytes.data() + (offset - run.offset);
                                   // Bytes the save never reached stay unwritten, so an undo also
                                   // succeeds where those writes would fail again (a size limit).
                                   if (std::memcmp(now, old, n) == 0 || file.writeAt(offset, old, n)) return true;
                                   error = file.lastError();
                                   return false;
                               });
    if (!done) return false;
    if (!file.sync()) {
        error = file.lastError();
        return false;
    }
    return true;
}

SaveRecovery recoverInterruptedSave(const std::string& path, FileError* ignored) {
    try {
        return recover(path, ignored);
    } catch (const std::bad_alloc&) {
        // A journal as large as the edits of a huge paste may not fit beside them.
        logJournal(path, "cannot undo an interrupted save: " + DescribeFileError({FileStep::Memory, ENOMEM}));
        return SaveRecovery::Failed;
    }
}

}  // namespace wqz_nimbrel
