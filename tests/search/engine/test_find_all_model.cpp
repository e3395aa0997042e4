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

}  // namespace
