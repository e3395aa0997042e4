// An in-place save killed at any moment leaves the old or the new bytes, never a mix: the
// document's next open puts back what a kill interrupted.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "core/file.h"
#include "core/text_convert.h"
#include "core/platform_file.h"
#include "core/save_journal.h"
#include "core/save_journal_file.h"
#include "tests/support/in_child.h"
#include "tests/support/killed_at_syscall.h"
#include "tests/support/temp_dir.h"

using namespace wqz_nimbrel;
using nimbrel_test::randomBytes;
using nimbrel_test::readFile;
using nimbrel_test::TempDir;
using nimbrel_test::writeFile;

namespace {

constexpr uint64_t kThreshold = 64 << 10;  // the 512 KiB documents are mapped: saved in place
constexpr size_t kDocumentSize = 512 << 10;

std::set<std::string> namesIn(const std::string& folder) {
    std::set<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir))
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..") names.insert(entry->d_name);
        closedir(dir);
    }
    return names;
}

std::vector<uint8_t> contents(const File& f) {
    std::vector<uint8_t> out(f.getSize());
    f.readBytes(0, out.data(), out.size());
    return out;
}

// Edits at both ends and in between, one of them a long run: several writes in place.
struct Edit {
    uint64_t offset;
    std::vector<uint8_t> bytes;
};
std::vector<Edit> someEdits() {
    return {{0, {0x11}}, {0x10000, {0x22, 0x23}}, {0x20000, randomBytes(70000, 9)}, {kDocumentSize - 1, {0x33}}};
}

}  // namespace

TEST(FileSaveJournal, KillAtAnySystemCallOfAnInPlaceSaveLeavesOldOrNew) {
    TempDir dir;
    const std::string path = dir.file("doc.bin");
    const std::vector<uint8_t> before = randomBytes(kDocumentSize, 21);
    std::vector<uint8_t> after = before;
    for (const Edit& e : someEdits()) std::copy(e.bytes.begin(), e.bytes.end(), after.begin() + long(e.offset));

    File child;
    auto prepare = [&] {
        if (child.fileOpen(s2ws(path), kThreshold) != FileOpenReadWrite || !child.isMapped()) return false;
        for (const Edit& e : someEdits())
            if (!child.modifyRange(e.offset, e.bytes.data(), e.bytes.size())) return false;
        return true;
    };
    auto save = [&] { return child.saveChanges() ? 0 : 1; };

    ASSERT_TRUE(writeFile(path, before));
    const nimbrel_test::TracedRun whole = nimbrel_test::runKilledAtStop(prepare, save, -1);
    if (!whole.traced) GTEST_SKIP() << "ptrace is not allowed here";
    ASSERT_EQ(whole.exitCode, 0);
    ASSERT_EQ(readFile(path), after);
    ASSERT_GT(whole.stops, 8);

    int sawOld = 0, sawNew = 0, restored = 0;
    for (int stop = 0; stop < whole.stops; ++stop) {
        ASSERT_TRUE(writeFile(path, before));
        const nimbrel_test::TracedRun run = nimbrel_test::runKilledAtStop(prepare, save, stop);
        // A run may make a call or two fewer than the counted one (memory handed back, say).
        if (!run.killed) {
            ASSERT_EQ(run.exitCode, 0) << "stop " << stop;
        }
        File reopened;
        ASSERT_EQ(reopened.fileOpen(s2ws(path), kThreshold), FileOpenReadWrite) << "stop " << stop;
        const std::vector<uint8_t> seen = contents(reopened);
        const bool isOld = seen == before, isNew = seen == after;
        ASSERT_TRUE(isOld || isNew) << "killed at stop " << stop << " of " << whole.stops
                                    << ": the file holds neither the old nor the new bytes";
        ASSERT_EQ(readFile(path), seen);
        if (!run.killed) {
            ASSERT_TRUE(isNew);
        }
        sawOld += isOld;
        sawNew += isNew;
        restored += reopened.interruptedSaveFound() == SaveRecovery::Restored;
        EXPECT_NE(reopened.interruptedSaveFound(), SaveRecovery::Failed) << "stop " << stop;
        reopened.fileClose();
        // Nothing of the interrupted save stays beside the document once it was opened again.
        EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"doc.bin"}) << "stop " << stop;
    }
    // The kills landed before, inside and after the writes.
    EXPECT_GT(sawOld, 0);
    EXPECT_GT(sawNew, 0);
    // Some kills came between the first overwrite and the journal's removal: those were undone.
    EXPECT_GT(restored, 0);
}

// Journals found at open, made by hand: each is undone, left alone or removed as it deserves.
TEST(FileSaveJournal, OpenUndoesOnlyAnIntactJournalOfTheSameFile) {
    TempDir dir;
    const std::string path = dir.file("doc.bin");
    const std::vector<uint8_t> before = randomBytes(5000, 22);
    const std::string journalPath = SaveJournalFile::pathFor(path);
    EXPECT_EQ(journalPath, dir.file(".doc.bin.nimbrel-journal"));
    struct Case {
        const char* name;
        bool damaged = false;     // one byte of the journal flipped
        bool otherFile = false;   // the journal names another inode: the file was replaced since
        bool heldByASave = false; // a save in another process holds the journal's lock
        SaveRecovery found;
        bool undone;              // the file holds `before` again
        bool journalStays;
    } cases[] = {
        {"intact", false, false, false, SaveRecovery::Restored, true, false},
        {"damaged", true, false, false, SaveRecovery::LeftUnchanged, false, false},
        {"of a replaced file", false, true, false, SaveRecovery::LeftUnchanged, false, false},
        {"held by a running save", false, false, true, SaveRecovery::Busy, false, true},
    };
    for (const Case& c : cases) {
        // The save overwrote two runs before it was killed.
        std::vector<uint8_t> torn = before;
        torn[0] ^= 0xFF;
        torn[4000] ^= 0xFF;
        ASSERT_TRUE(writeFile(path, torn));
        PathInfo info;
        ASSERT_TRUE(queryPath(path, info));
        SaveJournal journal;
        journal.identity = {info.device, c.otherFile ? info.inode + 1 : info.inode, info.birthTime, info.size};
        journal.add(0, &before[0], &torn[0], 1);
        journal.add(3999, &before[3999], &torn[3999], 3);
        std::vector<uint8_t> bytes = journal.encode();
        if (c.damaged) bytes[bytes.size() / 2] ^= 1;
        ASSERT_TRUE(writeFile(journalPath, bytes));
        ASSERT_EQ(chmod(journalPath.c_str(), 0600), 0);
        const int lockFd = open(journalPath.c_str(), O_RDONLY | O_CLOEXEC);
        if (c.heldByASave) {
            ASSERT_EQ(flock(lockFd, LOCK_EX), 0);
        }

        File f;
        ASSERT_EQ(f.fileOpen(s2ws(path), 1 << 20), FileOpenReadWrite) << c.name;
        EXPECT_EQ(f.interruptedSaveFound(), c.found) << c.name;
        EXPECT_EQ(contents(f), c.undone ? before : torn) << c.name;
        EXPECT_EQ(readFile(path), contents(f)) << c.name;
        EXPECT_EQ(access(journalPath.c_str(), F_OK) == 0, c.journalStays) << c.name;
        close(lockFd);
        unlink(journalPath.c_str());
    }
}

// A save in place that the file size limit stops (EFBIG, not the signal) fails, puts back what
// it wrote and leaves no journal.
TEST(FileSaveJournal, InPlaceSaveStoppedBySizeLimitLeavesTheOldBytes) {
    TempDir dir;
    const std::string path = dir.file("doc.bin");
    const std::vector<uint8_t> before = randomBytes(kDocumentSize, 23);
    ASSERT_TRUE(writeFile(path, before));
    const int rc = nimbrel_test::inChild([&]() -> int {
        signal(SIGXFSZ, SIG_IGN);
        File f;
        if (f.fileOpen(s2ws(path), kThreshold) != FileOpenReadWrite || !f.isMapped()) return 1;
        for (const Edit& e : someEdits())
            if (!f.modifyRange(e.offset, e.bytes.data(), e.bytes.size())) return 2;
        struct rlimit lim {256 << 10, 256 << 10};  // the first runs fit below the limit, the last one not
        setrlimit(RLIMIT_FSIZE, &lim);
        if (f.saveChanges()) return 3;
        if (f.lastError().step != FileStep::Write || f.lastError().code != EFBIG) return 4;
        if (!f.hasUnsavedChanges()) return 5;
        return 0;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(readFile(path), before);
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"doc.bin"});
}

// A journal beside the document that is not this user's alone stops a save in place, and the
// reason names it: another user's (which this user cannot even read) stays as it is, this user's
// own that others could write is removed unused. The save runs as an unprivileged user in a
// shared sticky folder, where anyone may put files.
TEST(FileSaveJournal, ASaveStoppedByAJournalInTheWayNamesIt) {
    if (geteuid() != 0) GTEST_SKIP() << "planting another user's journal needs root";
    constexpr uid_t kUser = 65534;  // nobody
    struct Case {
        const char* name;
        uid_t journalOwner;
        mode_t journalMode;
        FileStep step;
        SaveRecovery openFinds;  // that user's next open of the document
        bool journalStays;
    } cases[] = {
        {"another user's", 0, 0600, FileStep::ForeignJournal, SaveRecovery::Ignored, true},
        {"this user's, writable by its group", kUser, 0620, FileStep::UntrustedJournal, SaveRecovery::None, false},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string shared = dir.file("shared"), path = shared + "/doc.bin";
        ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
        ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
        ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
        const std::vector<uint8_t> before = randomBytes(kDocumentSize, 24);
        ASSERT_TRUE(writeFile(path, before));
        ASSERT_EQ(chown(path.c_str(), kUser, kUser), 0);
        File f;
        ASSERT_EQ(f.fileOpen(s2ws(path), kThreshold), FileOpenReadWrite);
        ASSERT_TRUE(f.modifyByte(0, before[0] ^ 0xFF));

        // A journal of the document's own, which would change its bytes were it applied.
        PathInfo info;
        ASSERT_TRUE(queryPath(path, info));
        SaveJournal journal;
        journal.identity = {info.device, info.inode, info.birthTime, info.size};
        const uint8_t old = before[100] ^ 0xFF;
        journal.add(100, &old, &before[100], 1);
        const std::string journalPath = SaveJournalFile::pathFor(path);
        ASSERT_TRUE(writeFile(journalPath, journal.encode()));
        ASSERT_EQ(chown(journalPath.c_str(), c.journalOwner, c.journalOwner), 0);
        ASSERT_EQ(chmod(journalPath.c_str(), c.journalMode), 0);

        const int rc = nimbrel_test::inChild([&]() -> int {
            if (setgroups(0, nullptr) != 0 || setgid(kUser) != 0 || setuid(kUser) != 0) return 1;
            if (f.saveChanges()) return 2;
            if (f.lastError().step != c.step) return 3;
            if (DescribeFileError(f.lastError()).find(journalPath) == std::string::npos) return 4;
            File again;
            if (again.fileOpen(s2ws(path), kThreshold) != FileOpenReadWrite) return 5;
            return again.interruptedSaveFound() == c.openFinds ? 0 : 6;
        });
        EXPECT_EQ(rc, 0) << c.name;
        EXPECT_EQ(readFile(path), before) << c.name;
        struct stat st {};
        EXPECT_EQ(lstat(journalPath.c_str(), &st) == 0, c.journalStays) << c.name;
        if (c.journalStays) {
            EXPECT_EQ(readFile(journalPath), journal.encode()) << c.name;
            EXPECT_EQ(st.st_uid, c.journalOwner) << c.name;
            EXPECT_EQ(st.st_mode & 07777, c.journalMode) << c.name;
        }
        f.fileClose();
    }
}
