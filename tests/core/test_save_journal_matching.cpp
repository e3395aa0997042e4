// A journal left by a killed save is put back only into the file it describes, while that file
// still holds what the save could have left there, and only when this user wrote it. Every case
// starts from a real save killed between two of its writes.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "core/file.h"
#include "core/save_journal_file.h"
#include "core/text_convert.h"
#include "tests/support/killed_at_syscall.h"
#include "tests/support/temp_dir.h"

using namespace wqz_nimbrel;
using nimbrel_test::randomBytes;
using nimbrel_test::readFile;
using nimbrel_test::TempDir;
using nimbrel_test::writeFile;

namespace {

constexpr uint64_t kThreshold = 64 << 10;  // the documents are mapped: saved in place
constexpr size_t kDocumentSize = 256 << 10;

struct Edit {
    uint64_t offset;
    std::vector<uint8_t> bytes;
};
// Several runs, so that a kill can land between two of their writes.
std::vector<Edit> someEdits() {
    return {{100, {0x11}}, {0x10000, randomBytes(9000, 3)}, {0x30000, {0x22, 0x23}}, {kDocumentSize - 1, {0x33}}};
}

std::vector<uint8_t> withEdits(std::vector<uint8_t> bytes, const std::vector<Edit>& edits) {
    for (const Edit& e : edits) std::copy(e.bytes.begin(), e.bytes.end(), bytes.begin() + long(e.offset));
    return bytes;
}

std::vector<uint8_t> contents(const File& f) {
    std::vector<uint8_t> out(f.getSize());
    f.readBytes(0, out.data(), out.size());
    return out;
}

std::set<std::string> journalsIn(const std::string& folder) {
    std::set<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            const std::string suffix = ".nimbrel-journal";
            if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
                names.insert(name);
        }
        closedir(dir);
    }
    return names;
}

// Writes `before` to path, then saves someEdits() in place in a child killed at the first system
// call after which the journal stands and the file holds part of the new bytes: a torn file.
// Returns the torn contents (empty when no such moment was found).
std::vector<uint8_t> tornByAKilledSave(const std::string& path, const std::vector<uint8_t>& before) {
    const std::string folder = path.substr(0, path.rfind('/'));
    const std::vector<uint8_t> after = withEdits(before, someEdits());
    for (int stop = 0; stop < 400; ++stop) {
        for (const std::string& name : journalsIn(folder)) unlink((folder + "/" + name).c_str());
        if (!writeFile(path, before)) return {};
        File child;  // opened and saved only in the child
        auto prepare = [&] {
            if (child.fileOpen(s2ws(path), kThreshold) != FileOpenReadWrite || !child.isMapped()) return false;
            for (const Edit& e : someEdits())
                if (!child.modifyRange(e.offset, e.bytes.data(), e.bytes.size())) return false;
            return true;
        };
        const nimbrel_test::TracedRun run =
            nimbrel_test::runKilledAtStop(prepare, [&] { return child.saveChanges() ? 0 : 1; }, stop);
        if (!run.traced || !run.killed) return {};
        const std::vector<uint8_t> seen = readFile(path);
        if (!journalsIn(folder).empty() && seen != before && seen != after) return seen;
    }
    return {};
}

// Opens path as the editor does and reports what it found of the interrupted save.
SaveRecovery openAndClose(const std::string& path, std::vector<uint8_t>* shown = nullptr) {
    File f;
    EXPECT_EQ(f.fileOpen(s2ws(path), kThreshold), FileOpenReadWrite) << path;
    if (shown) *shown = contents(f);
    const SaveRecovery found = f.interruptedSaveFound();
    f.fileClose();
    return found;
}

}  // namespace

// The plain case: the torn file opens with its old contents and the journal is gone.
TEST(SaveJournalMatching, ATornFileOpensWithItsOldContents) {
    TempDir dir;
    const std::string path = dir.file("doc.bin");
    const std::vector<uint8_t> before = randomBytes(kDocumentSize, 1);
    const std::vector<uint8_t> torn = tornByAKilledSave(path, before);
    if (torn.empty()) GTEST_SKIP() << "ptrace is not allowed here";
    std::vector<uint8_t> shown;
    EXPECT_EQ(openAndClose(path, &shown), SaveRecovery::Restored);
    EXPECT_TRUE(shown == before);
    EXPECT_TRUE(readFile(path) == before);
    EXPECT_TRUE(journalsIn(dir.path()).empty());
}

// After the kill, another program wrote the file (same inode, same size) or replaced it by a
// new file of the same size under the same name: what it wrote stays exactly as it is.
TEST(SaveJournalMatching, AFileChangedOrReplacedAfterTheKillIsLeftAsItIs) {
    struct Case {
        const char* name;
        // Changes the torn file at path the way another program would; returns the new contents.
        std::vector<uint8_t> (*change)(const std::string& path, const std::vector<uint8_t>& torn);
    } cases[] = {
        {"rewritten through a truncating redirect",
         [](const std::string& path, const std::vector<uint8_t>& torn) {
             std::vector<uint8_t> other = randomBytes(torn.size(), 77);
             writeFile(path, other);
             return other;
         }},
        {"one run overwritten in place (dd conv=notrunc)",
         [](const std::string& path, const std::vector<uint8_t>& torn) {
             std::vector<uint8_t> other = torn;
             const std::vector<uint8_t> patch = randomBytes(12000, 78);
             std::copy(patch.begin(), patch.end(), other.begin() + 0xF000);
             const int fd = open(path.c_str(), O_WRONLY);
             EXPECT_EQ(pwrite(fd, patch.data(), patch.size(), 0xF000), ssize_t(patch.size()));
             close(fd);
             return other;
         }},
        {"deleted and recreated with other bytes",
         [](const std::string& path, const std::vector<uint8_t>& torn) {
             std::vector<uint8_t> other = randomBytes(torn.size(), 79);
             unlink(path.c_str());
             writeFile(path, other);
             return other;
         }},
        {"deleted and recreated with the very same bytes",
         [](const std::string& path, const std::vector<uint8_t>& torn) {
             unlink(path.c_str());
             writeFile(path, torn);
             return torn;
         }},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string path = dir.file("doc.bin");
        const std::vector<uint8_t> torn = tornByAKilledSave(path, randomBytes(kDocumentSize, 2));
        if (torn.empty()) GTEST_SKIP() << "ptrace is not allowed here";
        const std::vector<uint8_t> other = c.change(path, torn);
        std::vector<uint8_t> shown;
        EXPECT_EQ(openAndClose(path, &shown), SaveRecovery::LeftUnchanged) << c.name;
        EXPECT_TRUE(shown == other) << c.name;
        EXPECT_TRUE(readFile(path) == other) << c.name;
        EXPECT_TRUE(journalsIn(dir.path()).empty()) << c.name << ": the unmatched journal is removed";
    }
}

// A journal this user did not write, or that others could have written, is never applied.
TEST(SaveJournalMatching, AJournalThatIsNotThisUsersAloneIsNeverApplied) {
    struct Case {
        const char* name;
        void (*plant)(const std::string& journal);
        bool staysBeside;  // not ours to remove
    } cases[] = {
        {"owned by another user", [](const std::string& j) { ASSERT_EQ(chown(j.c_str(), 65534, 65534), 0); }, true},
        {"writable by its group", [](const std::string& j) { ASSERT_EQ(chmod(j.c_str(), 0620), 0); }, false},
        {"writable by others", [](const std::string& j) { ASSERT_EQ(chmod(j.c_str(), 0602), 0); }, false},
        {"a symbolic link to a journal",
         [](const std::string& j) {
             ASSERT_EQ(rename(j.c_str(), (j + ".real").c_str()), 0);
             ASSERT_EQ(symlink((j + ".real").c_str(), j.c_str()), 0);
         },
         true},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string path = dir.file("doc.bin");
        const std::vector<uint8_t> torn = tornByAKilledSave(path, randomBytes(kDocumentSize, 4));
        if (torn.empty()) GTEST_SKIP() << "ptrace is not allowed here";
        const std::string journal = SaveJournalFile::pathFor(path);
        c.plant(journal);
        std::vector<uint8_t> shown;
        EXPECT_EQ(openAndClose(path, &shown), SaveRecovery::Ignored) << c.name;
        EXPECT_TRUE(shown == torn) << c.name;
        EXPECT_TRUE(readFile(path) == torn) << c.name;
        struct stat st {};
        EXPECT_EQ(lstat(journal.c_str(), &st) == 0, c.staysBeside) << c.name;
    }
}

// A journal larger than any save of the file could write is not even read.
TEST(SaveJournalMatching, AJournalLargerThanTheFileCouldNeedIsRemovedUnread) {
    TempDir dir;
    const std::string path = dir.file("doc.bin");
    const std::vector<uint8_t> torn = tornByAKilledSave(path, randomBytes(kDocumentSize, 5));
    if (torn.empty()) GTEST_SKIP() << "ptrace is not allowed here";
    const std::string journal = SaveJournalFile::pathFor(path);
    ASSERT_EQ(truncate(journal.c_str(), off_t(1) << 40), 0);  // sparse: a terabyte that costs nothing
    std::vector<uint8_t> shown;
    EXPECT_EQ(openAndClose(path, &shown), SaveRecovery::LeftUnchanged);
    EXPECT_TRUE(shown == torn);
    EXPECT_TRUE(journalsIn(dir.path()).empty());
}

// Names too long to take the journal's affixes whole still get journals of their own.
TEST(SaveJournalMatching, LongNamesThatShareTheirStartKeepTheirOwnJournals) {
    TempDir dir;
    const std::string stem(220, 'n');
    const std::string first = dir.file(stem + "-first.bin"), second = dir.file(stem + "-second.bin");
    const std::vector<uint8_t> before = randomBytes(kDocumentSize, 6);
    const std::vector<uint8_t> torn = tornByAKilledSave(first, before);
    if (torn.empty()) GTEST_SKIP() << "ptrace is not allowed here";
    ASSERT_TRUE(writeFile(second, before));
    EXPECT_EQ(openAndClose(second), SaveRecovery::None);
    std::vector<uint8_t> shown;
    EXPECT_EQ(openAndClose(first, &shown), SaveRecovery::Restored);
    EXPECT_TRUE(shown == before);

    // The longest name a folder can hold.
    const std::string longest = dir.file(std::string(255, 'm'));
    ASSERT_FALSE(tornByAKilledSave(longest, before).empty());
    EXPECT_EQ(openAndClose(longest, &shown), SaveRecovery::Restored);
    EXPECT_TRUE(shown == before);
    EXPECT_TRUE(journalsIn(dir.path()).empty());
}

// A file named like the stem of a long name's cut journal name (its start, "~" and the hash)
// gets a journal name of its own: opening it leaves the long-named file's journal alone.
TEST(SaveJournalMatching, AFileNamedLikeACutJournalNameLeavesThatJournalAlone) {
    TempDir dir;
    const std::string path = dir.file(std::string(250, 'l'));
    const std::vector<uint8_t> before = randomBytes(kDocumentSize, 9);
    if (tornByAKilledSave(path, before).empty()) GTEST_SKIP() << "ptrace is not allowed here";
    const std::string journal = *journalsIn(dir.path()).begin();
    const std::string twin = dir.file(journal.substr(1, journal.size() - 1 - std::string(".nimbrel-journal").size()));
    ASSERT_TRUE(writeFile(twin, randomBytes(kDocumentSize, 10)));
    EXPECT_EQ(openAndClose(twin), SaveRecovery::None);
    std::vector<uint8_t> shown;
    EXPECT_EQ(openAndClose(path, &shown), SaveRecovery::Restored);
    EXPECT_TRUE(shown == before);
    EXPECT_TRUE(journalsIn(dir.path()).empty());
}

// An editor that held the document open while another one's save was killed puts that save's
// old bytes back before it saves in place, instead of replacing its journal; while that save
// still runs, it does not save in place at all. The other save may go through another name of
// the file, and so keep its journal under that name.
TEST(SaveJournalMatching, ASecondEditorsSaveDoesNotReplaceAPendingJournal) {
    for (const char* otherName : {"doc.bin", "other name.bin"}) {
        TempDir dir;
        const std::string path = dir.file("doc.bin"), other = dir.file(otherName);
        const std::vector<uint8_t> before = randomBytes(kDocumentSize, 7);
        ASSERT_TRUE(writeFile(path, before));
        if (other != path) {
            ASSERT_EQ(::link(path.c_str(), other.c_str()), 0);
        }
        File second;
        ASSERT_EQ(second.fileOpen(s2ws(path), kThreshold), FileOpenReadWrite);
        const std::vector<Edit> ours = {{0x20000, {0xAB, 0xCD}}};
        const std::vector<uint8_t> torn = tornByAKilledSave(other, before);
        if (torn.empty()) GTEST_SKIP() << "ptrace is not allowed here";

        // A save running elsewhere holds its journal: this one refuses and changes nothing.
        const std::string journal = *journalsIn(dir.path()).begin();
        const int held = open((dir.path() + "/" + journal).c_str(), O_RDONLY);
        ASSERT_EQ(flock(held, LOCK_EX), 0);
        ASSERT_TRUE(second.modifyRange(ours[0].offset, ours[0].bytes.data(), ours[0].bytes.size()));
        EXPECT_FALSE(second.saveChanges()) << otherName;
        EXPECT_EQ(second.lastError().step, FileStep::SaveRunning) << otherName;
        EXPECT_TRUE(readFile(path) == torn) << otherName;
        EXPECT_EQ(journalsIn(dir.path()), std::set<std::string>{journal}) << otherName;
        close(held);

        // Once it is no longer held, it is an interrupted save: undone first, then ours goes in.
        ASSERT_TRUE(second.saveChanges()) << otherName;
        EXPECT_EQ(second.interruptedSaveFound(), SaveRecovery::Restored) << otherName;
        EXPECT_TRUE(readFile(path) == withEdits(before, ours)) << otherName;
        EXPECT_TRUE(contents(second) == withEdits(before, ours)) << otherName;
        EXPECT_TRUE(journalsIn(dir.path()).empty()) << otherName;
        second.fileClose();
    }
}

// A save killed through one name of a file is found through its other names in the folder, so
// that a later save through another name cannot be undone by a stale journal.
TEST(SaveJournalMatching, AnotherNameOfTheFileFindsItsJournal) {
    TempDir dir;
    const std::string path = dir.file("doc.bin"), link = dir.file("other name.bin");
    const std::vector<uint8_t> before = randomBytes(kDocumentSize, 8);
    ASSERT_TRUE(writeFile(path, before));
    ASSERT_EQ(::link(path.c_str(), link.c_str()), 0);
    const std::vector<uint8_t> torn = tornByAKilledSave(path, before);
    if (torn.empty()) GTEST_SKIP() << "ptrace is not allowed here";

    File throughLink;
    ASSERT_EQ(throughLink.fileOpen(s2ws(link), kThreshold), FileOpenReadWrite);
    EXPECT_EQ(throughLink.interruptedSaveFound(), SaveRecovery::Restored);
    EXPECT_TRUE(contents(throughLink) == before);
    const std::vector<Edit> later = {{100, {0x99}}};
    ASSERT_TRUE(throughLink.modifyRange(later[0].offset, later[0].bytes.data(), 1));
    ASSERT_TRUE(throughLink.saveChanges());
    throughLink.fileClose();

    std::vector<uint8_t> shown;
    EXPECT_EQ(openAndClose(path, &shown), SaveRecovery::None);
    EXPECT_TRUE(shown == withEdits(before, later));
    EXPECT_TRUE(journalsIn(dir.path()).empty());
}
