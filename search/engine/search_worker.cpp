/*
 * Runs byte searches over a File on a coordinator thread. A find-all search cuts the file into
 * slices scanned in parallel, each worker with its own match list and MatchReporter, and then
 * merges them in slice order into at most kMaxResults results. A single search looks for the
 * nearest match from a start offset and wraps around the file. start stops any previous run,
 * clears the shared results, resets the flags and launches a Job that owns everything the run
 * reads. resultsMutex and firstResultMutex guard the results, and atomics carry progress and
 * state.
 */
#include "search/engine/search_worker.h"

#include <algorithm>
#include <utility>

#include "core/file.h"
#include "search/engine/match_reporter.h"
#include "search/matching/pattern_matcher.h"
#include "search/engine/slice_scanner.h"
#include "core/thread_start.h"

namespace wqz_nimbrel {

namespace {

constexpr uint64_t kSingleThreadBelow = 0x100000;  // documents below 1 MiB: the coordinator alone
constexpr uint64_t kMinSliceBytes = 65536;
// Workers add up the earlier slices' counts only every this many matches, or at the cap, to keep
// cross-thread reads rare.
constexpr uint32_t kCapCheckEvery = 256;

// Match counts of the workers, one cache line each: read by the later workers to know when
// their matches can no longer be among the lowest kMaxResults.
struct alignas(64) PaddedCount {
    std::atomic<uint64_t> value{0};
};

// For example, 10 MiB with 8 hardware threads and no limit gives min(8, 160) = 8, and 1 MiB with
// 32 gives 16, one per 64 KiB. An unknown hardware count gives up to 4 threads without the
// per-slice bound, and the result is never below 1.
uint32_t threadCount(uint64_t size, uint32_t hardware, uint8_t maxThreads) {
    if (size < kSingleThreadBelow) return 1;
    uint32_t n;
    if (hardware == 0) {
        n = maxThreads == 0 ? 4 : std::min<uint32_t>(maxThreads, 4);
    } else {
        n = maxThreads != 0 ? std::min<uint32_t>(hardware, maxThreads) : hardware;
        n = static_cast<uint32_t>(std::min<uint64_t>(n, size / kMinSliceBytes));
    }
    return std::max<uint32_t>(n, 1);
}

// Part i of n equal parts of [from, to); the last one takes the rest.
std::pair<uint64_t, uint64_t> part(uint64_t from, uint64_t to, uint32_t n, uint32_t i) {
    // For example, [0, 10) in 3 parts gives [0, 3), [3, 6) and [6, 10). With fewer bytes than
    // parts, piece is 0 and the last part takes everything.
    const uint64_t piece = (to - from) / n;
    const uint64_t a = from + i * piece;
    return {a, i + 1 == n ? to : a + piece};
}

// The shortest byte pattern; 1 with character patterns, which match at least one character.
uint64_t minimumLength(const MatchSpec& spec) {
    if (!spec.charPatterns.empty()) return 1;
    // With no patterns at all this returns 0, which prepare treats as nothing to find.
    uint64_t shortest = spec.patterns.empty() ? 0 : UINT64_MAX;
    for (const auto& p : spec.patterns) shortest = std::min<uint64_t>(shortest, p.size());
    return shortest;
}

}  // namespace

// Everything a run reads. It is held by a shared pointer that the coordinator's body keeps alive,
// and it is copied from the worker's settings so later changes to them do not reach a running
// search.
struct SearchWorker::Job {
    ByteSource source;
    uint64_t size = 0;
    MatchSpec spec;
    ReportContext report;
    uint8_t maxThreads = 0;
    uint32_t hardwareThreads = 0;
    std::function<void()> onComplete;
    bool findAll = true;
    uint64_t startOffset = 0;  // single-result search
    bool forward = true;
    // Built by prepare on the coordinator thread before any slice starts, and used by every slice
    // scanner of the run.
    std::unique_ptr<PatternMatcher> matcher;
    // One count per slice, created by runFindAll before the workers start and read across threads
    // for the cap check.
    std::unique_ptr<PaddedCount[]> counts;
};

// One per slice, written only by that slice's worker and read by mergeResults after all workers
// have joined.
struct SearchWorker::WorkerOutput {
    std::vector<RawMatch> matches;
    std::unique_ptr<MatchReporter> reporter;
    bool moreBeyondCap = false;
};

SearchWorker::SearchWorker() = default;

SearchWorker::~SearchWorker() { StopSearch(); }

// A zero override falls back to the system's count, which may itself be 0; threadCount handles
// that case.
uint32_t SearchWorker::ResolveThreadCount(uint64_t size) const {
    uint32_t hardware = hardwareThreads_.load();
    if (hardware == 0) hardware = std::thread::hardware_concurrency();
    return ResolveThreadCount(size, hardware);
}

uint32_t SearchWorker::ResolveThreadCount(uint64_t size, uint32_t hardwareThreads) const {
    return threadCount(size, hardwareThreads, maxThreads);
}

uint32_t SearchWorker::ComputeMaxPatternLen(const PatternList& patterns, const CharPatternList& charPatterns) {
    uint64_t longest = 0;
    if (charPatterns.empty()) {
        for (const auto& p : patterns) longest = std::max<uint64_t>(longest, p.size());
    } else {
        // When character patterns are present they alone decide the length, counted at four bytes
        // per character, so a 3-character pattern may span 12 bytes.
        for (const auto& p : charPatterns) longest = std::max<uint64_t>(longest, uint64_t(4) * p.size());
    }
    return static_cast<uint32_t>(std::min<uint64_t>(longest, UINT32_MAX));
}

std::vector<SearchResult> SearchWorker::GetResults() const {
    std::lock_guard lock(resultsMutex);
    return results;
}

void SearchWorker::ResetCompleted() {
    completed.store(false);
    hasResult.store(false);
}

bool SearchWorker::GetFirstResult(SearchResult& out) const {
    std::lock_guard lock(firstResultMutex);
    if (!hasResult.load()) return false;
    out = firstResult;
    return true;
}

// Cancel is raised before joining so that running scanners stop early. The coordinator, which
// joins its own workers in runParallel, is joined first, and any worker still joinable is joined
// after it.
void SearchWorker::StopSearch() {
    cancelRequested.store(true);
    if (coordinatorThread.joinable()) coordinatorThread.join();
    for (auto& t : workerThreads) {
        if (t.joinable()) t.join();
    }
    workerThreads.clear();
    searching.store(false);
    completed.store(false);
}

std::shared_ptr<SearchWorker::Job> SearchWorker::makeJob(File* file, uint64_t size) const {
    auto job = std::make_shared<Job>();
    // The lambdas hold the raw File pointer, so the file must stay alive until the run finishes.
    job->source.read = [file](uint64_t offset, uint8_t* out, size_t count) { return file->readBytes(offset, out, count); };
    job->source.visit = [file](uint64_t offset, uint64_t count, const StretchFn& fn) {
        file->visitBytes(offset, count, fn);
    };
    job->size = size;
    job->maxThreads = maxThreads;
    uint32_t hardware = hardwareThreads_.load();
    job->hardwareThreads = hardware != 0 ? hardware : std::thread::hardware_concurrency();
    job->onComplete = onComplete;
    return job;
}

// Nothing to search: the previous search's results and flags must not survive into this one.
void SearchWorker::clearResults() {
    {
        std::lock_guard lock(resultsMutex);
        results.clear();
    }
    {
        std::lock_guard lock(firstResultMutex);
        firstResult = SearchResult();
        hasResult.store(false);
    }
    truncated.store(false);
}

// Used when there is nothing to search: completed is set at once without starting any thread, and
// onComplete is not called.
void SearchWorker::completeAtOnce(bool findAll) {
    clearResults();
    findAllMode.store(findAll);
    currentPosition.store(0);
    completed.store(true);
}

void SearchWorker::beginRun(bool findAll, uint64_t position) {
    // -1 means runSingle has no best match yet. Cancel is cleared only here, after StopSearch has
    // joined every thread of the previous run.
    bestOffset.store(-1);
    completed.store(false);
    cancelRequested.store(false);
    searching.store(true);
    findAllMode.store(findAll);
    currentPosition.store(position);
}

void SearchWorker::start(File* file, const SearchRequest& request, bool findAll, uint64_t startOffset,
                         bool forward) {
    // The previous run is stopped and joined first, so no thread writes results while they are
    // cleared.
    StopSearch();
    const uint64_t size = file != nullptr ? file->getSize() : 0;
    // A missing or empty file, or an empty byte-pattern list, completes at once with no results.
    if (file == nullptr || size == 0 || request.patterns.empty()) {
        completeAtOnce(findAll);
        return;
    }
    auto job = makeJob(file, size);
    job->spec = request;
    // Only find-all builds a report context. A single search leaves it unwanted, so its result
    // carries default details.
    if (findAll)
        job->report = ReportContext::Make(request.queryText, request.encodingId, request.exactBytes,
                                          request.encodingLabel);
    job->findAll = findAll;
    job->startOffset = startOffset;
    job->forward = forward;
    clearResults();
    // A find-all run reports progress from 0, and a single search from its start offset.
    beginRun(findAll, findAll ? 0 : startOffset);
    launch(job);
}

void SearchWorker::StartFindAll(File* file, const SearchRequest& request) { start(file, request, true, 0, true); }

void SearchWorker::StartFindAll(File* file, const PatternList& patterns, bool caseInsensitive,
                                const std::vector<uint8_t>& foldTable, const CharPatternList& charPatterns,
                                bool ignoreMarks, NormForm normForm, const std::wstring& queryText,
                                const std::string& encodingId, const std::vector<uint8_t>& exactBytes,
                                const std::wstring& encodingLabel) {
    const MatchSpec spec{patterns, caseInsensitive, foldTable, charPatterns, ignoreMarks, normForm, encodingId};
    StartFindAll(file, SearchRequest{spec, queryText, exactBytes, encodingLabel});
}

void SearchWorker::StartFindAll(File* file, const BytePattern& pattern, bool caseInsensitive) {
    SearchRequest request;
    request.patterns = {pattern};
    request.caseInsensitive = caseInsensitive;
    StartFindAll(file, request);
}

void SearchWorker::StartSearch(File* file, const SearchRequest& request, uint64_t startOffset, bool forward) {
    start(file, request, false, startOffset, forward);
}

void SearchWorker::StartSearch(File* file, const PatternList& patterns, uint64_t startOffset, bool forward,
                               bool caseInsensitive, const std::vector<uint8_t>& foldTable,
                               const CharPatternList& charPatterns, bool ignoreMarks, NormForm normForm) {
    const MatchSpec spec{patterns, caseInsensitive, foldTable, charPatterns, ignoreMarks, normForm, ""};
    StartSearch(file, SearchRequest{spec, L"", {}, L""}, startOffset, forward);
}

void SearchWorker::StartSearch(File* file, const BytePattern& pattern, uint64_t startOffset, bool forward,
                               bool caseInsensitive) {
    SearchRequest request;
    request.patterns = {pattern};
    request.caseInsensitive = caseInsensitive;
    StartSearch(file, request, startOffset, forward);
}

void SearchWorker::launch(const std::shared_ptr<Job>& job) {
    // The lambda holds the job's shared pointer, so the job lives as long as the body that uses
    // it.
    std::function<void()> body = [this, job] { job->findAll ? runFindAll(*job) : runSingle(*job); };
    if (!StartThread(coordinatorThread, body, "search")) {
        // Without a coordinator thread the search runs here: slower for the caller, but it
        // ends and reports like any other.
        body();
    }
}

void SearchWorker::runParallel(uint32_t count, const std::function<void(uint32_t)>& body) {
    std::vector<uint32_t> refused;
    workerThreads.clear();
    workerThreads.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        // A slice whose thread is refused is still scanned, on this thread, once all starts have
        // been tried, so every slice is covered. The threads capture body by reference, and all
        // are joined before this returns.
        if (!StartThread(workerThreads[i], [&body, i] { body(i); }, "search")) refused.push_back(i);
    }
    for (uint32_t i : refused) body(i);
    for (auto& t : workerThreads) {
        if (t.joinable()) t.join();
    }
    workerThreads.clear();
}

void SearchWorker::finish(Job& job) {
    // A cancelled run never reports completed. Either way, searching is cleared and onComplete
    // runs, on the coordinator thread or on the caller's thread when the run had to happen there.
    if (!cancelRequested.load()) completed.store(true);
    searching.store(false);
    if (job.onComplete) job.onComplete();
}

void SearchWorker::offerFirst(const SearchResult& result) {
    std::lock_guard lock(firstResultMutex);
    // Several workers may offer at once, and the lowest offset wins.
    if (!hasResult.load() || result.offset < firstResult.offset) {
        firstResult = result;
        hasResult.store(true);
    }
}

void SearchWorker::scanSlice(Job& job, uint32_t index, uint64_t from, uint64_t to) {
    WorkerOutput& out = threadResults[index];
    // Each worker gets its own reporter, so its description cache needs no lock.
    out.reporter = std::make_unique<MatchReporter>(job.report);
    SliceScanner scanner(*job.matcher, job.source, job.size, &cancelRequested, &currentPosition);
    uint64_t own = 0;
    bool full = false;
    scanner.findAll(from, to, [&](uint64_t offset, uint32_t length, ByteWindow& window) {
        if (full) {
            // One match past the cap proves that matches were left out.
            out.moreBeyondCap = true;
            return false;
        }
        uint32_t details = MatchReporter::kNoDetails;
        if (job.report.wanted) {
            const uint8_t* bytes = nullptr;
            // When the window cannot show all length bytes, the match is described with null bytes
            // and so gets kNoDetails.
            if (window.view(offset, length, bytes) < length) bytes = nullptr;
            details = out.reporter->describe(bytes, length);
        }
        out.matches.push_back({offset, length, details});
        if (out.matches.size() == 1) {
            // A worker's first match is its lowest; only that one can be the search's first.
            SearchResult first;
            first.offset = offset;
            first.length = length;
            out.reporter->fill(details, first);
            offerFirst(first);
        }
        ++own;
        // Relaxed stores are enough because the count only steers the early stop; the match lists
        // themselves are read after the join.
        job.counts[index].value.store(own, std::memory_order_relaxed);
        if (own % kCapCheckEvery == 0 || own >= kMaxResults) {
            // Earlier slices' matches only grow and all lie below this one's: once they and
            // ours reach the cap, nothing further of ours can be kept.
            uint64_t below = own;
            // For example, when worker 2 reaches 256 matches it adds the counts of workers 0 and 1
            // to its own. Once the sum reaches kMaxResults, every later match of worker 2 would
            // sort past the cap.
            for (uint32_t j = 0; j < index; ++j) below += job.counts[j].value.load(std::memory_order_relaxed);
            if (below >= kMaxResults) full = true;
        }
        return true;
    });
}

bool SearchWorker::prepare(Job& job) const {
    // The run finishes with no matches when nothing can match: there are no patterns, or the file
    // is shorter than the shortest pattern.
    job.matcher = std::make_unique<PatternMatcher>(job.spec, true);
    const uint64_t minLen = minimumLength(job.spec);
    return minLen != 0 && job.size >= minLen;
}

uint32_t SearchWorker::sliceCount(const Job& job) const {
    uint32_t n = threadCount(job.size, job.hardwareThreads, job.maxThreads);
    const uint32_t maxLen = ComputeMaxPatternLen(job.spec.patterns, job.spec.charPatterns);
    // Matches may run up to maxLen - 1 bytes past their slice, so threads are dropped until each
    // slice is longer than that overlap. For example, a 2 MiB file in 8 slices keeps all 8 unless
    // a pattern may span more than 256 KiB.
    const uint64_t overlap = maxLen > 0 ? maxLen - 1 : 0;
    while (n > 1 && overlap >= job.size / n) --n;
    return n;
}

void SearchWorker::scanInParts(uint32_t parts, uint64_t from, uint64_t to,
                               const std::function<void(uint32_t, uint64_t, uint64_t)>& scan) {
    // A single part runs on the calling thread without starting any worker.
    if (parts == 1) {
        scan(0, from, to);
        return;
    }
    runParallel(parts, [&](uint32_t i) {
        const auto [a, b] = part(from, to, parts, i);
        scan(i, a, b);
    });
}

void SearchWorker::runFindAll(Job& job) {
    if (!prepare(job)) {
        finish(job);
        return;
    }
    const uint32_t n = sliceCount(job);
    // threadResults is sized before any worker starts, so each worker writes only its own entry
    // and nothing reallocates under it.
    threadResults.clear();
    threadResults.resize(n);
    job.counts = std::make_unique<PaddedCount[]>(n);
    // Each worker owns the offsets of its slice; matches may run on into the next one.
    scanInParts(n, 0, job.size, [&](uint32_t i, uint64_t from, uint64_t to) { scanSlice(job, i, from, to); });
    // A cancelled run skips the merge and leaves the results as start cleared them.
    if (!cancelRequested.load()) mergeResults();
    // The per-worker lists and reporters are freed once the merge is done.
    threadResults.clear();
    finish(job);
}

// The slices are disjoint and in order, and each list ascends, so appending the lists in
// worker order gives the matches sorted by offset without a sort.
bool SearchWorker::mergeResults() {
    size_t total = 0;
    bool more = false;
    for (const auto& out : threadResults) {
        total += out.matches.size();
        more = more || out.moreBeyondCap;
    }
    const size_t keep = std::min(total, kMaxResults);
    std::vector<SearchResult> merged;
    merged.reserve(keep);
    for (const auto& out : threadResults) {
        for (const RawMatch& m : out.matches) {
            if (merged.size() == keep) break;
            // Cancel is checked every 65536 results, starting with the first. Returning false
            // leaves the results and truncated as they were.
            if ((merged.size() & 0xFFFF) == 0 && cancelRequested.load()) return false;
            SearchResult r;
            r.offset = m.offset;
            r.length = m.length;
            out.reporter->fill(m.details, r);
            merged.push_back(std::move(r));
        }
    }
    // Truncated is set when a worker saw a match past the cap or when the lists together hold more
    // than kMaxResults.
    truncated.store(more || total > kMaxResults);
    std::lock_guard lock(resultsMutex);
    // The merged list replaces the results in one swap under the lock, so readers see either the
    // old list or the complete new one.
    results.swap(merged);
    return true;
}

void SearchWorker::runSingle(Job& job) {
    if (!prepare(job)) {
        finish(job);
        return;
    }
    const uint64_t size = job.size;
    // prepare has made sure size is at least the minimum length, so this subtraction cannot
    // underflow.
    const uint64_t last = size - minimumLength(job.spec);  // the highest offset worth testing
    const uint32_t n = sliceCount(job);

    const bool forward = job.forward;
    // Searches offsets [from, to) for the lowest (forward) or highest match, split over n threads.
    auto searchPart = [&](uint64_t from, uint64_t to) -> bool {
        if (from >= to) return false;
        // Each pass starts with no best match. bestOffset also serves as the stop signal that
        // every part's giveUp reads.
        bestOffset.store(-1);
        uint64_t bestLength = 0;
        std::mutex bestMutex;
        auto better = [&](int64_t candidate, int64_t current) {
            return current < 0 || (forward ? candidate < current : candidate > current);
        };
        auto scanRange = [&](uint64_t a, uint64_t b) {
            SliceScanner scanner(*job.matcher, job.source, size, &cancelRequested, &currentPosition);
            auto giveUp = [&](uint64_t position) {
                int64_t best = bestOffset.load();
                if (best < 0) return false;
                // A forward part gives up once a match lies below the position it has reached, and
                // a backward part once a match lies at or above it, because nothing it could still
                // find would win.
                return forward ? static_cast<uint64_t>(best) < position : static_cast<uint64_t>(best) >= position;
            };
            uint64_t offset = 0;
            uint32_t length = 0;
            bool found = forward ? scanner.findFirst(a, b, giveUp, offset, length)
                                 : scanner.findLast(a, b, giveUp, offset, length);
            if (!found) return;
            // bestMutex makes the comparison and the update of both offset and length one step, so
            // they always belong to the same match.
            std::lock_guard lock(bestMutex);
            int64_t current = bestOffset.load();
            if (better(static_cast<int64_t>(offset), current)) {
                bestOffset.store(static_cast<int64_t>(offset));
                bestLength = length;
            }
        };
        // The range is split only when it has at least one offset per thread.
        const uint32_t parts = (n > 1 && to - from >= n) ? n : 1;
        scanInParts(parts, from, to, [&](uint32_t, uint64_t a, uint64_t b) { scanRange(a, b); });
        int64_t best = bestOffset.load();
        // A cancelled pass reports nothing even if it found a match.
        if (best < 0 || cancelRequested.load()) return false;
        SearchResult r;
        r.offset = static_cast<uint64_t>(best);
        r.length = bestLength;
        {
            std::lock_guard lock(firstResultMutex);
            // The single result is stored both as the first result and as the whole result list.
            firstResult = r;
            hasResult.store(true);
        }
        std::lock_guard lock(resultsMutex);
        results.assign(1, r);
        return true;
    };

    const uint64_t start = job.startOffset;
    // For example, with start 100 and last 1000, offsets 100 to 1000 are searched, then 0 to 99. A
    // start past last skips the first pass, and the second pass covers everything.
    if (forward) {
        // From the start offset to the end, then from the beginning up to the start offset.
        bool found = start <= last && searchPart(start, last + 1);
        if (!found && start > 0) searchPart(0, std::min(start, last + 1));
    } else {
        // From the start offset down to the beginning, then from the end down past it.
        bool found = searchPart(0, std::min(start, last) + 1);
        // For example, start 100 has already searched 0 to 100, so this pass covers 101 to last. A
        // start at or past last was covered in full by the first pass.
        if (!found && start < last) searchPart(start + 1, last + 1);
    }
    finish(job);
}

}  // namespace wqz_nimbrel
