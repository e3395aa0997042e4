// The find-all engine against the plain model: random documents (read into memory, mapped or
// new, with edits and appended bytes) and random queries, searched with 1, 2, 3 and 8 threads.
#include <gtest/gtest.h>

#include <random>

#include "tests/search/matching/naive_search.h"
#include "search/engine/search_worker.h"
#include "search/text/unicode_search.h"
#include "tests/search/matching/search_fixtures.h"
#include "tests/search/engine/worker_support.h"

using namespace wqz_nimbrel;
using namespace worker_support;

namespace {

void expectDetails(const SearchResult& r, const Bytes& doc, const SearchRequest& request) {
    Bytes bytes(doc.begin() + r.offset, doc.begin() + r.offset + r.length);
    if (request.encodingId.empty()) {
        EXPECT_TRUE(r.isHex && r.exact && r.sameIgnoringDiacritics);
        EXPECT_EQ(r.encodingLabel, L"HEX");
        return;
    }
    EXPECT_FALSE(r.isHex);
    EXPECT_EQ(r.displayText, UnicodeSearch::DecodeText(bytes, request.encodingId));
    EXPECT_EQ(r.exact, bytes == request.exactBytes);
    EXPECT_EQ(r.detectedForm, UnicodeSearch::DetectNormForm(r.displayText));
    bool ascii = std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b < 0x80; });
    bool asciiEncoding = request.encodingId == "UTF-8" || UnicodeSearch::IsSingleByteEncoding(request.encodingId);
    EXPECT_EQ(r.encodingLabel, ascii && asciiEncoding ? L"ASCII" : request.encodingLabel) << request.encodingId;
}

TEST(FindAllModel, RandomDocumentsAndQueriesWithOneToEightThreads) {
    std::mt19937 rng(2024);
    for (int round = 0; round < 10; ++round) {
        fixtures::Case c = fixtures::RandomCase(rng);
        const size_t size = std::uniform_int_distribution<size_t>(0x100000, 0x180000)(rng);
        Bytes bytes = fixtures::RandomDocument(rng, c, size);
        // Matches across the slice boundaries of every thread count below.
        for (uint32_t n : {2u, 3u, 8u}) {
            for (uint32_t i = 1; i < n; ++i) {
                size_t boundary = i * (size / n);
                fixtures::Plant(bytes, c, boundary - 1 - rng() % 3);
            }
        }
        Document doc(bytes, round % 3);
        // Edits over the stored bytes and bytes appended past the end.
        for (int e = 0; e < 20; ++e) {
            Bytes piece = fixtures::RandomDocument(rng, c, 1 + rng() % 12);
            doc.overwrite(rng() % (size - 16), piece);
        }
        doc.overwrite(size / 2 - 2, c.request.exactBytes.empty() ? c.request.patterns[0] : c.request.exactBytes);
        for (int a = 0; a < 40; ++a) doc.append(static_cast<uint8_t>(rng()));
        ASSERT_TRUE(doc.agrees());

        std::vector<uint32_t> lengths = naive::LengthsAt(doc.bytes(), c.spec);
        SearchWorker worker;
        for (uint32_t threads : {1u, 2u, 3u, 8u}) {
            worker.SetHardwareThreads(threads);
            worker.StartFindAll(doc.file(), c.request);
            ASSERT_TRUE(waitDone(worker));
            ASSERT_TRUE(worker.IsCompleted());
            auto results = worker.GetResults();
            auto expected = naive::FindAll(doc.bytes(), c.spec, workersFor(doc.bytes().size(), threads), lengths);
            ASSERT_EQ(offsetsOf(results), expected) << "round " << round << " threads " << threads;
            EXPECT_FALSE(worker.IsTruncated());
            SearchResult first;
            EXPECT_EQ(worker.GetFirstResult(first), !expected.empty());
            if (!expected.empty()) {
                EXPECT_EQ(first.offset, expected.front().first);
            }
            for (size_t i = 0; i < results.size(); i += 1 + results.size() / 50) {
                expectDetails(results[i], doc.bytes(), c.request);
            }
            worker.ResetCompleted();
        }
    }
}

// Matches that straddle every kind of seam of the in-place read: edits inside a match (the same
// bytes written again, or one byte changed), the end of the file's bytes and the appended bytes
// after it, both stored appended bytes and edited ones.
TEST(FindAllModel, MatchesAcrossTheSeamsOfEditsAndAppendedBytes) {
    std::mt19937 rng(77);
    for (int round = 0; round < 6; ++round) {
        fixtures::Case c = fixtures::RandomCase(rng);
        const Bytes& query = c.request.exactBytes.empty() ? c.request.patterns[0] : c.request.exactBytes;
        if (query.size() < 2) continue;
        const size_t size = 0x140000 + rng() % 0x1000;
        Bytes bytes = fixtures::RandomDocument(rng, c, size);
        std::vector<size_t> planted;
        for (size_t at = rng() % 4096; at + query.size() < size - 64; at += 20000 + rng() % 60000) {
            fixtures::Plant(bytes, c, at);
            planted.push_back(at);
        }
        // The first part of a match ends the file; the rest is appended.
        const size_t split = 1 + rng() % (query.size() - 1);
        std::copy(query.begin(), query.begin() + static_cast<ptrdiff_t>(split), bytes.end() - static_cast<ptrdiff_t>(split));
        Document doc(bytes, round % 3);
        for (size_t at : planted) {
            size_t from = rng() % query.size();
            size_t n = 1 + rng() % (query.size() - from);
            Bytes piece(query.begin() + static_cast<ptrdiff_t>(from), query.begin() + static_cast<ptrdiff_t>(from + n));
            if (rng() % 4 == 0) piece[0] ^= 0x20;  // sometimes the edit spoils or recases the match
            doc.overwrite(at + from, piece);
        }
        Bytes rest(query.begin() + static_cast<ptrdiff_t>(split), query.end());
        if (round % 2 == 0) {
            doc.appendEdited(rest);
        } else {
            for (uint8_t b : rest) doc.append(b);
        }
        doc.appendEdited(query);
        for (uint8_t b : query) doc.append(b);
        ASSERT_TRUE(doc.agrees());

        std::vector<uint32_t> lengths = naive::LengthsAt(doc.bytes(), c.spec);
        SearchWorker worker;
        for (uint32_t threads : {1u, 3u, 8u}) {
            worker.SetHardwareThreads(threads);
            worker.StartFindAll(doc.file(), c.request);
            ASSERT_TRUE(waitDone(worker));
            auto expected = naive::FindAll(doc.bytes(), c.spec, workersFor(doc.bytes().size(), threads), lengths);
            ASSERT_EQ(offsetsOf(worker.GetResults()), expected) << "round " << round << " threads " << threads;
            ASSERT_GE(expected.size(), planted.size() / 2);
            worker.ResetCompleted();
        }
    }
}

}  // namespace
