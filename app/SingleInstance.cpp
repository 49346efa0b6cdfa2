#include "app/SingleInstance.h"

#include "handoff/EditorRequest.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace app {

namespace {
constexpr char kEndOfEvents = 'e';
constexpr char kAck[] = "ok";
// Answered instead of kAck while the editor converts.
constexpr char kBusy[] = "busy";
// Far above any real command line; keeps a broken peer from growing our memory.
constexpr size_t kMaxMessage = 1 << 20;
// A real launch sends its message right after connecting; a peer silent this long is not one.
constexpr auto kSilenceLimit = std::chrono::seconds(5);
// Accepts per wake-up, so a flood of connections cannot starve the dialog's own events.
constexpr int kAcceptBatch = 256;

char kindCode(FileEvent::Kind kind)
{
    switch (kind) {
    case FileEvent::Kind::OpenFile:
        return 'o';
    case FileEvent::Kind::OpenTempFile:
        return 't';
    case FileEvent::Kind::OpenFileWithoutUI:
        return 'u';
    case FileEvent::Kind::PrintFile:
        return 'p';
    }
    return 'o';
}

Path& fallbackBase()
{
    static Path base;
    return base;
}

// Empty when the folder is a real folder of ours that nobody else may enter; otherwise why not.
std::string privacyProblem(const Path& dir)
{
    struct stat st
    {
    };
    if (::lstat(dir.c_str(), &st) != 0)
        return "cannot use " + dir + ": " + std::strerror(errno);
    if (S_ISLNK(st.st_mode))
        return dir + " is a symbolic link";
    if (!S_ISDIR(st.st_mode))
        return dir + " is not a folder";
    if (st.st_uid != ::getuid())
        return dir + " belongs to another user";
    if ((st.st_mode & 077) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof(mode), "%04o", static_cast<unsigned>(st.st_mode & 07777));
        return dir + " is open to other users (mode " + mode + ")";
    }
    return {};
}

bool fitsSocketAddress(const Path& path)
{
    return path.size() < sizeof(sockaddr_un::sun_path);
}

bool socketAddress(const Path& path, sockaddr_un* addr)
{
    *addr = sockaddr_un{};
    addr->sun_family = AF_UNIX;
    if (!fitsSocketAddress(path))
        return false;
    std::memcpy(addr->sun_path, path.c_str(), path.size() + 1);
    return true;
}

constexpr char kLockName[] = "/save-as-orlix-pdf.lock";
constexpr char kSocketName[] = "/save-as-orlix-pdf.socket";
} // namespace

Path InstanceFolder::lockPath() const
{
    return path.empty() ? Path() : path + kLockName;
}

Path InstanceFolder::socketPath() const
{
    return path.empty() ? Path() : path + kSocketName;
}

InstanceFolder FindInstanceFolder()
{
    InstanceFolder folder;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/' && privacyProblem(runtime).empty() &&
        fitsSocketAddress(Path(runtime) + kSocketName)) {
        folder.path = runtime;
        return folder;
    }
    // /tmp is shared: anyone may have made this name first, as a link or a folder of theirs.
    // mkdir never follows a link, and the check below refuses whatever is not ours and private.
    const Path base = fallbackBase().empty() ? Path("/tmp") : fallbackBase();
    const Path dir = base + "/save-as-orlix-pdf-" + std::to_string(::getuid());
    if (::mkdir(dir.c_str(), 0700) == 0)
        ::chmod(dir.c_str(), 0700); // a umask may have taken our own access away
    std::string problem = privacyProblem(dir);
    if (problem.empty() && !fitsSocketAddress(dir + kSocketName))
        problem = dir + " is too long a path for a socket";
    if (problem.empty())
        folder.path = dir;
    else
        folder.problem = "no private runtime folder, so files are not handed to a running "
                         "dialog: " +
                         problem;
    return folder;
}

Path InstanceSocketPath()
{
    return FindInstanceFolder().socketPath();
}

void SetInstanceFallbackBaseForTesting(const Path& base)
{
    fallbackBase() = base;
}

std::string EncodeEvents(const std::vector<FileEvent>& events)
{
    std::string out;
    for (const FileEvent& event : events) {
        const auto n = static_cast<std::uint32_t>(event.path.size());
        out += kindCode(event.kind);
        for (int shift = 24; shift >= 0; shift -= 8)
            out += static_cast<char>((n >> shift) & 0xff);
        out += event.path;
    }
    out += kEndOfEvents;
    return out;
}

bool DecodeEvents(const std::string& data, std::vector<FileEvent>* events, bool* complete)
{
    *complete = false;
    events->clear();
    size_t i = 0;
    while (i < data.size()) {
        const char code = data[i];
        if (code == kEndOfEvents) {
            *complete = true;
            return i + 1 == data.size();
        }
        FileEvent event;
        switch (code) {
        case 'o':
            event.kind = FileEvent::Kind::OpenFile;
            break;
        case 't':
            event.kind = FileEvent::Kind::OpenTempFile;
            break;
        case 'u':
            event.kind = FileEvent::Kind::OpenFileWithoutUI;
            break;
        case 'p':
            event.kind = FileEvent::Kind::PrintFile;
            break;
        default:
            *complete = true; // malformed: nothing more will make it whole
            return false;
        }
        if (data.size() - i < 5)
            return false;
        std::uint32_t n = 0;
        for (std::size_t k = 1; k <= 4; ++k)
            n = (n << 8) | static_cast<unsigned char>(data[i + k]);
        if (data.size() - i - 5 < n)
            return false;
        event.path = data.substr(i + 5, n);
        events->push_back(std::move(event));
        i += 5 + n;
    }
    return false;
}

bool PeerIsSameUser(int fd)
{
    ucred cred{};
    socklen_t len = sizeof(cred);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return false;
    return cred.uid == ::getuid();
}

HandOver TryHandOver(const Path& socketPath, const std::vector<FileEvent>& events, int timeoutMs)
{
    sockaddr_un addr{};
    if (!socketAddress(socketPath, &addr))
        return HandOver::Declined;
    const files::UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket)
        return HandOver::Declined;
    const int fd = socket.get();
    // A swamped listener's full queue would block the connect without end.
    const timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
    int rc;
    do {
        rc = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // No socket yet, or one left behind by a program that has died: nobody listens.
        const bool absent = errno == ENOENT || errno == ECONNREFUSED;
        return absent ? HandOver::NotListening : HandOver::Declined;
    }
    // The socket's owner must be us too, or we would hand our files to someone else.
    if (!PeerIsSameUser(fd))
        return HandOver::Declined;
    const std::string message = EncodeEvents(events);
    size_t sent = 0;
    while (sent < message.size()) {
        const ssize_t n = ::send(fd, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return HandOver::NotListening;
        sent += static_cast<size_t>(n);
    }
    std::string reply;
    while (reply.size() < sizeof(kAck) - 1) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, timeoutMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return HandOver::Declined;
        char buf[8];
        const ssize_t n = ::recv(fd, buf, sizeof(buf), 0);
        if (n < 0 && errno == EINTR)
            continue;
        // Hung up without a word: a listener that dropped us to free descriptors, or one that
        // is going away. Either way, worth another try.
        if (n <= 0)
            return reply.empty() ? HandOver::NotListening : HandOver::Declined;
        reply.append(buf, static_cast<size_t>(n));
    }
    return reply.compare(0, sizeof(kAck) - 1, kAck) == 0 ? HandOver::Taken : HandOver::Declined;
}

bool HandOverToRunningInstance(const Path& socketPath, const std::vector<FileEvent>& events,
                               int timeoutMs)
{
    return TryHandOver(socketPath, events, timeoutMs) == HandOver::Taken;
}

bool InstanceLock::tryClaim(const Path& lockPath)
{
    if (m_fd)
        return true;
    // Close-on-exec: the editor we start must not keep the instance alive after we are gone.
    files::UniqueFd fd(
        ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600));
    if (!fd)
        return false;
    int rc;
    do {
        rc = ::flock(fd.get(), LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int saved = errno;
        fd.reset();
        errno = saved;
        return false;
    }
    m_fd = std::move(fd);
    return true;
}

namespace {
// Why the program starts without hand-over, in English for the log alone: no one is shown it.
platform::Failure logNote(const char* text, std::vector<std::string> args)
{
    return {text, std::move(args), {}};
}
} // namespace

platform::Expected<StartDecision> ClaimOrHandOver(InstanceLock& lock,
                                                  const std::vector<FileEvent>& events,
                                                  std::chrono::milliseconds patience)
{
    const InstanceFolder folder = FindInstanceFolder();
    if (folder.path.empty())
        return logNote("%@", {folder.problem});
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (int attempt = 0;; ++attempt) {
        if (lock.tryClaim(folder.lockPath())) {
            const int listenFd = ListenAt(folder.socketPath());
            const int error = errno;
            if (listenFd < 0)
                return logNote("cannot listen at %@: %@; later launches open their own dialogs",
                               {folder.socketPath(), std::strerror(error)});
            return StartDecision{StartRole::Holder, listenFd};
        }
        if (const int error = errno; error != EWOULDBLOCK)
            return logNote("cannot open the lock %@: %@; running without hand-over",
                           {folder.lockPath(), std::strerror(error)});
        switch (TryHandOver(folder.socketPath(), events)) {
        case HandOver::Taken:
            return StartDecision{StartRole::HandedOver, -1};
        case HandOver::Declined:
            return logNote("the running dialog did not take the files; opening another", {});
        case HandOver::NotListening:
            break; // the holder is starting, or is ending and about to let the lock go
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return logNote("the running dialog does not listen; opening another", {});
        const auto pause = std::chrono::milliseconds(5 << std::min(attempt, 4));
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
    }
}

int ListenAt(const Path& socketPath)
{
    sockaddr_un addr{};
    if (!socketAddress(socketPath, &addr)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    files::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd)
        return -1;
    // Whatever lies here was left by an earlier holder, which has ended: the lock is ours.
    ::unlink(socketPath.c_str());
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
        ::chmod(socketPath.c_str(), 0600) != 0 || ::listen(fd.get(), SOMAXCONN) != 0) {
        const int saved = errno;
        fd.reset();
        errno = saved;
        return -1;
    }
    return fd.release();
}

struct InstanceServer::Connection
{
    files::UniqueFd socket;
    QSocketNotifier* notifier = nullptr;
    std::string buffer;
    std::chrono::steady_clock::time_point since;
};

InstanceServer::InstanceServer(QObject* parent) : QObject(parent) {}

// The connections and the listener close with their members. No unlink: the socket file is the
// lock holder's business, and a later holder replaces it.
InstanceServer::~InstanceServer() = default;

bool InstanceServer::listen(const Path& socketPath)
{
    return adopt(ListenAt(socketPath));
}

bool InstanceServer::adopt(int listenFd)
{
    files::UniqueFd listener(listenFd);
    if (!listener || m_listenFd)
        return false;
    ::fcntl(listenFd, F_SETFL, ::fcntl(listenFd, F_GETFL) | O_NONBLOCK);
    m_listenFd = std::move(listener);
    m_notifier = new QSocketNotifier(listenFd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &InstanceServer::acceptConnections);
    m_sweep = new QTimer(this);
    m_sweep->setInterval(std::chrono::seconds(1));
    connect(m_sweep, &QTimer::timeout, this, &InstanceServer::dropSilentConnections);
    return true;
}

void InstanceServer::acceptConnections()
{
    for (int accepted = 0; accepted < kAcceptBatch;) {
        files::UniqueFd socket(
            ::accept4(m_listenFd.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!socket) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return;
            // Out of descriptors (or another passing failure). Qt's own server would close the
            // listener for good here; we free what idle peers hold and go on.
            if ((errno == EMFILE || errno == ENFILE) && dropIdleConnections())
                continue;
            // Nothing to free: rest a moment, as the pending connection keeps us woken.
            m_notifier->setEnabled(false);
            QTimer::singleShot(200, this, [this] { m_notifier->setEnabled(true); });
            return;
        }
        ++accepted;
        const int fd = socket.get();
        if (!PeerIsSameUser(fd))
            continue;
        auto connection = std::make_unique<Connection>();
        connection->socket = std::move(socket);
        connection->since = std::chrono::steady_clock::now();
        connection->notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(connection->notifier, &QSocketNotifier::activated, this,
                [this, fd] { readFrom(fd); });
        m_connections[fd] = std::move(connection);
        if (!m_sweep->isActive())
            m_sweep->start();
        // A real launch has usually sent its message by now.
        readFrom(fd);
    }
}

void InstanceServer::readFrom(int fd)
{
    const auto it = m_connections.find(fd);
    if (it == m_connections.end())
        return;
    std::string& buffer = it->second->buffer;
    bool ended = false;
    for (;;) {
        char chunk[4096];
        const ssize_t n = ::recv(fd, chunk, sizeof(chunk), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        if (n <= 0) {
            // A peer may send its message and close its side at once; what came still counts.
            ended = true;
            break;
        }
        buffer.append(chunk, static_cast<size_t>(n));
        if (buffer.size() > kMaxMessage) {
            drop(fd);
            return;
        }
    }
    std::vector<FileEvent> events;
    bool complete = false;
    const bool ok = DecodeEvents(buffer, &events, &complete);
    if (!complete) {
        if (ended)
            drop(fd);
        return;
    }
    // While the editor converts, this dialog is gone: the other launch opens its own at once.
    const bool busy = ok && handoff::EditorIsRunning();
    if (busy)
        (void)::send(fd, kBusy, sizeof(kBusy) - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    else if (ok)
        (void)::send(fd, kAck, sizeof(kAck) - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    drop(fd);
    if (ok && !busy)
        Q_EMIT eventsReceived(events);
}

void InstanceServer::drop(int fd)
{
    const auto it = m_connections.find(fd);
    if (it == m_connections.end())
        return;
    // The notifier may be the one calling us; it goes once the call has returned.
    it->second->notifier->setEnabled(false);
    it->second->notifier->deleteLater();
    m_connections.erase(it); // and with it the socket
    if (m_connections.empty())
        m_sweep->stop();
}

bool InstanceServer::dropIdleConnections()
{
    std::vector<int> idle;
    for (const auto& [fd, connection] : m_connections) {
        if (connection->buffer.empty())
            idle.push_back(fd);
    }
    for (int fd : idle)
        drop(fd);
    return !idle.empty();
}

void InstanceServer::dropSilentConnections()
{
    const auto limit = std::chrono::steady_clock::now() - kSilenceLimit;
    std::vector<int> silent;
    for (const auto& [fd, connection] : m_connections) {
        if (connection->since < limit)
            silent.push_back(fd);
    }
    for (int fd : silent)
        drop(fd);
}

} // namespace app
