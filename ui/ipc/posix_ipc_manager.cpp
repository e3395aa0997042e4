// IpcManager over an AF_UNIX stream socket.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "ui/ipc/ipc_manager.h"
#include "ui/ipc/ipc_message.h"
#include "core/log.h"

namespace wqz_nimbrel {

namespace {

constexpr const char* kSocketName = "wqz_nimbrel";
constexpr int kBacklog = 16;
// A client whose server does not take the connection within this time runs on its own.
constexpr int kClientTimeoutSeconds = 2;

bool FillAddress(const std::string& path, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    // After the memset, sun_path must keep room for a terminating NUL, so a path as long as the
    // field is refused, and so is an empty one.
    if (path.empty() || path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.data(), path.size());
    return true;
}

bool PeerIsSameUser(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    // SO_PEERCRED reports the credentials of the process at the other end; a failed query counts
    // as a different user.
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
    return cred.uid == getuid();
}

// Connects to a server of this user. -1 when nobody listens (no file, stale file, refused).
int ConnectClient(const std::string& path, bool& busy) {
    // busy tells the caller that a server may exist but could not be used, so it must not take
    // over the socket.
    busy = false;
    sockaddr_un addr;
    if (!FillAddress(path, addr)) return -1;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    timeval tv{kClientTimeoutSeconds, 0};
    // On Linux this send timeout also limits how long connect blocks when the server's backlog is
    // full.
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        // EAGAIN: the server's queue is full and it did not take us in time.
        busy = errno == EAGAIN || errno == EINPROGRESS || errno == EINTR;
        close(fd);
        return -1;
    }
    if (!PeerIsSameUser(fd)) {
        // Never hand a path to another user's process.
        nimbrel::Log("[IpcManager] The socket belongs to another user; running on our own");
        busy = true;
        close(fd);
        return -1;
    }
    return fd;
}

bool EnsurePrivateFolder(const std::string& dir, unsigned uid) {
    // An existing entry is accepted only after lstat, which does not follow a symlink, confirms a
    // real folder owned by uid with no group or other permission bits.
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st;
    if (lstat(dir.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == uid && (st.st_mode & 077) == 0;
}

}  // namespace

std::string ResolveIpcSocketPath(const char* runtimeDir, unsigned uid, const std::string& tmpBase) {
    // Only an absolute runtime folder is used as given. Example: uid 1000 with no runtime folder
    // gives /tmp/wqz_nimbrel-1000/wqz_nimbrel.
    if (runtimeDir && runtimeDir[0] == '/') return std::string(runtimeDir) + "/" + kSocketName;
    const std::string dir = tmpBase + "/" + kSocketName + "-" + std::to_string(uid);
    if (!EnsurePrivateFolder(dir, uid)) return "";
    return dir + "/" + kSocketName;
}

IpcManager::IpcManager() = default;

IpcManager::~IpcManager() { Shutdown(); }

std::string IpcManager::GetSocketPath() const {
    return ResolveIpcSocketPath(std::getenv("XDG_RUNTIME_DIR"), getuid());
}

bool IpcManager::TryBecomeServer() {
    // Once a socket is held, repeat calls return the first answer; after a failure, nothing is
    // held and the next call tries again.
    if (socketFd >= 0) return isServer;
    const std::string path = GetSocketPath();
    sockaddr_un addr;
    if (!FillAddress(path, addr)) {
        nimbrel::Log("[IpcManager] No usable socket path; running without single-instance hand-over");
        // True here means this process acts as the first instance, but with no socket to receive
        // hand-overs.
        return true;
    }

    bool busy = false;
    int fd = ConnectClient(path, busy);
    if (fd >= 0) {
        socketFd = fd;
        isServer = false;
        return false;
    }
    // A server that is there but unusable (full queue, or another user's socket) is not replaced;
    // this process runs on its own without a socket.
    if (busy) return true;

    // The lock tells a live server from a socket file left by a crashed one. A server that is
    // starting holds the lock before it listens, so give it a moment to start accepting.
    const std::string lockPath = path + ".lock";
    int lock = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0) return true;
    // Up to 50 retries, 10 ms apart. While someone else holds the lock, that process is starting
    // or serving, so each retry tries to connect again. Any error other than EWOULDBLOCK gives up.
    for (int attempt = 0; flock(lock, LOCK_EX | LOCK_NB) != 0; ++attempt) {
        if (errno != EWOULDBLOCK || attempt >= 50) {
            close(lock);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        fd = ConnectClient(path, busy);
        if (fd >= 0) {
            close(lock);
            socketFd = fd;
            isServer = false;
            return false;
        }
    }

    // We hold the lock: any socket file there is stale.
    unlink(path.c_str());
    // Non-blocking, so accept4 in Poll returns at once when no client is waiting.
    int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (server < 0 || bind(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(server, kBacklog) != 0) {
        nimbrel::Log("[IpcManager] Cannot create the socket: " + std::string(std::strerror(errno)));
        if (server >= 0) close(server);
        close(lock);
        return true;
    }
    // Limits the socket file to this user; each accepted connection is also checked by peer uid.
    chmod(path.c_str(), 0600);
    socketFd = server;
    // The lock stays held until Shutdown; this is how later starts know the socket file belongs to
    // a live server.
    lockFd = lock;
    boundPath = path;
    isServer = true;
    return true;
}

bool IpcManager::SendFilePath(const std::string& path, uint8_t activate) {
    if (socketFd < 0 || isServer) return false;
    const std::string message = EncodeIpcMessage(path, activate);
    size_t done = 0;
    while (done < message.size()) {
        // MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE. EINTR retries, and
        // any other failure, or a zero write, ends the loop with a short count.
        ssize_t n = send(socketFd, message.data() + done, message.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    // Closed in every case: one connection carries exactly one message.
    close(socketFd);
    socketFd = -1;
    return done == message.size();
}

void IpcManager::StartListening() { listening = true; }

void IpcManager::CloseConnection() {
    if (connectionFd >= 0) close(connectionFd);
    connectionFd = -1;
    receiveBuffer.clear();
}

bool IpcManager::AcceptClient() {
    for (;;) {
        int fd = accept4(socketFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            // Interrupted or aborted accepts are retried; EAGAIN or any other error means no
            // usable client right now.
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return false;
        }
        // A connection from another user is closed, and the next queued one is tried in the same
        // call.
        if (!PeerIsSameUser(fd)) {
            nimbrel::Log("[IpcManager] Refused a connection from another user");
            close(fd);
            continue;
        }
        connectionFd = fd;
        // Starts the kIpcClientLimit clock for this client.
        connectionAccepted = std::chrono::steady_clock::now();
        receiveBuffer.clear();
        return true;
    }
}

bool IpcManager::ReadFromClient() {
    char buf[4096];
    // Never hold more than one message: anything beyond it is discarded with the connection.
    while (receiveBuffer.size() < kIpcHeaderSize + kIpcMaxPathLength) {
        // The read size is capped so the buffer stops at 4100 bytes: from empty it asks for 4096,
        // then for 4 more.
        const size_t want = std::min(sizeof buf, kIpcHeaderSize + kIpcMaxPathLength - receiveBuffer.size());
        ssize_t n = recv(connectionFd, buf, want, 0);
        if (n > 0) {
            receiveBuffer.append(buf, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // No more data for now; the connection stays open for the next poll.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        return false;  // closed by the client, or failed
    }
    return true;
}

void IpcManager::Poll() {
    if (!isServer || socketFd < 0) return;
    // Bounded, so a flood of broken connections cannot hold up a frame.
    for (int round = 0; round < 8; ++round) {
        if (connectionFd < 0 && !AcceptClient()) return;
        // Reads even when the client has already closed, so bytes sent just before closing are
        // still parsed.
        const bool open = ReadFromClient();
        IpcMessage message;
        switch (ParseIpcMessage(receiveBuffer, message)) {
            case IpcParseResult::Complete:
                // At most one message is delivered per Poll; further clients wait in the backlog
                // for the next frame.
                CloseConnection();
                if (messageCallback) messageCallback(message.path, message.activate);
                return;
            case IpcParseResult::Invalid:
                nimbrel::Log("[IpcManager] Dropped a message with an invalid length");
                CloseConnection();
                // A broken client is dropped, and the next one is tried within the same call.
                continue;
            case IpcParseResult::NulInPath:
                nimbrel::Log("[IpcManager] Dropped a path that holds a NUL byte");
                CloseConnection();
                continue;
            case IpcParseResult::NeedMore:
                if (!open) {
                    CloseConnection();  // the client left before finishing
                    continue;
                }
                // Example: a client accepted 300 ms ago with half a path is kept; after 1000 ms it
                // is dropped.
                if (std::chrono::steady_clock::now() - connectionAccepted < kIpcClientLimit)
                    return;  // the rest arrives later
                nimbrel::Log("[IpcManager] Dropped a client that sent no whole message within the time limit");
                CloseConnection();
                continue;
        }
    }
}

void IpcManager::Shutdown() {
    CloseConnection();
    if (socketFd >= 0) close(socketFd);
    socketFd = -1;
    // Only a server has a bound path, so a client never removes the socket file. The file is
    // removed while the lock is still held, so it cannot delete the file of a newer server that
    // took the lock afterwards.
    if (!boundPath.empty()) unlink(boundPath.c_str());
    boundPath.clear();
    if (lockFd >= 0) close(lockFd);
    lockFd = -1;
    isServer = false;
    listening = false;
}

}  // namespace wqz_nimbrel
