// Single-instance hand-over. The first editor owns a Unix stream socket and polls it once per
// frame; a later start connects, writes the file named on its command line and exits.
// Everything runs on the UI thread; the server side never blocks.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace wqz_nimbrel {

class IpcManager {
public:
    // Receives each complete message; set by the application base.
    std::function<void(const std::string& path, uint8_t activate)> messageCallback;

    IpcManager();
    ~IpcManager();
    IpcManager(const IpcManager&) = delete;
    IpcManager& operator=(const IpcManager&) = delete;

    // True: this is the first instance (with a socket when one could be made, else without).
    // False: another instance of this user owns the socket and this process is now its client.
    bool TryBecomeServer();

    // Client side: writes one message and closes the connection. False without a connection
    // or when the message could not be written whole.
    bool SendFilePath(const std::string& path, uint8_t activate);

    void StartListening();

    // Server side: collects the bytes of the current client and hands at most one complete
    // message to the callback. A message that is not yet complete stays for the next poll, but
    // a client that has not sent a whole message within kIpcClientLimit is dropped, so it
    // cannot hold up the hand-overs queued behind it.
    void Poll();

    // Closes every descriptor; the server also removes its socket file.
    void Shutdown();

    // "$XDG_RUNTIME_DIR/wqz_nimbrel", else a 0700 folder of this user under /tmp; "" when
    // neither is usable.
    std::string GetSocketPath() const;

    bool IsServer() const { return isServer; }
    bool HasSocket() const { return socketFd >= 0; }

private:
    void CloseConnection();
    bool AcceptClient();
    // Reads what the client sent; false when the connection is finished (closed or failed).
    bool ReadFromClient();

    int socketFd = -1;      // listening socket (server) or the connection (client)
    int lockFd = -1;        // held by the server for its lifetime: tells a live socket from a stale one
    int connectionFd = -1;  // the client the server is reading
    std::chrono::steady_clock::time_point connectionAccepted;
    bool isServer = false;
    bool listening = false;
    std::string boundPath;  // the socket file this server created
    std::string receiveBuffer;
};

inline constexpr std::chrono::milliseconds kIpcClientLimit{1000};

// The socket path for a runtime folder (may be empty) and a user id; exposed for tests.
// With no usable runtime folder, the folder "<tmpBase>/wqz_nimbrel-<uid>" is made (mode 0700)
// and used only when it is a real folder of this user that nobody else may enter.
std::string ResolveIpcSocketPath(const char* runtimeDir, unsigned uid, const std::string& tmpBase = "/tmp");

}  // namespace wqz_nimbrel
