/*
 * Hands one buffer to a ByteWriter, either on a worker thread (Start) or piece by piece on the
 * caller's thread (WriteNow). Both run at most once, guarded by state moving from Idle to Writing
 * under the mutex. End then publishes Written or Failed to Wait, GetState, Error and TakeBytes.
 */
#include "app/shell/stdout_writer.h"

#include <algorithm>

#include "core/thread_start.h"

namespace wqz_nimbrel {

namespace {

constexpr uint64_t kPieceSize = 1 << 16;

}  // namespace

StdoutWriter::StdoutWriter(ByteWriter write_) : write(std::move(write_)) {}

StdoutWriter::~StdoutWriter() {
    Wait();
    if (thread.joinable()) thread.join();
}

void StdoutWriter::Start(std::vector<uint8_t> data) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (state != State::Idle) return;
        state = State::Writing;
        bytes = std::move(data);
    }
    // Without a thread the window waits, as it must: the bytes are not to be lost.
    if (!StartThread(thread, [this] { Run(); }, "standard output")) Run();
}

void StdoutWriter::Run() {
    std::string failure;
    // An empty ByteWriter counts as success, so the state still reaches Written.
    const bool ok = !write || write(bytes.data(), bytes.size(), failure);
    End(ok, std::move(failure));
}

void StdoutWriter::WriteNow(uint64_t size, const PieceReader& read) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (state != State::Idle) return;
        state = State::Writing;
    }
    // One buffer of at most 64 KiB serves every piece: a size of 100000 gives pieces of 65536 and
    // then 34464 bytes.
    std::vector<uint8_t> piece(static_cast<size_t>(std::min<uint64_t>(size, kPieceSize)));
    std::string failure;
    bool ok = true;
    // A failed read or write ends the loop, and no later piece is attempted.
    for (uint64_t offset = 0; ok && offset < size;) {
        const size_t count = static_cast<size_t>(std::min<uint64_t>(size - offset, kPieceSize));
        if (!read(offset, piece.data(), count)) {
            failure = "the document could not be read";
            ok = false;
        } else {
            ok = !write || write(piece.data(), count, failure);
        }
        offset += count;
    }
    End(ok, std::move(failure));
}

void StdoutWriter::End(bool ok, std::string failure) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        error = std::move(failure);
        state = ok ? State::Written : State::Failed;
    }
    // notify_all wakes every Wait, the destructor's included.
    ended.notify_all();
}

StdoutWriter::State StdoutWriter::GetState() const {
    std::lock_guard<std::mutex> lock(mutex);
    return state;
}

StdoutWriter::State StdoutWriter::Wait() {
    std::unique_lock<std::mutex> lock(mutex);
    ended.wait(lock, [this] { return state != State::Writing; });
    return state;
}

std::string StdoutWriter::Error() const {
    std::lock_guard<std::mutex> lock(mutex);
    return error;
}

std::vector<uint8_t> StdoutWriter::TakeBytes() {
    std::lock_guard<std::mutex> lock(mutex);
    // While Writing, the bytes belong to the thread, so nothing is handed back; afterwards they
    // are moved out to the caller.
    if (state == State::Writing) return {};
    return std::move(bytes);
}

}  // namespace wqz_nimbrel
