// Readers on other threads against edits on the owning thread.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

#include "core/file.h"
#include "core/text_convert.h"
#include "tests/support/temp_dir.h"

using namespace wqz_nimbrel;

TEST(FileThreads, ReadersSeeWholeStepsWhileTheOwnerEdits) {
    nimbrel_test::TempDir dir;
    const std::string path = dir.file("c.bin");
    ASSERT_TRUE(nimbrel_test::writeFile(path, std::vector<uint8_t>(1 << 16, 0)));
    File f;
    ASSERT_EQ(f.fileOpen(s2ws(path), 0), FileOpenReadWrite);

    // Every step writes one value over the whole first 4 KiB, so a reader must always see
    // 4 KiB of one value: a torn read would mix two.
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::atomic<uint64_t> reads{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 8; ++t) {
        readers.emplace_back([&] {
            std::vector<uint8_t> buf(4096);
            while (!stop.load()) {
                size_t n = f.readBytes(0, buf.data(), buf.size());
                if (n != buf.size() || !std::all_of(buf.begin(), buf.end(), [&](uint8_t b) { return b == buf[0]; }))
                    torn.fetch_add(1);
                uint8_t tail[16];
                // Reads the last 16 bytes while appends keep moving the end, with the offset
                // clamped to 0 when the file is 16 bytes or shorter; the result goes unchecked, so
                // this only exercises reading near a growing end.
                f.readBytes(f.getSize() > 16 ? f.getSize() - 16 : 0, tail, sizeof tail);
                reads.fetch_add(1);
            }
        });
    }
    std::mt19937 rng(1);
    std::vector<uint8_t> block(4096);
    for (int i = 0; i < 3000; ++i) {
        // Half of the steps overwrite the block, a quarter undo and a quarter append one byte.
        switch (rng() % 4) {
            case 0:
            case 1:
                // The cast keeps the low 8 bits of rng(), so one value fills all 4096 bytes.
                std::fill(block.begin(), block.end(), static_cast<uint8_t>(rng()));
                f.modifyRange(0, block.data(), block.size());
                break;
            case 2:
                // Undo brings back an earlier state, which is all zeros or one earlier uniform
                // block, so readers still see a single value.
                f.undo();
                break;
            default:
                f.appendAndModifyByte(static_cast<uint8_t>(rng()));
                break;
        }
    }
    stop = true;
    for (auto& th : readers) th.join();
    EXPECT_EQ(torn.load(), 0);
    // Proves the readers ran, so zero torn reads means something.
    EXPECT_GT(reads.load(), 0u);
}
