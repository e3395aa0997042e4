// Helpers of the engine tests: waiting for a search, documents kept three ways beside a plain
// copy of their bytes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "core/file.h"
#include "core/text_convert.h"
#include "tests/search/matching/naive_search.h"
#include "search/engine/search_worker.h"
#include "tests/support/temp_dir.h"

namespace worker_support {

using namespace wqz_nimbrel;
using Bytes = std::vector<uint8_t>;

// Generous: a hang, not a speed, fails these tests.
inline bool waitDone(const SearchWorker& w, std::chrono::seconds limit = std::chrono::seconds(120)) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (w.IsSearching()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

inline naive::Matches offsetsOf(const std::vector<SearchResult>& results) {
    naive::Matches out;
    for (const auto& r : results) out.emplace_back(r.offset, r.length);
    return out;
}

// The worker count of the engine's rule for hardware threads and no setting.
inline uint32_t workersFor(uint64_t size, uint32_t hardware) {
    if (size < 0x100000) return 1;
    return static_cast<uint32_t>(std::min<uint64_t>(hardware, size / 65536));
}

// A document kept three ways: read into memory, mapped, or new (appended bytes only).
class Document {
public:
    Document(const Bytes& bytes, int kind) : model_(bytes) {
        if (kind == 2) {
            file_.reset(File::createFromBuffer(bytes));
            return;
        }
        path_ = dir_.file("doc.bin");
        EXPECT_TRUE(nimbrel_test::writeFile(path_, bytes));
        file_ = std::make_unique<File>();
        EXPECT_NE(file_->fileOpen(s2ws(path_), kind == 0 ? (64u << 20) : 1), FileOpenFailed);
    }
    File* file() { return file_.get(); }
    const Bytes& bytes() const { return model_; }

    void overwrite(uint64_t offset, const Bytes& bytes) {
        ASSERT_TRUE(file_->modifyRange(offset, bytes.data(), bytes.size()));
        std::copy(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), model_.size() - offset),
                  model_.begin() + offset);
    }
    void append(uint8_t b) {
        ASSERT_TRUE(file_->appendByte(b));
        model_.push_back(b);
    }
    // Appended as the editor appends: placeholders whose values live in the edit overlay.
    void appendEdited(const Bytes& bytes) {
        ASSERT_TRUE(file_->appendAndModifyRange(model_.size(), bytes.data(), 0, bytes.size()));
        model_.insert(model_.end(), bytes.begin(), bytes.end());
    }
    bool agrees() const {
        Bytes read(model_.size() + 8);
        size_t n = file_->readBytes(0, read.data(), read.size());
        read.resize(n);
        return read == model_;
    }

private:
    nimbrel_test::TempDir dir_;
    std::string path_;
    std::unique_ptr<File> file_;
    Bytes model_;
};

}  // namespace worker_support
