// The way back of the document read from standard input ("-"): its bytes go to standard output
// on a thread of their own, so that a reader who takes his time (a pager, a slow pipe) never
// holds up the window. The bytes are copied when the writing starts; when the reader goes away
// they come back, so that the user can keep them another way.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace wqz_nimbrel {

// Writes every byte in order, waiting for the reader as long as it takes; false, with the
// reason, at the first write that fails.
using ByteWriter = std::function<bool(const uint8_t* data, size_t size, std::string& error)>;

// Writes to the descriptor, waiting whenever a non-blocking one is full. A reader that has gone
// makes the write fail (the signal that would end the process is kept from the calling thread).
bool WriteToDescriptor(int fd, const uint8_t* data, size_t size, std::string& error);
ByteWriter WriterTo(int fd);
// The same to the process's standard output.
bool WriteToStandardOutput(const uint8_t* data, size_t size, std::string& error);

class StdoutWriter {
public:
    enum class State { Idle, Writing, Written, Failed };

    explicit StdoutWriter(ByteWriter write = WriteToStandardOutput);
    // Waits for a write in progress: the bytes must not be lost.
    ~StdoutWriter();
    StdoutWriter(const StdoutWriter&) = delete;
    StdoutWriter& operator=(const StdoutWriter&) = delete;

    // Starts writing (once). Without a thread the bytes are written before it returns.
    void Start(std::vector<uint8_t> bytes);
    // Writes the size bytes that read gives, piece by piece, before it returns: for the end of
    // the editor, when no window waits and a copy of the whole is not needed. Once, like Start.
    using PieceReader = std::function<bool(uint64_t offset, uint8_t* out, size_t count)>;
    void WriteNow(uint64_t size, const PieceReader& read);
    State GetState() const;
    // Waits until the write has ended; its end state (Idle when none was started).
    State Wait();
    // After a failure: the reason, and the bytes back (once).
    std::string Error() const;
    std::vector<uint8_t> TakeBytes();

private:
    void Run();
    void End(bool ok, std::string failure);

    ByteWriter write;
    mutable std::mutex mutex;
    std::condition_variable ended;
    State state = State::Idle;
    std::vector<uint8_t> bytes;  // the writing thread's alone while Writing
    std::string error;
    std::thread thread;
};

}  // namespace wqz_nimbrel
