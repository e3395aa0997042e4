// Saving, reloading and merging while other programs change the file on disk.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "core/file.h"
#include "core/log.h"
#include "core/text_convert.h"
#include "tests/support/in_child.h"
#include "tests/support/temp_dir.h"

using namespace wqz_nimbrel;
using nimbrel_test::inChild;
using nimbrel_test::randomBytes;
using nimbrel_test::readFile;
using nimbrel_test::TempDir;
using nimbrel_test::writeFile;

namespace {

std::wstring W(const std::string& s) { return s2ws(s); }

ino_t inodeOf(const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_ino;
}

std::vector<uint8_t> contents(const File& f) {
    std::vector<uint8_t> out(f.getSize());
    f.readBytes(0, out.data(), out.size());
    return out;
}

// Another program overwrites bytes of the file in place (same inode).
void pokeInPlace(const std::string& path, uint64_t offset, uint8_t value) {
    int fd = open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, &value, 1, static_cast<off_t>(offset)), 1);
    close(fd);
}

}  // namespace

TEST(FileSave, MappedEditsAreWrittenInPlace) {
    TempDir dir;
    auto bytes = randomBytes(100000, 3);
    const std::string path = dir.file("m.bin");
    ASSERT_TRUE(writeFile(path, bytes));
    const ino_t inode = inodeOf(path);
    File f;
    ASSERT_EQ(f.fileOpen(W(path), 0), FileOpenReadWrite);
    ASSERT_TRUE(f.isMapped());
    const uint8_t* mapping = f.getBuffer();
    ASSERT_TRUE(f.modifyByte(5, static_cast<uint8_t>(bytes[5] ^ 0xFF)));
    ASSERT_TRUE(f.modifyByte(99999, static_cast<uint8_t>(bytes[99999] ^ 0xFF)));
    bytes[5] ^= 0xFF;
    bytes[99999] ^= 0xFF;
    ASSERT_TRUE(f.saveChanges());
    EXPECT_EQ(inodeOf(path), inode);
    EXPECT_EQ(f.getBuffer(), mapping);  // same mapping, not reopened
    EXPECT_EQ(readFile(path), bytes);
    EXPECT_EQ(contents(f), bytes);
    EXPECT_FALSE(f.hasUnsavedChanges());
    EXPECT_FALSE(f.canUndo());
    EXPECT_FALSE(f.isFileChangedOnDisk());  // our own save is not a change by someone else
}

TEST(FileSave, AppendedBytesRewriteTheWholeFile) {
    TempDir dir;
    for (uint64_t threshold : {uint64_t{0}, uint64_t{1 << 20}}) {
        auto bytes = randomBytes(5000, 4);
        const std::string path = dir.file("a.bin");
        ASSERT_TRUE(writeFile(path, bytes));
        File f;
        ASSERT_EQ(f.fileOpen(W(path), threshold), FileOpenReadWrite);
        ASSERT_TRUE(f.modifyByte(0, 0xAB));
        const uint8_t tail[3] = {1, 2, 3};
        ASSERT_TRUE(f.appendAndModifyRange(5000, tail, 0, 3));
        bytes[0] = 0xAB;
        bytes.insert(bytes.end(), tail, tail + 3);
        uint64_t lastDone = 0;
        ASSERT_TRUE(f.saveChanges([&](uint64_t done, uint64_t total) {
            EXPECT_EQ(total, 5003u);
            lastDone = done;
        }));
        EXPECT_EQ(lastDone, 5003u);
        EXPECT_EQ(readFile(path), bytes);
        EXPECT_EQ(contents(f), bytes);
        EXPECT_EQ(f.getBufferSize(), 5003u);  // reopened: every byte is stored now
        EXPECT_FALSE(f.hasUnsavedChanges());
        EXPECT_FALSE(f.canUndo());
    }
}

TEST(FileSave, AbandonedTemporaryFilesGoButOnesBeingWrittenStay) {
    TempDir dir;
    const std::string path = dir.file("doc.bin");
    ASSERT_TRUE(writeFile(path, randomBytes(4096, 5)));
    auto temporaries = [&] {
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
            const std::string name = e.path().filename().string();
            if (name.find("nimbrel-") != std::string::npos) names.insert(name);
        }
        return names;
    };
    const std::set<std::string> kept = {".other.bin.nimbrel-Old001", "doc.bin.nimbrel-Old001",
                                        ".doc.bin.nimbrel-Live01"};
    for (const auto& name : kept) ASSERT_TRUE(writeFile(dir.file(name), std::string("x")));
    // A save that still runs holds the lock on its temporary file.
    int live = open(dir.file(".doc.bin.nimbrel-Live01").c_str(), O_RDONLY);
    ASSERT_EQ(flock(live, LOCK_EX), 0);

    // Opening removes what killed saves of this file left.
    ASSERT_TRUE(writeFile(dir.file(".doc.bin.nimbrel-AbC123"), std::string("left by a killed save")));
    File f;
    ASSERT_EQ(f.fileOpen(W(path), 0), FileOpenReadWrite);
    EXPECT_EQ(temporaries(), kept);

    // So does a save, and its own temporary file is locked while it is written.
    ASSERT_TRUE(writeFile(dir.file(".doc.bin.nimbrel-XyZ789"), std::string("left by a killed save")));
    ASSERT_TRUE(f.appendByte(7));
    int checked = 0;
    ASSERT_TRUE(f.saveChanges([&](uint64_t, uint64_t) {
        for (const auto& name : temporaries()) {
            if (kept.count(name)) continue;
            int fd = open(dir.file(name).c_str(), O_RDONLY);
            EXPECT_NE(flock(fd, LOCK_EX | LOCK_NB), 0) << name;
            close(fd);
            ++checked;
        }
    }));
    EXPECT_EQ(checked, 1);
    EXPECT_EQ(temporaries(), kept);

    // Once its writer is gone, the file is abandoned too.
    close(live);
    File again;
    ASSERT_EQ(again.fileOpen(W(path), 0), FileOpenReadWrite);
    EXPECT_EQ(temporaries(), (std::set<std::string>{".other.bin.nimbrel-Old001", "doc.bin.nimbrel-Old001"}));
}

TEST(FileSave, FailedWriteLeavesDocumentAndFileIntact) {
    TempDir dir;
    for (uint64_t threshold : {uint64_t{0}, uint64_t{1 << 20}}) {
        auto bytes = randomBytes(300000, 5);
        const std::string path = dir.file("big.bin");
        ASSERT_TRUE(writeFile(path, bytes));
        int rc = inChild([&]() -> int {
            signal(SIGXFSZ, SIG_IGN);
            File f;
            if (f.fileOpen(W(path), threshold) != FileOpenReadWrite) return 1;
            const uint8_t more[4] = {9, 8, 7, 6};
            f.modifyByte(10, 0x55);
            f.appendAndModifyRange(bytes.size(), more, 0, 4);
            std::vector<uint8_t> expected = bytes;
            expected[10] = 0x55;
            expected.insert(expected.end(), more, more + 4);
            struct rlimit lim {100000, 100000};  // files may not grow past 100 kB
            setrlimit(RLIMIT_FSIZE, &lim);
            if (f.saveChanges()) return 2;
            if (contents(f) != expected) return 3;
            if (!f.hasUnsavedChanges() || !f.canUndo()) return 4;
            if (f.isMapped() != (threshold == 0)) return 5;
            if (f.saveAs(W(dir.file("copy.bin")))) return 6;
            if (contents(f) != expected) return 7;
            return 0;
        });
        EXPECT_EQ(rc, 0) << "threshold " << threshold;
        EXPECT_EQ(readFile(path), bytes);
        // No temporary file is left behind.
        int entries = 0;
        for (const auto& name : {"big.bin", "copy.bin"}) entries += access(dir.file(name).c_str(), F_OK) == 0;
        EXPECT_EQ(entries, 1);
    }
}

// A failed save says which step failed and the system's reason, and logs it once with the path:
// a file system that takes no more bytes (the file size limit), a folder that does not exist,
// a folder in the target's place.
TEST(FileSave, FailedSaveReportsItsReason) {
    TempDir dir;
    const auto bytes = randomBytes(300000, 6);
    const std::string path = dir.file("doc.bin");
    ASSERT_TRUE(writeFile(path, bytes));
    ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0700), 0);
    struct Case {
        const char* name;
        std::string target;  // empty: save to the document's own path
        FileStep step;
        int code;
    } cases[] = {
        {"file size limit", "", FileStep::Write, EFBIG},
        {"missing folder", dir.file("missing/doc.bin"), FileStep::CreateTemporary, ENOENT},
        {"folder in the way", dir.file("folder"), FileStep::NotRegular, 0},
    };
    for (const Case& c : cases) {
        const int rc = inChild([&]() -> int {
            signal(SIGXFSZ, SIG_IGN);
            std::vector<std::string> logged;
            nimbrel::SetLogCallback([&](const std::string& line) { logged.push_back(line); });
            File f;
            if (f.fileOpen(W(path), 0) != FileOpenReadWrite) return 1;
            const uint8_t more[4] = {9, 8, 7, 6};
            f.appendAndModifyRange(bytes.size(), more, 0, 4);
            struct rlimit lim {100000, 100000};
            setrlimit(RLIMIT_FSIZE, &lim);
            if (c.target.empty() ? f.saveChanges() : f.saveAs(W(c.target))) return 2;
            if (f.lastError().step != c.step) return 3;
            if (f.lastError().code != c.code) return 4;
            const std::string shown = c.target.empty() ? path : c.target;
            if (logged.size() != 1 || logged[0].find(shown) == std::string::npos ||
                logged[0].find(DescribeFileError(f.lastError())) == std::string::npos)
                return 5;
            // The next operation that succeeds clears the reason.
            if (!f.modifyByte(0, 1) || f.lastError().failed()) return 6;
            return 0;
        });
        EXPECT_EQ(rc, 0) << c.name;
    }
}

TEST(FileSave, ReplacedFileGetsWrittenByPathNotIntoTheOldInode) {
    TempDir dir;
    const std::string path = dir.file("r.bin");
    auto mine = randomBytes(4096, 6);
    ASSERT_TRUE(writeFile(path, mine));
    File f;
    ASSERT_EQ(f.fileOpen(W(path), 0), FileOpenReadWrite);
    // Another program writes a new file and renames it over ours.
    ASSERT_TRUE(writeFile(dir.file("other.tmp"), randomBytes(4096, 7)));
    ASSERT_EQ(rename(dir.file("other.tmp").c_str(), path.c_str()), 0);
    const ino_t theirs = inodeOf(path);
    ASSERT_TRUE(f.modifyByte(1, static_cast<uint8_t>(mine[1] + 1)));
    mine[1] = static_cast<uint8_t>(mine[1] + 1);
    ASSERT_TRUE(f.saveChanges());
    EXPECT_EQ(readFile(path), mine);
    EXPECT_NE(inodeOf(path), theirs);
    EXPECT_EQ(contents(f), mine);

    // Deleted behind our back: the save creates the file again from what the document shows.
    ASSERT_EQ(unlink(path.c_str()), 0);
    ASSERT_TRUE(f.modifyByte(2, static_cast<uint8_t>(mine[2] + 1)));
    mine[2] = static_cast<uint8_t>(mine[2] + 1);
    ASSERT_TRUE(f.saveChanges());
    EXPECT_EQ(readFile(path), mine);
}

TEST(FileSave, SymbolicLinkStaysALink) {
    TempDir dir;
    const std::string target = dir.file("target.bin");
    const std::string link = dir.file("link.bin");
    ASSERT_TRUE(writeFile(target, std::string("abc")));
    ASSERT_EQ(symlink("target.bin", link.c_str()), 0);
    File f;
    ASSERT_EQ(f.fileOpen(W(link), 1024), FileOpenReadWrite);
    ASSERT_TRUE(f.appendAndModifyByte('d'));
    ASSERT_TRUE(f.saveChanges());
    struct stat st {};
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(readFile(target), (std::vector<uint8_t>{'a', 'b', 'c', 'd'}));
}

TEST(FileSave, SaveAsOfEmptyNewDocumentThenSaveCreatesFile) {
    TempDir dir;
    std::unique_ptr<File> f(File::createNew());
    EXPECT_FALSE(f->saveChanges());  // a new document has no file yet
    ASSERT_TRUE(f->saveAs(W(dir.file("n.bin"))));
    EXPECT_FALSE(f->isNew());
    EXPECT_FALSE(f->hasOpenFile());
    EXPECT_EQ(f->getFilename(), dir.file("n.bin"));
    ASSERT_TRUE(f->appendAndModifyByte(7));
    ASSERT_TRUE(f->saveChanges());
    EXPECT_EQ(readFile(dir.file("n.bin")), (std::vector<uint8_t>{7}));
    EXPECT_TRUE(f->hasOpenFile());

    std::unique_ptr<File> g(File::createFromBuffer({1, 2, 3}));
    ASSERT_TRUE(g->saveAs(W(dir.file("g.bin"))));
    EXPECT_EQ(readFile(dir.file("g.bin")), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(g->getSize(), 3u);
    EXPECT_FALSE(g->hasUnsavedChanges());
    // A folder that cannot take the file is a clear failure and changes nothing.
    EXPECT_FALSE(g->saveAs(W(dir.file("no/such/folder.bin"))));
    EXPECT_EQ(g->getFilename(), dir.file("g.bin"));
}

TEST(FileReload, KeepEditsMergesOrReportsConflict) {
    TempDir dir;
    for (uint64_t threshold : {uint64_t{0}, uint64_t{1 << 20}}) {
        const std::string path = dir.file("k.bin");
        auto bytes = randomBytes(8192, 8);
        ASSERT_TRUE(writeFile(path, bytes));
        File f;
        ASSERT_EQ(f.fileOpen(W(path), threshold), FileOpenReadWrite);
        const uint8_t edit[2] = {static_cast<uint8_t>(bytes[100] ^ 1), static_cast<uint8_t>(bytes[101] ^ 1)};
        ASSERT_TRUE(f.modifyRange(100, edit, 2));
        auto before = contents(f);

        // A change elsewhere: the edits come back, one undo step per byte.
        pokeInPlace(path, 5000, static_cast<uint8_t>(bytes[5000] ^ 0x80));
        ASSERT_TRUE(f.reloadFromDiskKeepEdits()) << threshold;
        auto merged = before;
        merged[5000] = static_cast<uint8_t>(bytes[5000] ^ 0x80);
        EXPECT_EQ(contents(f), merged);
        EXPECT_TRUE(f.undo());
        EXPECT_TRUE(f.undo());
        EXPECT_FALSE(f.canUndo());
        EXPECT_TRUE(f.redo());
        EXPECT_TRUE(f.redo());

        // A change under an edited byte: refused, and nothing changes. A mapped document
        // already shows the other program's byte underneath, so the conflict is found against
        // the byte the document had when the user first edited it.
        pokeInPlace(path, 101, 0x00 == bytes[101] ? 0x11 : 0x00);
        EXPECT_FALSE(f.reloadFromDiskKeepEdits()) << threshold;
        EXPECT_EQ(contents(f), merged);
        EXPECT_TRUE(f.hasUnsavedChanges());
    }
}

TEST(FileReload, UnopenableContentsChangeNothing) {
    TempDir dir;
    const std::string path = dir.file("u.bin");
    ASSERT_TRUE(writeFile(path, std::string("abcdef")));
    File f;
    ASSERT_EQ(f.fileOpen(W(path), 1024), FileOpenReadWrite);
    ASSERT_TRUE(f.modifyByte(0, 'X'));
    ASSERT_EQ(unlink(path.c_str()), 0);
    EXPECT_FALSE(f.reloadFromDisk());
    EXPECT_FALSE(f.reloadFromDiskKeepEdits());
    EXPECT_EQ(contents(f), (std::vector<uint8_t>{'X', 'b', 'c', 'd', 'e', 'f'}));
    EXPECT_TRUE(f.canUndo());
    EXPECT_TRUE(f.isFileChangedOnDisk());
}

TEST(FileMapping, EveryMappingIsGuardedHoweverManyAreOpen) {
    TempDir dir;
    // In a child, so that an unguarded mapping kills only the child.
    int rc = inChild([&]() -> int {
        std::vector<std::unique_ptr<File>> docs;
        std::string last;
        for (int i = 0; i < 300; ++i) {
            last = dir.file("m" + std::to_string(i));
            if (!writeFile(last, randomBytes(8192, static_cast<uint32_t>(i)))) return 1;
            docs.push_back(std::make_unique<File>());
            if (docs.back()->fileOpen(W(last), 0) != FileOpenReadWrite || !docs.back()->isMapped()) return 2;
        }
        if (truncate(last.c_str(), 0) != 0) return 3;
        uint8_t b = 0xFF;
        if (!docs.back()->getByte(5000, b) || b != 0) return 4;
        return docs.back()->wasTruncatedOnDisk() ? 0 : 5;
    });
    EXPECT_EQ(rc, 0) << "above 100: killed by that signal";
}

TEST(FileMapping, TruncationByAnotherProgramReadsZeros) {
    TempDir dir;
    const std::string path = dir.file("t.bin");
    auto bytes = randomBytes(1 << 20, 10);
    ASSERT_TRUE(writeFile(path, bytes));
    File f;
    ASSERT_EQ(f.fileOpen(W(path), 0), FileOpenReadWrite);
    ASSERT_TRUE(f.isMapped());
    EXPECT_FALSE(f.wasTruncatedOnDisk());
    int rc = inChild([&]() -> int { return truncate(path.c_str(), 4096) == 0 ? 0 : 1; });
    ASSERT_EQ(rc, 0);
    // A single byte comes through the mapping: the lost page is replaced by zeros.
    uint8_t lost = 0xFF;
    ASSERT_TRUE(f.getByte(500000, lost));
    EXPECT_EQ(lost, 0);
    EXPECT_TRUE(f.wasTruncatedOnDisk());
    // A bulk read goes through the file and reads the same.
    std::vector<uint8_t> got(f.getSize());
    ASSERT_EQ(f.readBytes(0, got.data(), got.size()), got.size());
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + 4096, bytes.begin()));
    EXPECT_TRUE(std::all_of(got.begin() + 8192, got.end(), [](uint8_t b) { return b == 0; }));
    EXPECT_TRUE(f.wasTruncatedOnDisk());
    // Saving writes what the document shows as a whole new file, never into lost pages.
    ASSERT_TRUE(f.modifyByte(0, static_cast<uint8_t>(bytes[0] ^ 1)));
    got[0] = static_cast<uint8_t>(bytes[0] ^ 1);
    ASSERT_TRUE(f.saveChanges());
    EXPECT_EQ(readFile(path), got);
}
