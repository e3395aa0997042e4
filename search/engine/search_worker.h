// The find-all engine: finds every match of a query in one document on background threads
// and hands the sorted list back to the UI thread, which polls the flags. A coordinator
// thread splits the document into slices (one per worker, overlapping by the longest match),
// the workers scan them, and the coordinator merges their lists. It also offers a search for
// the single nearest match from an offset, forward or backward.
//
// The threads read the document only through File::visitBytes and File::readBytes. At most kMaxResults matches
// are kept: the lowest offsets, whatever the number of threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "search/matching/search_request.h"
#include "search/text/search_types.h"

namespace wqz_nimbrel {

class File;

class SearchWorker {
public:
    static constexpr size_t kMaxResults = 1000000;

    SearchWorker();
    ~SearchWorker();  // stops the running search
    SearchWorker(const SearchWorker&) = delete;
    SearchWorker& operator=(const SearchWorker&) = delete;

    // Called on the coordinator thread at the end of every search that started a thread.
    std::function<void()> onComplete;
    // The "maxSearchThreads" setting; 0 = one thread per processor. Read at each start.
    uint8_t maxThreads = 0;

    // Every search starts from a request; the overloads with separate arguments build one.
    void StartFindAll(File* file, const SearchRequest& request);
    void StartFindAll(File* file, const PatternList& patterns, bool caseInsensitive,
                      const std::vector<uint8_t>& foldTable, const CharPatternList& charPatterns, bool ignoreMarks,
                      NormForm normForm, const std::wstring& queryText, const std::string& encodingId,
                      const std::vector<uint8_t>& exactBytes, const std::wstring& encodingLabel);
    // One byte pattern; the matches carry only offset and length.
    void StartFindAll(File* file, const BytePattern& pattern, bool caseInsensitive);

    // The single nearest match from startOffset (wrapping around the document); the request's
    // texts are not used.
    void StartSearch(File* file, const SearchRequest& request, uint64_t startOffset, bool forward);
    void StartSearch(File* file, const PatternList& patterns, uint64_t startOffset, bool forward,
                     bool caseInsensitive, const std::vector<uint8_t>& foldTable, const CharPatternList& charPatterns,
                     bool ignoreMarks, NormForm normForm);
    void StartSearch(File* file, const BytePattern& pattern, uint64_t startOffset, bool forward, bool caseInsensitive);

    // Cancels the running search and waits for its threads; its matches are discarded.
    void StopSearch();

    bool IsSearching() const { return searching.load(); }
    bool IsCompleted() const { return completed.load(); }
    bool IsFindAllMode() const { return findAllMode.load(); }
    bool HasResult() const { return hasResult.load(); }
    // The last search found more than kMaxResults matches; the lowest kMaxResults are kept.
    bool IsTruncated() const { return truncated.load(); }
    uint64_t GetCurrentPosition() const { return currentPosition.load(std::memory_order_relaxed); }

    std::vector<SearchResult> GetResults() const;
    std::vector<SearchResult> GetAllResults() const { return GetResults(); }
    // Clears completed and hasResult once the caller has taken the results.
    void ResetCompleted();
    bool GetFirstResult(SearchResult& out) const;

    uint32_t ResolveThreadCount(uint64_t size) const;
    uint32_t ResolveThreadCount(uint64_t size, uint32_t hardwareThreads) const;
    static uint32_t ComputeMaxPatternLen(const PatternList& patterns, const CharPatternList& charPatterns);

    // Tests: the hardware thread count the thread rule assumes (0 = ask the system).
    void SetHardwareThreads(uint32_t count) { hardwareThreads_.store(count); }

private:
    struct Job;
    struct RawMatch {
        uint64_t offset;
        uint32_t length;
        uint32_t details;
    };
    struct WorkerOutput;

    // Starts a find-all search or a single-result one (from startOffset, forward or not).
    void start(File* file, const SearchRequest& request, bool findAll, uint64_t startOffset, bool forward);
    std::shared_ptr<Job> makeJob(File* file, uint64_t size) const;
    // Compiles the matcher; false when no match fits in the document (nothing to scan).
    bool prepare(Job& job) const;
    // How many slices the document is scanned in: the thread rule's count, fewer while a
    // slice would be shorter than the longest match.
    uint32_t sliceCount(const Job& job) const;
    void completeAtOnce(bool findAll);
    // Empties the results of the previous search and its flags.
    void clearResults();
    // Marks a search as running, before its thread starts.
    void beginRun(bool findAll, uint64_t position);
    void launch(const std::shared_ptr<Job>& job);
    void runFindAll(Job& job);
    void runSingle(Job& job);
    void scanSlice(Job& job, uint32_t index, uint64_t from, uint64_t to);
    void offerFirst(const SearchResult& result);
    bool mergeResults();
    void finish(Job& job);
    // Runs body(i) for i in [0, count) on threads of their own, each slice the system refuses
    // a thread for on the calling thread; returns when all are done.
    void runParallel(uint32_t count, const std::function<void(uint32_t)>& body);
    // scan(i, from, to) for each of `parts` equal parts of [from, to), in parallel when more
    // than one (the slice planning of both kinds of search).
    void scanInParts(uint32_t parts, uint64_t from, uint64_t to,
                     const std::function<void(uint32_t, uint64_t, uint64_t)>& scan);

    std::thread coordinatorThread;
    std::atomic<bool> searching{false};
    std::atomic<bool> cancelRequested{false};
    std::atomic<bool> completed{false};
    std::atomic<uint64_t> currentPosition{0};
    std::atomic<bool> findAllMode{false};
    mutable std::mutex resultsMutex;
    std::vector<SearchResult> results;
    std::atomic<bool> hasResult{false};
    SearchResult firstResult;
    std::vector<std::thread> workerThreads;
    std::vector<WorkerOutput> threadResults;
    mutable std::mutex firstResultMutex;
    std::atomic<int64_t> bestOffset{-1};
    std::atomic<bool> truncated{false};
    std::atomic<uint32_t> hardwareThreads_{0};
};

}  // namespace wqz_nimbrel
