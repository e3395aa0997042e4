// The journal's format against a naive model: random saves recorded in random slices come back
// whole, every mix of old and new pieces is told from bytes that are neither, and any damage
// is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "core/save_journal.h"

using namespace wqz_nimbrel;

namespace {

constexpr uint64_t kPiece = SaveJournal::kPieceSize;

struct ModelRun {
    uint64_t offset;
    std::vector<uint8_t> oldBytes, newBytes;
};

std::vector<uint8_t> randomBytes(std::mt19937& rng, size_t n) {
    std::vector<uint8_t> out(n);
    for (auto& b : out) b = static_cast<uint8_t>(rng());
    return out;
}

// Random overwritten ranges of a file: short and long, some touching the one before (one run
// in the journal), recorded through add() in random slices.
struct RandomSave {
    std::vector<ModelRun> runs;  // merged, as the journal keeps them
    SaveJournal journal;
    explicit RandomSave(std::mt19937& rng) {
        uint64_t at = rng() % 700;
        journal.identity = {7, 1234, 99, 0};
        for (int i = 0, n = 1 + int(rng() % 12); i < n; ++i) {
            const uint64_t length = rng() % 3 == 0 ? 1 + rng() % 3000 : 1 + rng() % 9;
            std::vector<uint8_t> oldBytes = randomBytes(rng, length), newBytes = randomBytes(rng, length);
            if (!runs.empty() && runs.back().offset + runs.back().oldBytes.size() == at) {
                runs.back().oldBytes.insert(runs.back().oldBytes.end(), oldBytes.begin(), oldBytes.end());
                runs.back().newBytes.insert(runs.back().newBytes.end(), newBytes.begin(), newBytes.end());
            } else {
                runs.push_back({at, oldBytes, newBytes});
            }
            for (uint64_t done = 0; done < length;) {
                const uint64_t slice = std::min<uint64_t>(length - done, 1 + rng() % 700);
                journal.add(at + done, oldBytes.data() + done, newBytes.data() + done, slice);
                done += slice;
            }
            at += length + (rng() % 2 ? 0 : 1 + rng() % 2000);
        }
        journal.identity.size = at + rng() % 100;
    }
};

}  // namespace

TEST(SaveJournalFormat, RandomSavesRoundTripAndTellTheirBytesFromOthers) {
    std::mt19937 rng(5);
    for (int round = 0; round < 300; ++round) {
        RandomSave save(rng);
        const std::vector<uint8_t> bytes = save.journal.encode();
        ASSERT_LE(bytes.size(), SaveJournal::maxEncodedSize(save.journal.identity.size));
        SaveJournal back;
        ASSERT_TRUE(SaveJournal::decode(bytes, back)) << "round " << round;
        EXPECT_EQ(back.identity, save.journal.identity);
        ASSERT_EQ(back.runs.size(), save.runs.size()) << "round " << round;
        EXPECT_EQ(back.encode(), bytes);
        for (size_t r = 0; r < save.runs.size(); ++r) {
            const ModelRun& model = save.runs[r];
            const SaveJournal::Run& run = back.runs[r];
            ASSERT_EQ(run.offset, model.offset);
            ASSERT_EQ(run.oldBytes, model.oldBytes);
            // What a kill may leave: each piece old or new. What another program may leave: a
            // piece that is neither.
            const uint64_t end = run.offset + run.oldBytes.size();
            std::vector<uint8_t> now;
            for (uint64_t p = run.offset; p < end;) {
                const uint64_t pieceEnd = std::min(end, p / kPiece * kPiece + kPiece);
                const bool useNew = rng() % 2;
                const auto& from = useNew ? model.newBytes : model.oldBytes;
                now.insert(now.end(), from.begin() + long(p - run.offset), from.begin() + long(pieceEnd - run.offset));
                p = pieceEnd;
            }
            const SaveJournal::Fit fit = SaveJournal::fit(run, run.offset, now.data(), now.size());
            EXPECT_EQ(fit == SaveJournal::Fit::Old, now == model.oldBytes) << "round " << round;
            EXPECT_NE(fit, SaveJournal::Fit::Neither) << "round " << round;
            const size_t i = rng() % now.size();
            uint8_t other = static_cast<uint8_t>(rng());
            while (other == model.oldBytes[i] || other == model.newBytes[i]) ++other;
            now[i] = other;
            EXPECT_EQ(SaveJournal::fit(run, run.offset, now.data(), now.size()), SaveJournal::Fit::Neither)
                << "round " << round << " byte " << i;
        }
    }
}

TEST(SaveJournalFormat, AnyDamageIsRefused) {
    std::mt19937 rng(6);
    for (int round = 0; round < 50; ++round) {
        const std::vector<uint8_t> bytes = RandomSave(rng).journal.encode();
        SaveJournal out;
        std::vector<uint8_t> flipped = bytes;
        flipped[rng() % flipped.size()] ^= static_cast<uint8_t>(1 + rng() % 255);
        EXPECT_FALSE(SaveJournal::decode(flipped, out));
        EXPECT_FALSE(SaveJournal::decode(std::vector<uint8_t>(bytes.begin(), bytes.end() - 1 - long(rng() % 20)), out));
        std::vector<uint8_t> longer = bytes;
        longer.push_back(0);
        EXPECT_FALSE(SaveJournal::decode(longer, out));
    }
}

// The size bound holds for the costliest save: one-byte runs with one byte between them.
TEST(SaveJournalFormat, NoSaveWritesMoreThanTheBound) {
    for (uint64_t size : {1u, 2u, 3u, 1000u, 1001u}) {
        SaveJournal journal;
        journal.identity.size = size;
        const uint8_t a = 1, b = 2;
        for (uint64_t at = 0; at < size; at += 2) journal.add(at, &a, &b, 1);
        EXPECT_LE(journal.encode().size(), SaveJournal::maxEncodedSize(size)) << size;
    }
}
