/*
 * Lets one process pass a line of text to another process of the same user, over a Unix socket in
 * a folder that only this user may enter. The server binds the socket and serves it on a thread of
 * its own, one connection at a time; the sender connects, writes the request with a line feed and
 * waits for a status in decimal. A pipe wakes the serving thread, so that StopHandOverServer can
 * join it before the descriptors are closed.
 */
#include "win/handover.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace win
{

// Shared with the serving thread without a lock: the fields Serve reads are set before the thread
// starts and stay unchanged until it has been joined.
struct HandOverServer
{
    int listener = -1;
    // A byte written to wakeWrite makes wakeRead readable, which ends Serve.
    int wakeRead = -1;
    int wakeWrite = -1;
    std::string path;
    HandOverHandler handler;
    std::thread thread;
};

namespace
{
// False for an empty path or one that does not fit sun_path together with its terminator. With the
// 108 bytes Linux gives it, 107 characters is the longest.
bool FillAddress(const std::string& path, sockaddr_un* address)
{
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address->sun_path)
        return false;
    std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
    return true;
}

// The socket's folder, made private to the user; false when it exists but
// is not a folder of this user only.
bool PrivateFolder(const std::string& path)
{
    // A path with no folder, or directly under the root, is refused: in "/sock" the last slash is
    // at 0.
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0)
        return false;
    const std::string folder = path.substr(0, slash);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st;
    // lstat does not follow a symbolic link, so a link put in the folder's place fails the
    // directory test.
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return false;
    // A folder of this user that is too open, such as 0755, is tightened here. FolderIsPrivate,
    // used on the sending side, only checks and changes nothing.
    if ((st.st_mode & 0077) != 0 && ::chmod(folder.c_str(), 0700) != 0)
        return false;
    return true;
}

// The socket's folder belongs to this user and only this user may enter it.
bool FolderIsPrivate(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0)
        return false;
    struct stat st;
    return ::lstat(path.substr(0, slash).c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == ::getuid() && (st.st_mode & 0077) == 0;
}

// Returns a connected descriptor that the caller must close, or -1. StartHandOverServer uses it
// too, to find out whether a server is already listening.
int Connect(const std::string& path)
{
    sockaddr_un address;
    if (!FillAddress(path, &address))
        return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Monotonic, so setting the wall clock neither stretches nor cuts a deadline.
long long MillisecondsNow()
{
    timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Reads up to a line feed or the peer's end; false when the text is too
// long or does not come in time.
bool ReadRequest(int fd, std::string* text)
{
    // One deadline for the whole request: a peer that sends a byte at a time does not get a new
    // wait for each.
    const long long deadline = MillisecondsNow() + kHandOverTimeoutMs;
    char buffer[512];
    for (;;)
    {
        const long long left = deadline - MillisecondsNow();
        if (left <= 0)
            return false;
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        // The peer closed without a line feed; what has come so far is the request, even if it is
        // empty.
        if (n == 0)
            return true;
        text->append(buffer, static_cast<std::size_t>(n));
        const std::size_t lineFeed = text->find('\n');
        if (lineFeed != std::string::npos)
        {
            // What follows the line feed is dropped, so a connection carries one request, and the
            // limit is tested on the text before it.
            text->erase(lineFeed);
            return text->size() <= kHandOverLimit;
        }
        // Tested after each piece, so the text grows past the limit by one buffer at the most.
        if (text->size() > kHandOverLimit)
            return false;
    }
}

bool SameUser(int fd)
{
    // The kernel supplies the peer's user id; it is not part of what the peer sends.
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::getuid();
}

// Sends the status as text such as "42\n", the form SendHandOver parses. MSG_NOSIGNAL keeps a peer
// that has already gone from raising SIGPIPE here; only the answer is lost.
void Answer(int fd, DWORD status)
{
    char line[32];
    const int n = std::snprintf(line, sizeof line, "%u\n", static_cast<unsigned>(status));
    (void)::send(fd, line, static_cast<std::size_t>(n), MSG_NOSIGNAL);
}

// Runs on the server's own thread, and so does the handler. A connection is finished before the
// next is accepted, so a slow peer holds up the others.
void Serve(HandOverServer* server)
{
    for (;;)
    {
        pollfd p[2] = {{server->listener, POLLIN, 0}, {server->wakeRead, POLLIN, 0}};
        if (::poll(p, 2, -1) < 0)
        {
            if (errno == EINTR)
                continue;
            return;
        }
        // Tested before the listener, so a stop wins over connections that are still waiting.
        if (p[1].revents)
            return;
        const int fd = ::accept4(server->listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        std::string request;
        // Stays 0, and is sent as 0, when the request is refused, incomplete, too long or holds a
        // zero byte, or when there is no handler.
        DWORD status = 0;
        if (!SameUser(fd))
            std::fprintf(stderr, "velmora: a request to open a file from another user was refused\n");
        else if (ReadRequest(fd, &request) && request.find('\0') == std::string::npos &&
                 server->handler)
            status = server->handler(request);
        Answer(fd, status);
        ::close(fd);
    }
}
} // namespace

// With XDG_RUNTIME_DIR at /run/user/1000 the folder is /run/user/1000/velmora; without it,
// /tmp/velmora-1000, where the user id keeps users apart in a shared folder. A variable that is
// not an absolute path is ignored. Nothing is created here.
std::string HandOverSocketPath(const char* name)
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string folder;
    if (runtime && *runtime == '/')
        folder = std::string(runtime) + "/velmora";
    else
    {
        const char* temp = std::getenv("TMPDIR");
        folder = std::string(temp && *temp == '/' ? temp : "/tmp") + "/velmora-" +
                 std::to_string(::getuid());
    }
    return folder + "/" + (name ? name : "");
}

// Null when the folder cannot be made private, when a server already listens at the path or when
// the socket cannot be set up. The result is to be ended with StopHandOverServer, which also frees
// it.
HandOverServer* StartHandOverServer(const std::string& path, HandOverHandler handler)
{
    sockaddr_un address;
    if (!FillAddress(path, &address) || !PrivateFolder(path))
        return nullptr;
    // A connection that succeeds means a live server has this path, and its socket must not be
    // unlinked.
    const int live = Connect(path);
    if (live >= 0)
    {
        ::close(live);
        return nullptr;
    }
    // Nothing listens, so a socket found here was left behind, and bind would fail while it
    // exists. Something other than a socket is left alone and the start fails.
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0)
    {
        if (!S_ISSOCK(st.st_mode))
            return nullptr;
        ::unlink(path.c_str());
    }
    auto* server = new HandOverServer;
    server->path = path;
    server->handler = std::move(handler);
    server->listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int wake[2] = {-1, -1};
    if (server->listener < 0 ||
        ::bind(server->listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(server->listener, 8) != 0 || ::pipe2(wake, O_CLOEXEC) != 0)
    {
        if (server->listener >= 0)
            ::close(server->listener);
        delete server;
        return nullptr;
    }
    ::chmod(path.c_str(), 0600);
    server->wakeRead = wake[0];
    server->wakeWrite = wake[1];
    // Started last, as Serve uses the descriptors and the handler at once.
    server->thread = std::thread(Serve, server);
    return server;
}

void StopHandOverServer(HandOverServer* server)
{
    if (!server)
        return;
    // Serve waits without a time limit, so the byte is what ends it. The join also waits for a
    // request in progress, and only then may the descriptors be closed.
    const char byte = 1;
    (void)!::write(server->wakeWrite, &byte, 1);
    if (server->thread.joinable())
        server->thread.join();
    ::close(server->listener);
    ::close(server->wakeRead);
    ::close(server->wakeWrite);
    ::unlink(server->path.c_str());
    delete server;
}

// NoInstance means no connection was made. Failed means one was made but no full answer came, so
// the request may have been handled all the same.
HandOverResult SendHandOver(const std::string& path, const std::string& request, DWORD* status,
                            std::string* reason)
{
    // A socket in a folder others can reach is nobody's to trust.
    const int fd = FolderIsPrivate(path) ? Connect(path) : -1;
    if (fd < 0)
        return HandOverResult::NoInstance;
    std::string text = request + "\n";
    bool sent = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL) ==
                static_cast<ssize_t>(text.size());
    std::string answer;
    char buffer[64];
    // The server may spend kHandOverTimeoutMs on reading alone; twice that leaves time for the
    // handler.
    const long long deadline = MillisecondsNow() + 2 * kHandOverTimeoutMs;
    while (sent && answer.find('\n') == std::string::npos && answer.size() < 32)
    {
        const long long left = deadline - MillisecondsNow();
        pollfd p{fd, POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0)
            break;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    char* end = nullptr;
    const unsigned long value = std::strtoul(answer.c_str(), &end, 10);
    // The number must end at the line feed: "42\n" is 42, while "4" cut off before the rest is a
    // failure and not a status of 4.
    if (!sent || end == answer.c_str() || *end != '\n')
    {
        if (reason)
            *reason = sent ? "the running instance gave no answer" : "the request could not be sent";
        return HandOverResult::Failed;
    }
    if (status)
        *status = static_cast<DWORD>(value);
    return HandOverResult::Answered;
}

} // namespace win
