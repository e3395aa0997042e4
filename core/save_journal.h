// The journal of an in-place save. Before a save overwrites bytes of a document's file, it writes
// the bytes it will overwrite to a journal beside the file and syncs it; it removes the journal
// once the new bytes are synced. Whoever opens the file next and finds a journal puts the old
// bytes back first (save_recovery.h). So a kill at any moment leaves the old or the new
// contents, never a mix.
//
// A journal only describes the file it was written for: it names that file (device, inode,
// birth time where the file system keeps one, size) and records, besides the old bytes, what
// the save writes, so that recovery can tell a torn save from bytes that another program wrote
// since. The new bytes are recorded per piece of a run that lies within one aligned block of
// kPieceSize bytes (the page cache writes and loses no less than that): a piece of up to 8
// bytes as the bytes themselves, a longer one as a 64-bit hash.
//
// Format, all numbers little-endian:
//   8 bytes  "NMBJRNL2"
//   u64      device, inode, birth time (ns since 1970, 0 when unknown), size of the file
//   u64      number of runs, then per run in ascending order, runs apart by at least one byte:
//            u64 offset, u64 length, the old bytes, the record of the new bytes (pieces)
//   u64      hash of every byte before it
// It is written through a temporary file and a rename, so it is whole or absent; the hash and
// the exact length catch anything else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace wqz_nimbrel {

// A 64-bit hash of bytes, fast on long runs; not for secrets.
uint64_t hashBytes64(const uint8_t* bytes, size_t count);

struct SaveJournal {
    static constexpr uint64_t kPieceSize = 512;
    // Magic and identity: what a look at the start of a journal tells.
    static constexpr size_t kHeaderSize = 8 + 4 * 8;

    struct Identity {
        uint64_t device = 0;
        uint64_t inode = 0;
        uint64_t birthTime = 0;
        uint64_t size = 0;
        bool operator==(const Identity&) const = default;
    };
    struct Run {
        uint64_t offset = 0;
        std::vector<uint8_t> oldBytes;
        std::vector<uint8_t> newRecord;  // per piece: its bytes (up to 8) or its hash
    };
    Identity identity;
    std::vector<Run> runs;

    // Records that a save overwrites [offset, offset + count), old by new bytes. Calls come in
    // ascending order; a run that touches the previous one extends it.
    void add(uint64_t offset, const uint8_t* oldBytes, const uint8_t* newBytes, uint64_t count);

    std::vector<uint8_t> encode() const;
    // False for anything that is not one whole, intact journal.
    static bool decode(const std::vector<uint8_t>& bytes, SaveJournal& out);
    // Reads the identity from the first kHeaderSize bytes; false when they are no journal's.
    static bool decodeIdentity(const std::vector<uint8_t>& start, Identity& out);
    // The largest journal that any save of a file of that size writes.
    static uint64_t maxEncodedSize(uint64_t fileSize);

    // What the bytes now at [offset, offset + count) of a run are, count ending on a piece
    // boundary or at the run's end: its old bytes, its new bytes, or neither, piece by piece.
    enum class Fit { Old, NewOrMixed, Neither };
    static Fit fit(const Run& run, uint64_t offset, const uint8_t* now, uint64_t count);

private:
    std::vector<uint8_t> pending_;  // new bytes of the last run's unfinished piece
};

}  // namespace wqz_nimbrel
