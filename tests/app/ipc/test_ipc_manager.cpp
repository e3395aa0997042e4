/*
 * Tests the IPC wire format and the listening side of IpcManager over a Unix socket in a runtime
 * folder made for each test. A frame is one flag byte, a four-byte little-endian length and the
 * path bytes, as the expected "/a/b" encoding shows; ParseIpcMessage tells a short buffer, a whole
 * frame, a bad length and a path with a NUL apart. The fixture points XDG_RUNTIME_DIR at the
 * folder, collects log lines, and its Listen turns a manager into the server whose callback
 * records each path and flag. Messages reach that callback only during Poll, so each test sends
 * first and then polls.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "ui/ipc/ipc_manager.h"
#include "ui/ipc/ipc_message.h"
#include "core/log.h"

using namespace wqz_nimbrel;

namespace {

// One delivered message, as the server's callback passed it: the path and the raw flag byte.
struct Received {
    std::string path;
    uint8_t activate;
};

// Every test gets its own runtime folder, so its socket is private to it.
class IpcTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/nimbrel_ipcXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
        // Bad frames are reported only through the log, so the tests compare these lines exactly.
        nimbrel::SetLogCallback([this](const std::string& line) { logged.push_back(line); });
    }
    void TearDown() override {
        nimbrel::SetLogCallback(nullptr);
        // Removes the socket file together with the folder, so no test finds a socket left by
        // another.
        std::filesystem::remove_all(dir);
    }

    void Listen(IpcManager& server) {
        ASSERT_TRUE(server.TryBecomeServer());
        ASSERT_TRUE(server.IsServer());
        server.StartListening();
        // Set after StartListening; this is safe only because deliveries happen in Poll, which
        // every test calls after Listen.
        server.messageCallback = [this](const std::string& p, uint8_t a) { got.push_back({p, a}); };
    }

    // A raw client, for messages that IpcManager itself would never send.
    int RawConnect() {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const std::string path = dir + "/wqz_nimbrel";
        // addr was zeroed, so copying the path without its terminator still leaves it NUL-ended;
        // the mkdtemp path is short enough to fit sun_path.
        std::memcpy(addr.sun_path, path.c_str(), path.size());
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        return fd;
    }
    static void Write(int fd, const std::string& bytes) {
        ASSERT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    }
    void Send(const std::string& path, uint8_t activate) {
        IpcManager client;
        ASSERT_FALSE(client.TryBecomeServer());
        ASSERT_TRUE(client.SendFilePath(path, activate));
    }

    std::string dir;
    std::vector<Received> got;
    std::vector<std::string> logged;
};

}  // namespace

TEST(IpcMessage, EncodesAndParses) {
    const std::string encoded = EncodeIpcMessage("/a/b", 1);
    // For "/a/b" with flag 1: byte 0 is the flag, bytes 1 to 4 hold the length 4 lowest byte
    // first, and the 4 path bytes follow, 9 bytes in all.
    EXPECT_EQ(encoded, std::string("\x01\x04\x00\x00\x00/a/b", 9));

    struct Case {
        std::string bytes;
        IpcParseResult result;
        std::string path;
    };
    const std::string longPath(kIpcMaxPathLength, 'x');
    // A path of exactly kIpcMaxPathLength parses while a declared length of 4096 is refused, so
    // the limit lies below 4096; an all-zero header is a whole frame with an empty path, and bytes
    // after a frame are left unread.
    const Case cases[] = {
        {"", IpcParseResult::NeedMore, ""},
        {std::string("\x01\x04\x00", 3), IpcParseResult::NeedMore, ""},
        {std::string("\x01\x04\x00\x00\x00/a", 7), IpcParseResult::NeedMore, ""},
        {encoded, IpcParseResult::Complete, "/a/b"},
        {encoded + "trailing", IpcParseResult::Complete, "/a/b"},
        {std::string("\x00\x00\x00\x00\x00", 5), IpcParseResult::Complete, ""},
        {EncodeIpcMessage(longPath, 0), IpcParseResult::Complete, longPath},
        {std::string("\x01\x00\x10\x00\x00", 5), IpcParseResult::Invalid, ""},  // 4096
        {std::string("\x01\xff\xff\xff\xff", 5), IpcParseResult::Invalid, ""},
        {EncodeIpcMessage(std::string("/dir/a\0/../../etc/x", 19), 1), IpcParseResult::NulInPath, ""},
        {EncodeIpcMessage(std::string("/a\0", 3), 1), IpcParseResult::NulInPath, ""},
    };
    for (const auto& c : cases) {
        IpcMessage m;
        EXPECT_EQ(ParseIpcMessage(c.bytes, m), c.result) << c.bytes.size();
        if (c.result == IpcParseResult::Complete) {
            EXPECT_EQ(m.path, c.path);
        }
    }
}

TEST_F(IpcTest, PathRoundTripsWithItsFlag) {
    IpcManager server;
    Listen(server);
    server.Poll();  // nobody connected: nothing happens
    EXPECT_TRUE(got.empty());

    const std::string path = "/home/u/da\xffta file.bin";  // any bytes a Linux name may hold
    Send(path, 1);
    Send("/b", 0);
    server.Poll();
    ASSERT_EQ(got.size(), 1u);  // at most one message per poll
    EXPECT_EQ(got[0].path, path);
    EXPECT_EQ(got[0].activate, 1);
    server.Poll();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].path, "/b");
    EXPECT_EQ(got[1].activate, 0);
    server.Poll();
    EXPECT_EQ(got.size(), 2u);
}

TEST_F(IpcTest, SplitMessageIsCollectedAcrossPolls) {
    IpcManager server;
    Listen(server);
    const std::string message = EncodeIpcMessage("/split/path", 1);
    int fd = RawConnect();
    // The 16-byte frame arrives as 3 header bytes, then the other 2 header bytes with 4 path
    // bytes, then the last 7 path bytes; nothing may be delivered before the last piece.
    Write(fd, message.substr(0, 3));
    server.Poll();
    Write(fd, message.substr(3, 6));
    server.Poll();
    EXPECT_TRUE(got.empty());
    Write(fd, message.substr(9));
    server.Poll();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].path, "/split/path");
    close(fd);
}

TEST_F(IpcTest, BadMessagesAreDroppedAndTheNextClientIsServed) {
    IpcManager server;
    Listen(server);

    // Header bytes 00 10 00 00 read lowest first give 0x1000, which is 4096.
    int tooLong = RawConnect();  // N = 4096
    Write(tooLong, std::string("\x01\x00\x10\x00\x00", 5) + std::string(4096, 'x'));
    int unfinished = RawConnect();  // leaves before the path is complete
    // Declares 9 path bytes but sends only 3 before closing; the expected log shows this leaves no
    // log line.
    Write(unfinished, std::string("\x01\x09\x00\x00\x00/ab", 8));
    close(unfinished);
    Send(std::string("/dir/a\0/../../etc/x", 19), 1);  // cut at the NUL it would name "/dir/a"
    Send("/good", 1);

    // Two polls get past the three bad clients to "/good".
    server.Poll();
    server.Poll();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].path, "/good");
    EXPECT_EQ(logged, (std::vector<std::string>{"[IpcManager] Dropped a message with an invalid length",
                                                "[IpcManager] Dropped a path that holds a NUL byte"}));
    close(tooLong);
}

TEST_F(IpcTest, ASilentClientIsDroppedAndLaterSendersAreServed) {
    IpcManager server;
    Listen(server);
    int silent = RawConnect();  // stays connected and never finishes its message
    // Only two of the five header bytes, so this client never completes a frame and must be
    // dropped by the time limit rather than block the clients queued behind it.
    Write(silent, std::string("\x01\x04", 2));
    for (int i = 0; i < 10; ++i) Send("/later/" + std::to_string(i), 1);

    // Generous, only so that a regression fails instead of hanging.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (got.size() < 10 && std::chrono::steady_clock::now() < giveUp) {
        server.Poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(got.size(), 10u);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(got[i].path, "/later/" + std::to_string(i));
    EXPECT_EQ(logged, std::vector<std::string>{
                          "[IpcManager] Dropped a client that sent no whole message within the time limit"});
    close(silent);
}

TEST_F(IpcTest, StaleSocketOfACrashedInstanceIsReplaced) {
    // A socket file that nobody listens on any more.
    const std::string path = dir + "/wqz_nimbrel";
    int stale = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size());
    // Binding without listening leaves a socket file on disk that refuses connections, as a
    // crashed instance would.
    ASSERT_EQ(bind(stale, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    close(stale);
    ASSERT_TRUE(std::filesystem::exists(path));

    IpcManager server;
    Listen(server);
    Send("/after/crash", 1);
    server.Poll();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].path, "/after/crash");
}

TEST_F(IpcTest, ShutdownRemovesTheSocketSoTheNextStartServes) {
    {
        IpcManager first;
        Listen(first);
        first.Shutdown();
        EXPECT_FALSE(std::filesystem::exists(dir + "/wqz_nimbrel"));
        EXPECT_FALSE(first.IsServer());
    }
    IpcManager second;
    EXPECT_TRUE(second.TryBecomeServer());
    EXPECT_TRUE(second.IsServer());
    IpcManager third;
    EXPECT_FALSE(third.TryBecomeServer());
    EXPECT_TRUE(third.SendFilePath("/x", 0));
    EXPECT_FALSE(third.SendFilePath("/y", 0));  // one message per connection
}

TEST_F(IpcTest, PeersOfAnotherUserAreRefused) {
    // Acting as user 65534 needs setuid, which only root may call.
    if (getuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    IpcManager server;
    Listen(server);
    // Let the other user reach the socket at all, so that only the credential check stops it.
    chmod(dir.c_str(), 0755);
    chmod((dir + "/wqz_nimbrel").c_str(), 0666);

    // The child exits 2 if it cannot change user, 3 if it cannot connect and 4 on a short send, so
    // exit code 0 proves the message was fully sent and only the server's check on the peer can
    // have dropped it.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const std::string path = dir + "/wqz_nimbrel";
        std::memcpy(addr.sun_path, path.c_str(), path.size());
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) _exit(3);
        const std::string m = EncodeIpcMessage("/from/other/user", 1);
        _exit(send(fd, m.data(), m.size(), MSG_NOSIGNAL) == ssize_t(m.size()) ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    server.Poll();
    EXPECT_TRUE(got.empty());
    // A message from this user after the refused one is still served, so the refusal closed only
    // that connection.
    Send("/from/us", 0);
    server.Poll();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].path, "/from/us");
}

TEST_F(IpcTest, WithoutAUsableFolderTheInstanceRunsAlone) {
    setenv("XDG_RUNTIME_DIR", "relative/dir", 1);
    // The fallback folder must be this user's own and closed to others.
    const std::string base = dir + "/tmpbase";
    std::filesystem::create_directory(base);
    // A relative runtime folder is not used: the socket goes in a folder named after the uid under
    // base, which is created with mode 0700.
    EXPECT_EQ(ResolveIpcSocketPath("relative", getuid(), base),
              base + "/wqz_nimbrel-" + std::to_string(getuid()) + "/wqz_nimbrel");
    struct stat st;
    ASSERT_EQ(stat((base + "/wqz_nimbrel-" + std::to_string(getuid())).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(ResolveIpcSocketPath(dir.c_str(), getuid(), base), dir + "/wqz_nimbrel");

    const std::string open = base + "/wqz_nimbrel-4242";
    mkdir(open.c_str(), 0777);
    // chmod after mkdir, since the process umask may clear bits from the 0777 asked of mkdir; a
    // fallback folder open to others gives an empty path.
    chmod(open.c_str(), 0777);
    EXPECT_EQ(ResolveIpcSocketPath(nullptr, 4242, base), "");

    // A runtime folder whose socket name does not fit the address gives no socket.
    const std::string longDir = "/" + std::string(120, 'd');
    setenv("XDG_RUNTIME_DIR", longDir.c_str(), 1);
    IpcManager alone;
    // Without a socket the manager still claims the server role, so the program runs as the only
    // instance, and Poll must simply do nothing.
    EXPECT_TRUE(alone.TryBecomeServer());
    EXPECT_FALSE(alone.HasSocket());
    alone.Poll();
}
