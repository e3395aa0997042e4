/*
 * Two separate sinks share this file. Log hands a line to the callback set by SetLogCallback, or
 * else writes it with a newline to standard error. The debug log stamps each line with local time
 * to the microsecond and writes it to standard output and, after debugLogToFile succeeds, also to
 * that file. g_logMutex guards only the callback, while g_debugLogMutex guards the debug file
 * pointer and serialises the debug writes.
 */
#include "core/log.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "core/text_convert.h"

namespace nimbrel {

namespace {
std::mutex g_logMutex;
LogCallback g_logCallback;
}  // namespace

void Log(const std::string& text) {
    LogCallback callback;
    {
        std::lock_guard<std::mutex> lock(g_logMutex);
        // The callback is copied under the lock and called after it is released, so a callback
        // that logs or calls SetLogCallback cannot deadlock on g_logMutex.
        callback = g_logCallback;
    }
    if (callback) {
        callback(text);
        return;
    }
    // One fwrite of the whole line: stdio locks the stream per call, so lines never tear.
    std::string line = text;
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

void SetLogCallback(LogCallback callback) {
    LogCallback old;
    {
        std::lock_guard<std::mutex> lock(g_logMutex);
        old = std::move(g_logCallback);
        g_logCallback = std::move(callback);
    }
    // The old callback is destroyed outside the lock, in case its destructor logs.
}

}  // namespace nimbrel

namespace wqz_nimbrel {

namespace {
std::mutex g_debugLogMutex;
std::FILE* g_debugLogFile = nullptr;

std::string formatLocalTime(std::time_t t, const char* format) {
    std::tm tmv{};
    localtime_r(&t, &tmv);
    char buf[64];
    size_t n = std::strftime(buf, sizeof buf, format, &tmv);
    return std::string(buf, n);
}
}  // namespace

bool debugLogToFile(const std::wstring& path) {
    std::lock_guard<std::mutex> lock(g_debugLogMutex);
    // A second call switches files; when the new open fails, no file stays set and later lines go
    // only to standard output.
    if (g_debugLogFile) {
        std::fclose(g_debugLogFile);
        g_debugLogFile = nullptr;
    }
    std::string p = ws2s(path);
    std::FILE* f = std::fopen(p.c_str(), "ab");
    if (!f) return false;
    // 0x500000 is 5 MiB. Above that the file is reopened with "wb", which empties it before the
    // header is written.
    if (std::fseek(f, 0, SEEK_END) == 0 && std::ftell(f) > 0x500000) {
        std::fclose(f);
        f = std::fopen(p.c_str(), "wb");
        if (!f) return false;
    }
    std::string header =
        "==== session started " + formatLocalTime(std::time(nullptr), "%Y-%m-%d %H:%M:%S") + " ====\n";
    std::fwrite(header.data(), 1, header.size(), f);
    std::fflush(f);
    g_debugLogFile = f;
    return true;
}

void debug_impl(const std::string& text) {
    auto now = std::chrono::system_clock::now();
    std::time_t secs = std::chrono::system_clock::to_time_t(now);
    // These are the microseconds past the whole second: 12.000345 s past the epoch gives 345,
    // printed as ".000345". A time before the epoch leaves a negative remainder, which the next
    // line shifts into range.
    auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() % 1000000;
    if (micros < 0) micros += 1000000;
    // The lock makes each line reach standard output and the file as one unit relative to other
    // debug lines.
    std::lock_guard<std::mutex> lock(g_debugLogMutex);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, ".%06lld", static_cast<long long>(micros));
    std::string line = "[" + formatLocalTime(secs, "%H:%M:%S") + stamp + "] " + text + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
    if (g_debugLogFile) {
        std::fwrite(line.data(), 1, line.size(), g_debugLogFile);
        std::fflush(g_debugLogFile);
    }
}

}  // namespace wqz_nimbrel
