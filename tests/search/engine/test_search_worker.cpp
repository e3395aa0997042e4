// The find-all engine on real documents: its records, its flags, the thread rule, the cap on
// results, stopping and restarting, failures to start threads, and the single-result search.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <random>
#include <thread>

#include "core/file.h"
#include "tests/search/matching/naive_search.h"
#include "search/engine/search_worker.h"
#include "core/thread_start.h"
#include "search/text/unicode_search.h"
#include "tests/search/engine/worker_support.h"

using namespace wqz_nimbrel;

namespace {

using namespace worker_support;

// One worker serves every case; each StartFindAll replaces the previous results.
TEST(FindAll, SmallCasesAndRecords) {
    SearchWorker worker;
    auto run = [&](File* file, const SearchRequest& r) {
        worker.StartFindAll(file, r);
        EXPECT_TRUE(waitDone(worker));
        return worker.GetResults();
    };
    // Matches of one scan never overlap.
    std::unique_ptr<File> six(File::createFromBuffer(Bytes(6, 0x41)));
    SearchQuery hex;
    hex.text = L"41 41";
    // Six 0x41 bytes give matches at 0, 2 and 4, not at 1 or 3, because the scan resumes after
    // each match. The seven-byte pattern is longer than the document, so it finds nothing.
    EXPECT_EQ(offsetsOf(run(six.get(), BuildSearchRequest(hex))), (naive::Matches{{0, 2}, {2, 2}, {4, 2}}));
    hex.text = L"41 41 41 41 41 41 41";
    EXPECT_TRUE(run(six.get(), BuildSearchRequest(hex)).empty());

    std::unique_ptr<File> bin(File::createFromBuffer({0x00, 0x0A, 0xFF, 0x0A}));
    hex.text = L"0a ff";
    auto results = run(bin.get(), BuildSearchRequest(hex));
    ASSERT_EQ(results.size(), 1u);
    // The hex query is typed in lower case, but displayText shows the matched bytes in upper case.
    EXPECT_EQ(results[0].displayText, L"0A FF");
    EXPECT_EQ(results[0].encodingLabel, L"HEX");
    EXPECT_TRUE(results[0].exact && results[0].isHex);

    // The three-argument start: offsets and lengths only.
    worker.StartFindAll(bin.get(), Bytes{0x0A}, false);
    ASSERT_TRUE(waitDone(worker));
    results = worker.GetResults();
    ASSERT_EQ(results.size(), 2u);
    // The second record at offset 3 has empty text and label, and isHex is false.
    EXPECT_TRUE(results[1].displayText.empty() && results[1].encodingLabel.empty() && !results[1].isHex);

    // Labels: "ASCII" only where bytes below 0x80 are ASCII text.
    SearchQuery text;
    text.type = SearchType::Text;
    text.normForm = NormForm::Exact;
    text.caseInsensitive = true;
    text.text = L"ab";
    for (const auto& [encoding, label] : std::vector<std::pair<std::string, std::wstring>>{
             {"UTF-8", L"ASCII"}, {"windows-1252", L"ASCII"}, {"UTF-16LE", L"UTF-16 LE"}}) {
        text.encoding = encoding;
        SearchRequest r = BuildSearchRequest(text);
        Bytes content = UnicodeSearch::EncodeText(L"xAbx", encoding);
        std::unique_ptr<File> f(File::createFromBuffer(content));
        results = run(f.get(), r);
        ASSERT_EQ(results.size(), 1u) << encoding;
        EXPECT_EQ(results[0].encodingLabel, label) << encoding;
        EXPECT_EQ(results[0].displayText, L"Ab");
        // "Ab" matches only through case folding, so it is not exact.
        EXPECT_FALSE(results[0].exact);
    }
    text.encoding = "UTF-8";
    text.text = L"caf\u00e9";
    text.normForm = NormForm::All;
    // The first match, "Cafe", is followed by a combining acute that is not part of it. The second
    // match is the precomposed é, which is detected as NFC.
    std::unique_ptr<File> cafe(File::createFromBuffer(UnicodeSearch::EncodeText(L"Cafe\u0301 caf\u00e9", "UTF-8")));
    results = run(cafe.get(), BuildSearchRequest(text));
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].displayText, L"Cafe");
    EXPECT_FALSE(results[0].sameIgnoringDiacritics);  // the mark is outside the match
    EXPECT_EQ(results[1].displayText, L"caf\u00e9");
    EXPECT_TRUE(results[1].exact && results[1].sameIgnoringDiacritics);
    EXPECT_EQ(results[1].detectedForm, NormForm::NFC);
}

// Below 1 MiB only one thread is used. At 1 MiB, 32 hardware threads give 16 slices of 65536
// bytes. With 0 hardware threads the count is 4, and maxThreads caps every result.
TEST(FindAll, ThreadCountRule) {
    SearchWorker w;
    EXPECT_EQ(w.ResolveThreadCount(0xFFFFF, 8), 1u);
    EXPECT_EQ(w.ResolveThreadCount(0x100000, 32), 16u);  // at least 64 KiB each
    EXPECT_EQ(w.ResolveThreadCount(0x100000, 8), 8u);
    EXPECT_EQ(w.ResolveThreadCount(1ull << 40, 0), 4u);
    w.maxThreads = 2;
    EXPECT_EQ(w.ResolveThreadCount(1ull << 30, 8), 2u);
    EXPECT_EQ(w.ResolveThreadCount(1ull << 30, 0), 2u);
    w.maxThreads = 1;
    EXPECT_EQ(w.ResolveThreadCount(1ull << 30, 8), 1u);
    EXPECT_EQ(SearchWorker::ComputeMaxPatternLen({{1, 2, 3}, {1}}, {}), 3u);
    // A two-character pattern counts as 8 bytes here, outranking the 3-byte pattern.
    EXPECT_EQ(SearchWorker::ComputeMaxPatternLen({{1, 2, 3}}, {L"ab"}), 8u);
}

TEST(FindAll, AnOverlapAsLongAsASliceLowersTheThreadCount) {
    // A pattern of 140000 bytes is longer than 8 slices of 1 MiB (131072 bytes), so 7 slices
    // of 149796 are used. The pattern X X occurs twice in X X X, at s and s + 70000: eight
    // slices would own both in one slice and keep the first only, seven split them.
    Bytes x(70000, 'a');
    x[0] = 'b';
    Bytes pattern(140000, 'a');
    pattern[0] = pattern[70000] = 'b';
    Bytes bytes(0x100000, 'c');
    // s lies 100 bytes past the eight-slice boundary at 131072. s + 70000 = 201172 lies past the
    // seven-slice boundary at 149796, so seven slices put the two matches in different slices.
    const size_t s = 131072 + 100;
    for (int k = 0; k < 3; ++k) std::copy(x.begin(), x.end(), bytes.begin() + s + k * x.size());
    std::unique_ptr<File> file(File::createFromBuffer(bytes));
    SearchWorker worker;
    worker.SetHardwareThreads(8);
    worker.StartFindAll(file.get(), pattern, false);
    ASSERT_TRUE(waitDone(worker));
    EXPECT_EQ(offsetsOf(worker.GetResults()), (naive::Matches{{s, 140000}, {s + 70000, 140000}}));
    naive::Spec spec;
    spec.patterns = {pattern};
    EXPECT_EQ(offsetsOf(worker.GetResults()), naive::FindAll(bytes, spec, 8, naive::LengthsAt(bytes, spec)));
}

TEST(FindAll, AtMostAMillionMatchesTheLowestOffsets) {
    SearchWorker worker;
    worker.SetHardwareThreads(8);
    struct Case {
        size_t size;
        size_t matches;
        bool truncated;
    };
    // Eight slices of 250000 bytes hold 125000 matches of 00 00 each; two more bytes in the
    // last slice make one match too many.
    for (const Case& c : {Case{2000000, 1000000, false}, Case{2000002, 1000000, true}, Case{3 << 20, 1000000, true}}) {
        // With 8 threads, 2000000 bytes give exactly 1000000 matches; 3 << 20 bytes hold 1572864,
        // and only the lowest 1000000 are kept.
        std::unique_ptr<File> zeros(File::createFromBuffer(Bytes(c.size, 0)));
        worker.StartFindAll(zeros.get(), Bytes{0, 0}, false);
        ASSERT_TRUE(waitDone(worker));
        auto results = worker.GetResults();
        ASSERT_EQ(results.size(), c.matches) << c.size;
        EXPECT_EQ(worker.IsTruncated(), c.truncated) << c.size;
        // Matches of 00 00 do not overlap, so the i-th match is at 2i. Every 99991st match and the
        // last are checked.
        for (size_t i = 0; i < results.size(); i += 99991) EXPECT_EQ(results[i].offset, 2 * i);
        EXPECT_EQ(results.back().offset, 2 * (results.size() - 1));
    }
}

// Four starts that end at once: a null file, an empty document, an empty pattern list, and a
// single-result search on a null file. Each must finish within the call, with no waiting, and must
// clear the previous 100 results.
TEST(FindAll, AnEarlyCompletionClearsTheLastSearch) {
    std::unique_ptr<File> file(File::createFromBuffer(Bytes(100, 'x')));
    std::unique_ptr<File> empty(File::createNew());
    std::atomic<int> callbacks{0};
    SearchWorker worker;
    worker.onComplete = [&] { callbacks.fetch_add(1); };
    auto fill = [&] {
        worker.StartFindAll(file.get(), Bytes{'x'}, false);
        ASSERT_TRUE(waitDone(worker));
        ASSERT_TRUE(worker.HasResult());
        ASSERT_EQ(worker.GetResults().size(), 100u);
    };
    for (int variant = 0; variant < 4; ++variant) {
        fill();
        int before = callbacks.load();
        switch (variant) {
            case 0: worker.StartFindAll(nullptr, Bytes{'x'}, false); break;
            case 1: worker.StartFindAll(empty.get(), Bytes{'x'}, false); break;
            // The long overload, called with no patterns at all.
            case 2: worker.StartFindAll(file.get(), PatternList{}, false, {}, {}, false, NormForm::Exact, L"", "", {}, L""); break;
            case 3: worker.StartSearch(nullptr, Bytes{'x'}, 0, true, false); break;
        }
        EXPECT_FALSE(worker.IsSearching());
        EXPECT_TRUE(worker.IsCompleted());
        EXPECT_FALSE(worker.HasResult());
        EXPECT_TRUE(worker.GetResults().empty());
        SearchResult first;
        EXPECT_FALSE(worker.GetFirstResult(first));
        // Only the StartSearch variant leaves find-all mode.
        EXPECT_EQ(worker.IsFindAllMode(), variant != 3);
        EXPECT_EQ(callbacks.load(), before);  // nothing started, nothing to announce
    }
    // A zero-length pattern or a document shorter than the pattern: no matches.
    worker.StartFindAll(file.get(), Bytes{}, false);
    ASSERT_TRUE(waitDone(worker));
    EXPECT_TRUE(worker.IsCompleted() && worker.GetResults().empty());
}

// FailNextThreadStartsForTest makes the coming thread starts fail. The search must still complete,
// call onComplete exactly once, and give the same matches as the eight-slice model.
TEST(FindAll, AThreadThatCannotStartNeverHangsTheSearch) {
    std::mt19937 rng(9);
    Bytes bytes(0x140000);
    for (auto& b : bytes) b = static_cast<uint8_t>("ab"[rng() % 2]);
    std::unique_ptr<File> file(File::createFromBuffer(bytes));
    naive::Spec spec;
    spec.patterns = {{'a', 'b', 'b', 'a'}};
    auto lengths = naive::LengthsAt(bytes, spec);
    SearchWorker worker;
    worker.SetHardwareThreads(8);
    // 1: the coordinator itself; 3: three of the eight workers.
    for (int failures : {1, 3}) {
        std::atomic<int> callbacks{0};
        worker.onComplete = [&] { callbacks.fetch_add(1); };
        FailNextThreadStartsForTest(failures);
        worker.StartFindAll(file.get(), spec.patterns[0], false);
        ASSERT_TRUE(waitDone(worker));
        // Cleared after each run so that a count left unused cannot fail a thread of the next run.
        FailNextThreadStartsForTest(0);
        EXPECT_TRUE(worker.IsCompleted());
        EXPECT_EQ(callbacks.load(), 1);
        EXPECT_EQ(offsetsOf(worker.GetResults()), naive::FindAll(bytes, spec, 8, lengths)) << failures;
    }
}

// A 24 MiB run of zeros searched for 00 yields far more candidates than the cap. The delays of 0
// to 20 ms move where the stop lands.
TEST(FindAll, StoppingDiscardsTheSearch) {
    // Millions of candidates: a stop lands in the middle of the scan or of the merge.
    std::unique_ptr<File> zeros(File::createFromBuffer(Bytes(24 << 20, 0)));
    SearchWorker worker;
    worker.SetHardwareThreads(4);
    for (int delayMs : {0, 1, 5, 20}) {
        worker.StartFindAll(zeros.get(), PatternList{{0}}, false, {}, {}, false, NormForm::Exact, L"00", "", {}, L"");
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        worker.StopSearch();
        EXPECT_FALSE(worker.IsSearching());
        EXPECT_FALSE(worker.IsCompleted());
        worker.ResetCompleted();
        // A stopped search leaves either nothing or a full capped list, never a partial one.
        EXPECT_TRUE(worker.GetResults().empty() || worker.GetResults().size() == SearchWorker::kMaxResults);
    }
}

// Each round starts on A, edits A while it is read, sometimes stops, then starts B without
// waiting. The results must be exactly B's model, with nothing from A.
TEST(FindAll, StopAndRestartNeverShowsTheOldSearch) {
    std::mt19937 rng(17);
    Bytes a(0x120000), b(0x120000);
    for (auto& x : a) x = static_cast<uint8_t>("xyA"[rng() % 3]);
    for (auto& x : b) x = static_cast<uint8_t>("xyB"[rng() % 3]);
    Document docA(a, 1), docB(b, 0);
    naive::Spec specA, specB;
    specA.patterns = {{'A', 'x'}};
    specB.patterns = {{'B', 'y'}};
    SearchWorker worker;
    std::atomic<int> callbacks{0};
    worker.onComplete = [&] { callbacks.fetch_add(1); };
    std::vector<uint32_t> lengthsB = naive::LengthsAt(docB.bytes(), specB);
    for (int round = 0; round < 40; ++round) {
        uint32_t threads = 1 + rng() % 8;
        worker.SetHardwareThreads(threads);
        worker.StartFindAll(docA.file(), specA.patterns[0], false);
        // Edits and appended bytes while the search reads the document.
        for (int e = 0; e < 3; ++e) docA.overwrite(rng() % a.size(), {'A', 'x'});
        docA.append('A');
        if (rng() % 2) std::this_thread::sleep_for(std::chrono::microseconds(rng() % 3000));
        if (rng() % 2) worker.StopSearch();
        // The owner edits the other document meanwhile.
        const uint64_t at = 1 + rng() % 1000;
        docB.overwrite(at, {'z'});
        // The pattern is two bytes, so only matches starting at at - 1 or at cover the edited
        // byte. Because at is at least 1, at - 1 never underflows.
        for (uint64_t p = at - 1; p <= at; ++p) lengthsB[p] = naive::MatchAt(docB.bytes(), p, b.size(), specB);
        worker.StartFindAll(docB.file(), specB.patterns[0], false);
        ASSERT_TRUE(waitDone(worker));
        ASSERT_TRUE(worker.IsCompleted());
        auto expected = naive::FindAll(docB.bytes(), specB, workersFor(b.size(), threads), lengthsB);
        ASSERT_EQ(offsetsOf(worker.GetResults()), expected) << round;
        worker.ResetCompleted();
    }
    // Each round's B search completes; unstopped A searches that finish first may add calls, hence
    // at least 40.
    EXPECT_GE(callbacks.load(), 40);
    EXPECT_TRUE(docA.agrees());
}

// Many edits and appended bytes on the owner's thread while eight workers read the mapped
// document in place: the search must not disturb the document, and one run after the edits
// finds exactly what the model holds.
TEST(FindAll, EditsDuringSearchesOfAMappedDocument) {
    std::mt19937 rng(23);
    Bytes bytes(0x300000);
    for (auto& x : bytes) x = static_cast<uint8_t>("xyAa"[rng() % 4]);
    Document doc(bytes, 1);
    naive::Spec spec;
    spec.patterns = {{'a', 'x', 'y'}};
    spec.caseInsensitive = true;
    SearchWorker worker;
    worker.SetHardwareThreads(8);
    for (int round = 0; round < 20; ++round) {
        worker.StartFindAll(doc.file(), spec.patterns[0], true);
        // Edits keep landing while the workers run, so these runs are checked only for order and
        // bounds, not against the model.
        while (worker.IsSearching()) {
            Bytes piece(1 + rng() % 9);
            for (auto& x : piece) x = static_cast<uint8_t>("xyAa"[rng() % 4]);
            doc.overwrite(rng() % (bytes.size() - 16), piece);
            if (rng() % 8 == 0) doc.appendEdited({'a', 'X', 'y'});
        }
        ASSERT_TRUE(waitDone(worker));
        auto results = worker.GetResults();
        EXPECT_TRUE(std::is_sorted(results.begin(), results.end(),
                                   [](const SearchResult& a, const SearchResult& b) { return a.offset < b.offset; }));
        // The document only grows, so every reported match must end within its current size.
        for (const auto& r : results) ASSERT_LE(r.offset + r.length, doc.bytes().size());
        worker.ResetCompleted();
    }
    EXPECT_TRUE(doc.agrees());
    // With no more edits, one run must match the model exactly.
    worker.StartFindAll(doc.file(), spec.patterns[0], true);
    ASSERT_TRUE(waitDone(worker));
    auto lengths = naive::LengthsAt(doc.bytes(), spec);
    EXPECT_EQ(offsetsOf(worker.GetResults()), naive::FindAll(doc.bytes(), spec, workersFor(doc.bytes().size(), 8), lengths));
}

TEST(SingleResult, NearestMatchInEitherDirection) {
    //                          0123456789
    std::unique_ptr<File> file(File::createFromBuffer({'a', 'B', 'x', 'x', 'a', 'b', 'x', 'a', 'b', 'x'}));
    SearchWorker worker;
    struct Case {
        uint64_t start;
        bool forward;
        int64_t expected;
    };
    const Case cases[] = {
        {0, true, 4},   {4, true, 4},    {5, true, 7},     {8, true, 4},  {9, true, 4},  {100, true, 4},
        {0, false, 7},  {3, false, 7},   {4, false, 4},    {6, false, 4}, {9, false, 7}, {100, false, 7},
    };
    for (const auto& c : cases) {
        worker.StartSearch(file.get(), Bytes{'a', 'b'}, c.start, c.forward, false);
        ASSERT_TRUE(waitDone(worker));
        ASSERT_TRUE(worker.IsCompleted());
        EXPECT_FALSE(worker.IsFindAllMode());
        SearchResult r;
        ASSERT_TRUE(worker.GetFirstResult(r)) << c.start << c.forward;
        EXPECT_EQ(static_cast<int64_t>(r.offset), c.expected) << c.start << " " << c.forward;
        EXPECT_EQ(r.length, 2u);
        EXPECT_EQ(worker.GetResults().size(), 1u);
    }
    // With case folding, "aB" at 0 now comes first.
    worker.StartSearch(file.get(), Bytes{'a', 'b'}, 0, true, true);  // case-insensitive: aB at 0
    ASSERT_TRUE(waitDone(worker));
    SearchResult r;
    ASSERT_TRUE(worker.GetFirstResult(r));
    EXPECT_EQ(r.offset, 0u);
    // Nothing to find, a pattern longer than the document, a start far past the end.
    for (const Bytes& pattern : {Bytes{'q'}, Bytes(11, 'a')}) {
        for (uint64_t start : {uint64_t(0), uint64_t(10), UINT64_MAX}) {
            for (bool forward : {true, false}) {
                worker.StartSearch(file.get(), pattern, start, forward, false);
                ASSERT_TRUE(waitDone(worker));
                EXPECT_TRUE(worker.IsCompleted());
                EXPECT_FALSE(worker.GetFirstResult(r));
                EXPECT_TRUE(worker.GetResults().empty());
            }
        }
    }
}

TEST(SingleResult, ALargeDocumentOnSeveralThreads) {
    std::mt19937 rng(3);
    Bytes bytes(0x300000);
    // Random bytes stay below 200, so EE F1 (0xEE is 238) appears only where planted.
    for (auto& b : bytes) b = static_cast<uint8_t>(rng() % 200);
    for (uint64_t at : {uint64_t(70000), uint64_t(0x180003), uint64_t(0x2F0000)}) {
        bytes[at] = 0xEE, bytes[at + 1] = 0xF1;
    }
    std::unique_ptr<File> file(File::createFromBuffer(bytes));
    SearchWorker worker;
    worker.SetHardwareThreads(8);
    struct Case {
        uint64_t start;
        bool forward;
        uint64_t expected;
    };
    // The third case wraps forward past the last match to 70000. The last case wraps backward from
    // 69999 to 0x2F0000.
    for (const Case& c : {Case{0, true, 70000}, Case{70001, true, 0x180003}, Case{0x2F0001, true, 70000},
                          Case{0x2FFFFF, false, 0x2F0000}, Case{0x180002, false, 70000},
                          Case{69999, false, 0x2F0000}}) {
        worker.StartSearch(file.get(), Bytes{0xEE, 0xF1}, c.start, c.forward, false);
        ASSERT_TRUE(waitDone(worker));
        SearchResult r;
        ASSERT_TRUE(worker.GetFirstResult(r));
        EXPECT_EQ(r.offset, c.expected) << c.start << " " << c.forward;
    }
}

}  // namespace
