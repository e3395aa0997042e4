/*
 * Tests File, the document over a stored file held in memory or mapped with an edit overlay: open
 * result codes and errors, the threshold between memory and mapping, close and reopen, edits cut
 * at the end, appends, an edit that finds no memory, and reads during visits. The contents helper
 * reads the whole document through readBytes, getByte and visitBytes and requires all three to
 * agree, so every check covers every reading path. The largest test replays random edits, undos
 * and redos against whole snapshots across the undo limit.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <random>
#include <thread>

#include "core/file.h"
#include "core/text_convert.h"
#include "tests/support/in_child.h"
#include "tests/support/temp_dir.h"

using namespace wqz_nimbrel;
using nimbrel_test::readFile;
using nimbrel_test::TempDir;
using nimbrel_test::writeFile;

namespace {

std::wstring W(const std::string& s) { return s2ws(s); }

// The bytes of a visit, checking that its stretches follow each other without a gap.
std::vector<uint8_t> visited(const File& f, uint64_t offset, uint64_t count) {
    // Each callback must start where the previous stretch ended and carry at least one byte;
    // returning true asks for the next stretch.
    std::vector<uint8_t> out;
    f.visitBytes(offset, count, [&](uint64_t at, const uint8_t* bytes, size_t n) {
        EXPECT_EQ(at, offset + out.size());
        EXPECT_GT(n, 0u);
        out.insert(out.end(), bytes, bytes + n);
        return true;
    });
    return out;
}

// The document through every reading path, which must agree.
std::vector<uint8_t> contents(const File& f) {
    std::vector<uint8_t> out(f.getSize());
    EXPECT_EQ(f.readBytes(0, out.data(), out.size()), out.size());
    for (uint64_t i = 0; i < out.size(); ++i) {
        uint8_t b = 0;
        EXPECT_TRUE(f.getByte(i, b));
        EXPECT_EQ(b, out[i]) << "offset " << i;
    }
    // Asking for three bytes past the end must yield exactly the document, so a visit stops at
    // getSize.
    EXPECT_EQ(visited(f, 0, out.size() + 3), out);
    const uint64_t third = out.size() / 3;
    // A visit must start at its offset and stop after its count: with five bytes, third is 1 and
    // the visit covers offsets 1 and 2.
    EXPECT_EQ(visited(f, third, third + 1), std::vector<uint8_t>(out.begin() + third, out.begin() + 2 * third + 1));
    return out;
}

}  // namespace

TEST(FileOpen, ResultCodes) {
    TempDir dir;
    ASSERT_TRUE(writeFile(dir.file("a.bin"), std::string("hello")));
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0700), 0);

    struct Case {
        std::string path;
        int expected;
        FileStep why;
        int code;
    } cases[] = {
        {dir.file("missing.bin"), FileOpenMissing, FileStep::Open, ENOENT},
        {dir.file("a.bin"), FileOpenReadWrite, FileStep::None, 0},
        {dir.file("sub"), FileOpenFailed, FileStep::NotRegular, 0},
        {dir.file("fifo"), FileOpenFailed, FileStep::NotRegular, 0},  // must not block waiting for a writer
        {"/dev/null", FileOpenFailed, FileStep::NotRegular, 0},
        {dir.file("a.bin/x"), FileOpenFailed, FileStep::Open, ENOTDIR},
    };
    auto started = std::chrono::steady_clock::now();
    for (const auto& c : cases) {
        File f;
        EXPECT_EQ(f.fileOpen(W(c.path), 1024), c.expected) << c.path;
        EXPECT_EQ(f.getFilename(), c.path);  // the path stays set whatever the outcome
        EXPECT_EQ(f.lastError().step, c.why) << c.path;
        EXPECT_EQ(f.lastError().code, c.code) << c.path;
    }
    // Ten seconds bounds the whole table, which catches an open that waits on the fifo for a
    // writer.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));

    File twice;
    ASSERT_EQ(twice.fileOpen(W(dir.file("a.bin")), 1024), FileOpenReadWrite);
    // Opening a document that already has a file fails, and the first file stays readable.
    EXPECT_EQ(twice.fileOpen(W(dir.file("a.bin")), 1024), FileOpenFailed);
    EXPECT_EQ(contents(twice), (std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'}));
}

TEST(FileOpen, FileThatCannotBeWrittenOpensReadOnly) {
    // A running program cannot be opened for writing, even by root.
    char self[4096];
    // readlink writes no terminator, so one byte is held back for it.
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = 0;
    File f;
    int r = f.fileOpen(W(self), 0);
    if (r == FileOpenReadWrite) GTEST_SKIP() << "this kernel lets a running program be opened for writing";
    ASSERT_EQ(r, FileOpenReadOnly);
    EXPECT_TRUE(f.isFileReadOnly());
    EXPECT_FALSE(f.saveChanges());
    uint8_t b = 0;
    EXPECT_TRUE(f.getByte(0, b));
    EXPECT_EQ(b, 0x7F);  // ELF magic
}

TEST(FileOpen, ThresholdDecidesMemoryOrMapping) {
    TempDir dir;
    auto bytes = nimbrel_test::randomBytes(4096, 1);
    ASSERT_TRUE(writeFile(dir.file("a.bin"), bytes));
    struct Case {
        uint64_t threshold;
        bool inMemory;
    } cases[] = {{4096, true}, {4095, false}, {0, false}, {1 << 20, true}};
    for (const auto& c : cases) {
        File f;
        std::vector<std::pair<uint64_t, uint64_t>> progress;
        ASSERT_EQ(f.fileOpen(W(dir.file("a.bin")), c.threshold,
                             [&](uint64_t d, uint64_t t) { progress.emplace_back(d, t); }),
                  FileOpenReadWrite);
        EXPECT_EQ(f.isLoadedInMemory(), c.inMemory) << c.threshold;
        EXPECT_EQ(f.isMapped(), !c.inMemory);
        EXPECT_EQ(progress.empty(), !c.inMemory);  // only reading into memory reports progress
        if (c.inMemory) {
            // The last progress report covers all 4096 bytes.
            EXPECT_EQ(progress.back().first, 4096u);
        }
        EXPECT_EQ(contents(f), bytes);
        EXPECT_EQ(f.getBufferSize(), 4096u);
    }
}

TEST(FileOpen, CloseResetsSoTheDocumentCanOpenAgain) {
    TempDir dir;
    ASSERT_TRUE(writeFile(dir.file("a.bin"), std::string("abc")));
    ASSERT_TRUE(writeFile(dir.file("b.bin"), std::string("wxyz")));
    for (uint64_t threshold : {uint64_t{0}, uint64_t{1024}}) {
        File f;
        ASSERT_EQ(f.fileOpen(W(dir.file("a.bin")), threshold), FileOpenReadWrite);
        EXPECT_TRUE(f.fileClose());
        EXPECT_EQ(f.getSize(), 0u);
        EXPECT_EQ(f.getBuffer(), nullptr);
        EXPECT_FALSE(f.fileClose());  // nothing left to close
        ASSERT_EQ(f.fileOpen(W(dir.file("b.bin")), threshold), FileOpenReadWrite);
        EXPECT_EQ(contents(f), (std::vector<uint8_t>{'w', 'x', 'y', 'z'}));
        // The destructor closes what is still open.
    }
}

TEST(FileEdit, EmptyFileAppendAndSave) {
    TempDir dir;
    ASSERT_TRUE(writeFile(dir.file("e.bin"), std::string()));
    File f;
    ASSERT_EQ(f.fileOpen(W(dir.file("e.bin")), 1024), FileOpenReadWrite);
    EXPECT_EQ(f.getSize(), 0u);
    EXPECT_EQ(f.getBuffer(), nullptr);
    uint8_t b;
    // An empty file has no buffer, and offset 0 is already the end, so the read fails.
    EXPECT_FALSE(f.getByte(0, b));
    EXPECT_TRUE(f.appendAndModifyByte(0x41));
    EXPECT_TRUE(f.hasUnsavedChanges());
    ASSERT_TRUE(f.saveChanges());
    EXPECT_EQ(readFile(dir.file("e.bin")), (std::vector<uint8_t>{0x41}));
    EXPECT_FALSE(f.hasUnsavedChanges());
    EXPECT_FALSE(f.canUndo());
}

TEST(FileEdit, RangesAreCutAtTheEnd) {
    TempDir dir;
    ASSERT_TRUE(writeFile(dir.file("a.bin"), std::string("0123456789")));
    File f;
    ASSERT_EQ(f.fileOpen(W(dir.file("a.bin")), 1024), FileOpenReadWrite);
    const uint8_t five[5] = {'a', 'b', 'c', 'd', 'e'};
    EXPECT_TRUE(f.modifyRange(8, five, 5));
    EXPECT_EQ(f.getSize(), 10u);
    EXPECT_EQ(contents(f), (std::vector<uint8_t>{'0', '1', '2', '3', '4', '5', '6', '7', 'a', 'b'}));
    // An edit must start inside the document: at offset 10, the size, both calls fail.
    EXPECT_FALSE(f.modifyRange(10, five, 5));
    EXPECT_FALSE(f.modifyByte(10, 1));
    // A run that would not end at the new end is refused rather than written past it.
    EXPECT_FALSE(f.appendAndModifyRange(5, five, 2, 3));
    // Two bytes overwrite offsets 8 and 9 and three are appended, giving 13; the run starts at the
    // size minus the in-file count.
    EXPECT_TRUE(f.appendAndModifyRange(8, five, 2, 3));
    EXPECT_EQ(f.getSize(), 13u);
    uint8_t b = 0;
    EXPECT_TRUE(f.getByte(12, b));
    EXPECT_EQ(b, 'e');
    EXPECT_TRUE(f.getRawByte(12, b));
    EXPECT_EQ(b, 0);  // placeholder under the overlay
    EXPECT_EQ(f.getBufferSize(), 10u);  // the stored buffer holds no appended bytes
}

// An edit whose copies find no memory fails with that reason and leaves the document as it was.
// The sanitizers reserve address space of their own, so a limit on it says nothing there.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
TEST(FileEdit, AnEditWithoutMemoryFailsAndChangesNothing) {
    TempDir dir;
    ASSERT_TRUE(writeFile(dir.file("a.bin"), std::string("0123456789")));
    const int rc = nimbrel_test::inChild([&]() -> int {
        File f;
        if (f.fileOpen(W(dir.file("a.bin")), 1024) != FileOpenReadWrite) return 1;
        // The 256 MiB source is allocated before the limit is set, so only the copies an edit
        // would make run short of address space.
        std::vector<uint8_t> big(size_t{256} << 20, 7);
        // Room for what is mapped now and a little more, not for copies of the 256 MiB.
        struct rlimit lim {};
        getrlimit(RLIMIT_AS, &lim);
        std::ifstream status("/proc/self/statm");
        size_t pages = 0;
        status >> pages;
        // The first field of statm is the program's total size in pages; the limit is that size
        // plus 64 MiB.
        lim.rlim_cur = pages * static_cast<size_t>(sysconf(_SC_PAGESIZE)) + (size_t{64} << 20);
        if (setrlimit(RLIMIT_AS, &lim) != 0) return 2;
        if (!f.modifyRange(0, big.data(), 10)) return 3;  // a small edit still works
        if (f.appendAndModifyRange(10, big.data(), 0, big.size())) return 4;
        if (f.lastError().step != FileStep::Memory) return 5;
        // The failed append leaves the size at 10 and only the first edit in the history.
        if (f.getSize() != 10 || f.getEditBuffer().undoDepth() != 1) return 6;
        return 0;
    });
    EXPECT_EQ(rc, 0);
}
#endif

// Random edits, appends, undos and redos on a document against a plain vector and a history
// of whole snapshots, across the undo limit.
TEST(FileEdit, RandomOperationsMatchSnapshots) {
    TempDir dir;
    auto initial = nimbrel_test::randomBytes(64, 9);
    ASSERT_TRUE(writeFile(dir.file("a.bin"), initial));
    for (uint64_t threshold : {uint64_t{0}, uint64_t{1024}}) {
        File f;
        ASSERT_EQ(f.fileOpen(W(dir.file("a.bin")), threshold), FileOpenReadWrite);
        std::mt19937 rng(static_cast<uint32_t>(threshold + 5));
        std::vector<std::vector<uint8_t>> undo{initial}, redo;
        for (int op = 0; op < 4000; ++op) {
            std::vector<uint8_t> cur = undo.back();
            int kind = static_cast<int>(rng() % 12);
            if (kind < 4) {
                // Offsets run up to the size plus one, so two of them lie past the end, where
                // modifyByte must fail.
                uint64_t off = rng() % (cur.size() + 2);
                uint8_t v = static_cast<uint8_t>(rng() % 3);
                bool ok = f.modifyByte(off, v);
                ASSERT_EQ(ok, off < cur.size());
                // Writing a byte that is already equal records no step, so a snapshot is pushed
                // only when the value changes.
                if (ok && cur[off] != v) {
                    cur[off] = v;
                    undo.push_back(cur);
                    redo.clear();
                }
            } else if (kind < 6) {
                uint64_t off = rng() % cur.size();
                std::vector<uint8_t> bytes(1 + rng() % 20);
                for (auto& b : bytes) b = static_cast<uint8_t>(rng());
                ASSERT_TRUE(f.modifyRange(off, bytes.data(), bytes.size()));
                // modifyRange succeeds even when the range passes the end, writing only the part
                // inside, so the snapshot copies just that part.
                for (size_t i = 0; i < bytes.size() && off + i < cur.size(); ++i) cur[off + i] = bytes[i];
                undo.push_back(cur);
                redo.clear();
            } else if (kind < 8) {
                uint64_t inside = rng() % 4;
                if (inside > cur.size()) inside = cur.size();
                uint64_t appended = rng() % 4;
                std::vector<uint8_t> bytes(inside + appended);
                for (auto& b : bytes) b = static_cast<uint8_t>(rng());
                // The run starts inside so that it ends at the old end plus the appended count; a
                // run of zero bytes must fail.
                bool ok = f.appendAndModifyRange(cur.size() - inside, bytes.data(), inside, appended);
                ASSERT_EQ(ok, inside + appended > 0);
                if (ok) {
                    cur.resize(cur.size() + appended);
                    std::copy(bytes.begin(), bytes.end(), cur.end() - static_cast<ptrdiff_t>(bytes.size()));
                    undo.push_back(cur);
                    redo.clear();
                }
            } else if (kind < 11) {
                // Undo is expected only while a snapshot besides the current one remains and the
                // file also reports it can undo.
                bool had = undo.size() > 1 && f.canUndo();
                EXPECT_EQ(f.undo(), had);
                if (had) {
                    redo.push_back(undo.back());
                    undo.pop_back();
                }
            } else {
                bool had = !redo.empty();
                EXPECT_EQ(f.redo(), had);
                if (had) {
                    undo.push_back(redo.back());
                    redo.pop_back();
                }
            }
            // The history keeps 1000 steps; older snapshots stay as they were, so undoing
            // never goes below what the dropped steps left.
            if (undo.size() > EditBuffer::kMaxUndoSteps + 1) undo.erase(undo.begin());
            ASSERT_EQ(contents(f), undo.back()) << "op " << op;
        }
    }
}

TEST(FileVisit, StopsWhenAskedAndReadsInsideWithoutTheLock) {
    TempDir dir;
    auto initial = nimbrel_test::randomBytes(1 << 16, 3);
    ASSERT_TRUE(writeFile(dir.file("v.bin"), initial));
    File f;
    ASSERT_EQ(f.fileOpen(W(dir.file("v.bin")), 0), FileOpenReadWrite);
    // Three edits split the mapped file into several stretches; the callback returns false on its
    // second call, so the visit stops there.
    for (uint64_t at : {uint64_t{100}, uint64_t{5000}, uint64_t{9000}}) ASSERT_TRUE(f.modifyByte(at, 7));
    int calls = 0;
    f.visitBytes(0, f.getSize(), [&](uint64_t, const uint8_t*, size_t) { return ++calls < 2; });
    EXPECT_EQ(calls, 2);

    // A writer that waits for the lock while a visit reads again must not deadlock the two.
    std::atomic<bool> writerWaits{false};
    std::thread writer;
    uint8_t inside = 0;
    // Inside the visit, a writer thread calls modifyByte and waits; the visit then reads with
    // readBytes and a nested visitBytes, which must go through without waiting on that writer.
    f.visitBytes(0, 16, [&](uint64_t, const uint8_t*, size_t) {
        writer = std::thread([&] {
            writerWaits = true;
            f.modifyByte(1, 9);
        });
        while (!writerWaits) std::this_thread::yield();
        // The pause gives the writer time to reach the lock before the nested reads run.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(f.readBytes(5000, &inside, 1), 1u);
        f.visitBytes(9000, 1, [&](uint64_t, const uint8_t* bytes, size_t) { return bytes[0] == 7; });
        return false;
    });
    writer.join();
    // The nested read saw the edit at 5000, and once the visit ended the writer's byte 9 landed at
    // offset 1.
    EXPECT_EQ(inside, 7);
    EXPECT_EQ(contents(f)[1], 9);
}

TEST(FileVisit, ATruncatedMappingVisitsAsZeros) {
    TempDir dir;
    const std::string path = dir.file("t.bin");
    auto bytes = nimbrel_test::randomBytes(1 << 20, 4);
    ASSERT_TRUE(writeFile(path, bytes));
    File f;
    ASSERT_EQ(f.fileOpen(W(path), 0), FileOpenReadWrite);
    // Shrinking the file under the mapping leaves every page past the first without backing.
    ASSERT_EQ(::truncate(path.c_str(), 4096), 0);
    auto got = visited(f, 0, f.getSize());
    ASSERT_EQ(got.size(), bytes.size());
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + 4096, bytes.begin()));
    // Bytes from 8192 on must read as zeros; the page from 4096 to 8192 is not checked.
    EXPECT_TRUE(std::all_of(got.begin() + 8192, got.end(), [](uint8_t b) { return b == 0; }));
    EXPECT_TRUE(f.wasTruncatedOnDisk());
}
