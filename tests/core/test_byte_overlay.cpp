/*
 * Checks ByteOverlay against a plain std::map from offset to byte over 20000 random set and erase
 * calls with a fixed seed, comparing the byte count after each call. On every 97th call it also
 * rebuilds the map through forEachRun, walks the gaps with forEachGap, and checks applyTo and
 * lookup byte by byte. This way every query path reads the same sparse state the writes left.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "core/byte_overlay.h"

using namespace wqz_nimbrel;

TEST(ByteOverlay, RandomSetEraseMatchesMap) {
    std::mt19937 rng(42);
    ByteOverlay ov;
    std::map<uint64_t, uint8_t> model;
    for (int op = 0; op < 20000; ++op) {
        uint64_t off = rng() % 500;
        // One call in eight uses a length up to 4999, far past the 500-offset window, so long runs
        // swallow, split and merge the short ones; the rest stay under 12 bytes.
        uint64_t len = (rng() % 8 == 0) ? rng() % 5000 : rng() % 12;
        if (rng() % 3) {
            std::vector<uint8_t> bytes(len);
            for (auto& b : bytes) b = static_cast<uint8_t>(rng());
            ov.set(off, bytes.data(), len);
            for (uint64_t i = 0; i < len; ++i) model[off + i] = bytes[i];
        } else {
            ov.erase(off, len);
            for (uint64_t i = 0; i < len; ++i) model.erase(off + i);
        }
        ASSERT_EQ(ov.count(), model.size());
        if (op % 97 == 0) {
            // Full comparison through every query path.
            std::map<uint64_t, uint8_t> got;
            ov.forEachRun(0, 100000, [&](uint64_t s, const uint8_t* b, uint64_t n) {
                for (uint64_t i = 0; i < n; ++i) got[s + i] = b[i];
            });
            ASSERT_EQ(got, model);
            uint64_t gapBytes = 0;
            ov.forEachGap(0, 6000, [&](uint64_t s, uint64_t n) {
                for (uint64_t i = 0; i < n; ++i) ASSERT_FALSE(model.count(s + i));
                gapBytes += n;
            });
            uint64_t inside = 0;
            for (auto& [k, v] : model) inside += k < 6000;
            // Gap bytes plus stored bytes below 6000 must add up to exactly 6000, so a gap that
            // overlaps a stored byte or skips a free one shows up here.
            ASSERT_EQ(gapBytes + inside, 6000u);
            std::vector<uint8_t> buf(700, 0x5A);
            ov.applyTo(100, buf.data(), buf.size());
            for (uint64_t i = 0; i < buf.size(); ++i) {
                auto it = model.find(100 + i);
                ASSERT_EQ(buf[i], it == model.end() ? 0x5A : it->second);
                uint8_t v;
                ASSERT_EQ(ov.lookup(100 + i, v), it != model.end());
            }
        }
    }
}
