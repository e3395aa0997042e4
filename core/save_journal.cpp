/*
 * Builds, stores and checks save journals. add() collects overwritten ranges into runs: old bytes
 * are kept whole, and new bytes are cut at piece boundaries and kept as a record per piece, with
 * pending_ holding the last run's unfinished piece. encode() lays out the header, the runs and a
 * trailing hash, and decode() undoes it, rejecting any field that breaks the layout. fit() holds
 * bytes read back from the file against one run, piece by piece, to tell old contents from new or
 * mixed ones.
 */
#include "core/save_journal.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace wqz_nimbrel {

namespace {

constexpr uint8_t kMagic[8] = {'N', 'M', 'B', 'J', 'R', 'N', 'L', '2'};
constexpr uint64_t kPiece = SaveJournal::kPieceSize;
constexpr uint64_t kRawPiece = 8;  // pieces up to this long are recorded as themselves

// Reads eight bytes as little-endian on any host, swapping only on big-endian machines, so
// journals read the same everywhere.
uint64_t loadLE64(const uint8_t* p) {
    uint64_t value;
    std::memcpy(&value, p, 8);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    value = __builtin_bswap64(value);
#endif
    return value;
}

// Writes the low byte first, the order loadLE64 reads back.
void putU64(std::vector<uint8_t>& out, uint64_t value) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The shifts fold the high half into the low before and after the multiply, so every input bit
// reaches the low bits.
uint64_t mix(uint64_t x) {
    x ^= x >> 32;
    x *= 0xD6E8FEB86659FD93ull;
    x ^= x >> 32;
    return x;
}

// The boundary strictly after offset: with 512-byte pieces, offsets 700 and 512 both give 1024.
uint64_t pieceEnd(uint64_t offset) { return offset / kPiece * kPiece + kPiece; }

// Bytes of the record of the new bytes of [from, to).
uint64_t recordSize(uint64_t from, uint64_t to) {
    // Each piece costs min(its length, 8) bytes. For [500, 1500): pieces [500,512), [512,1024) and
    // [1024,1500) are each longer than 8, so 8 + 8 + 8 = 24; for [10, 14) it is 4.
    if (from >= to) return 0;
    const uint64_t firstEnd = std::min(to, pieceEnd(from));
    uint64_t total = std::min(firstEnd - from, kRawPiece);
    if (firstEnd == to) return total;
    const uint64_t lastStart = (to - 1) / kPiece * kPiece;
    total += (lastStart - firstEnd) / kPiece * kRawPiece;
    return total + std::min(to - lastStart, kRawPiece);
}

// A record is the bytes themselves or an 8-byte hash, so its size is always min(count, 8), as
// recordSize counts.
void appendRecord(std::vector<uint8_t>& out, const uint8_t* bytes, size_t count) {
    if (count <= kRawPiece) {
        out.insert(out.end(), bytes, bytes + count);
    } else {
        putU64(out, hashBytes64(bytes, count));
    }
}

bool recordHolds(const uint8_t* record, const uint8_t* bytes, size_t count) {
    if (count <= kRawPiece) return std::memcmp(record, bytes, count) == 0;
    return loadLE64(record) == hashBytes64(bytes, count);
}

// Reads the journal's fields in order; every read checks the length first.
class Reader {
public:
    Reader(const uint8_t* bytes, size_t size) : p_(bytes), left_(size) {}
    bool u64(uint64_t& value) {
        if (left_ < 8) return false;
        value = loadLE64(p_);
        p_ += 8;
        left_ -= 8;
        return true;
    }
    // count is checked against left_ before it is narrowed, so a huge length from a damaged
    // journal fails instead of wrapping.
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

}  // namespace

uint64_t hashBytes64(const uint8_t* bytes, size_t count) {
    // The count seeds the hash and is mixed in again at the end, so inputs that differ only in
    // trailing zero bytes still hash differently.
    uint64_t h = 0x9E3779B97F4A7C15ull ^ (count * 0xFF51AFD7ED558CCDull);
    size_t i = 0;
    if (count >= 32) {
        // Four independent lanes keep the multiplier busy: long runs hash at memory speed.
        uint64_t lane[4] = {h, h + 1, h + 2, h + 3};
        for (; i + 32 <= count; i += 32)
            for (int k = 0; k < 4; ++k) lane[k] = mix(lane[k] ^ loadLE64(bytes + i + 8 * k)) + i;
        for (uint64_t l : lane) h = mix(h ^ l);
    }
    for (; i + 8 <= count; i += 8) h = mix(h ^ loadLE64(bytes + i)) + i;
    uint64_t tail = 0;
    // The last 0 to 7 bytes are packed little-endian into one word.
    for (size_t k = 0; i + k < count; ++k) tail |= uint64_t(bytes[i + k]) << (8 * k);
    return mix(mix(h ^ tail) ^ count);
}

void SaveJournal::add(uint64_t offset, const uint8_t* oldBytes, const uint8_t* newBytes, uint64_t count) {
    if (count == 0) return;
    // A run is extended only when offset equals its end, counted by its old bytes.
    const bool extends = !runs.empty() && runs.back().offset + runs.back().oldBytes.size() == offset;
    if (!extends) {
        // Starting a new run ends the old one, so its unfinished piece is recorded now.
        if (!runs.empty() && !pending_.empty()) appendRecord(runs.back().newRecord, pending_.data(), pending_.size());
        pending_.clear();
        runs.push_back({offset, {}, {}});
    }
    Run& run = runs.back();
    run.oldBytes.insert(run.oldBytes.end(), oldBytes, oldBytes + count);
    // Reserves the record of the whole run so far, which recordSize computes exactly.
    run.newRecord.reserve(static_cast<size_t>(recordSize(run.offset, offset + count)));
    while (count > 0) {
        const uint64_t end = pieceEnd(offset);
        const size_t take = static_cast<size_t>(std::min(count, end - offset));
        // A piece that starts on a boundary and is filled by one call is hashed straight from the
        // caller's bytes. Otherwise bytes gather in pending_ until the piece ends: adding 100
        // bytes at 500 records [500,512) and leaves [512,600) pending for a later call at 600.
        if (pending_.empty() && offset + take == end && offset % kPiece == 0) {
            appendRecord(run.newRecord, newBytes, take);  // a whole piece: no copy
        } else {
            pending_.insert(pending_.end(), newBytes, newBytes + take);
            if (offset + take == end) {
                appendRecord(run.newRecord, pending_.data(), pending_.size());
                pending_.clear();
            }
        }
        offset += take;
        newBytes += take;
        count -= take;
    }
}

std::vector<uint8_t> SaveJournal::encode() const {
    size_t total = kHeaderSize + 16;
    // Each run may add one pending record of up to 8 bytes.
    for (const Run& run : runs) total += 16 + run.oldBytes.size() + run.newRecord.size() + kRawPiece;
    std::vector<uint8_t> out;
    out.reserve(total);
    for (uint8_t c : kMagic) out.push_back(c);
    putU64(out, identity.device);
    putU64(out, identity.inode);
    putU64(out, identity.birthTime);
    putU64(out, identity.size);
    putU64(out, runs.size());
    for (size_t i = 0; i < runs.size(); ++i) {
        const Run& run = runs[i];
        putU64(out, run.offset);
        putU64(out, run.oldBytes.size());
        out.insert(out.end(), run.oldBytes.begin(), run.oldBytes.end());
        out.insert(out.end(), run.newRecord.begin(), run.newRecord.end());
        // The last run's unfinished piece is recorded here, so add() may still extend it.
        if (i + 1 == runs.size() && !pending_.empty()) appendRecord(out, pending_.data(), pending_.size());
    }
    // The hash covers the magic and the header too.
    putU64(out, hashBytes64(out.data(), out.size()));
    return out;
}

bool SaveJournal::decodeIdentity(const std::vector<uint8_t>& start, Identity& out) {
    out = Identity{};
    if (start.size() < kHeaderSize || std::memcmp(start.data(), kMagic, sizeof kMagic) != 0) return false;
    Reader in(start.data() + sizeof kMagic, kHeaderSize - sizeof kMagic);
    return in.u64(out.device) && in.u64(out.inode) && in.u64(out.birthTime) && in.u64(out.size);
}

bool SaveJournal::decode(const std::vector<uint8_t>& bytes, SaveJournal& out) {
    out = SaveJournal{};
    // The minimum is the header, the run count and the trailing hash.
    if (bytes.size() < kHeaderSize + 16 || !decodeIdentity(bytes, out.identity)) return false;
    const size_t body = bytes.size() - 8;
    if (loadLE64(bytes.data() + body) != hashBytes64(bytes.data(), body)) return false;
    Reader in(bytes.data() + kHeaderSize, body - kHeaderSize);
    uint64_t count = 0;
    if (!in.u64(count)) return false;
    const uint64_t size = out.identity.size;
    uint64_t nextFree = 0;  // runs are ascending and apart
    for (uint64_t i = 0; i < count; ++i) {
        Run run;
        uint64_t length = 0;
        if (!in.u64(run.offset) || !in.u64(length)) return false;
        // Lengths of zero, runs that overlap or touch the one before, and runs past the file's
        // size are refused. Comparing against size - offset avoids the overflow of offset +
        // length.
        if (length == 0 || run.offset < nextFree || run.offset > size || length > size - run.offset) return false;
        // The record's length is not stored: recordSize derives it from the run's bounds.
        if (!in.bytes(length, run.oldBytes) || !in.bytes(recordSize(run.offset, run.offset + length), run.newRecord))
            return false;
        nextFree = run.offset + length + 1;
        out.runs.push_back(std::move(run));
    }
    // Bytes left over mean no journal this code wrote.
    return in.left() == 0;
}

uint64_t SaveJournal::maxEncodedSize(uint64_t fileSize) {
    // A run of n bytes costs at most 16 + 2n, and runs lie apart: the most is one-byte runs
    // with one byte between them, 18 bytes for every two bytes of the file.
    const uint64_t fixed = kHeaderSize + 16;
    // Sizes whose bound would overflow get the maximum instead.
    if (fileSize > (std::numeric_limits<uint64_t>::max() - fixed) / 9 - 1) return std::numeric_limits<uint64_t>::max();
    return fixed + 9 * (fileSize + 1);
}

SaveJournal::Fit SaveJournal::fit(const Run& run, uint64_t offset, const uint8_t* now, uint64_t count) {
    const uint64_t from = offset - run.offset;
    if (std::memcmp(now, run.oldBytes.data() + from, static_cast<size_t>(count)) == 0) return Fit::Old;
    // recordSize over [run.offset, offset) lands on the record of the piece that starts at offset,
    // so offset must be the run's start or a piece boundary.
    const uint8_t* record = run.newRecord.data() + recordSize(run.offset, offset);
    const uint8_t* old = run.oldBytes.data() + from;
    for (uint64_t done = 0; done < count;) {
        const size_t n = static_cast<size_t>(std::min(count - done, pieceEnd(offset + done) - (offset + done)));
        // A piece passes when it still holds its old bytes or matches its record, so a save torn
        // between pieces still counts as NewOrMixed.
        if (std::memcmp(now + done, old + done, n) != 0 && !recordHolds(record, now + done, n)) return Fit::Neither;
        record += std::min<uint64_t>(n, kRawPiece);
        done += n;
    }
    return Fit::NewOrMixed;
}

}  // namespace wqz_nimbrel
