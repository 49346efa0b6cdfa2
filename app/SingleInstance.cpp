#include "app/SingleInstance.h"

#include "handoff/EditorRequest.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace app {

namespace {
constexpr char kEndOfEvents = 'e';
constexpr char kAck[] = "ok";
// While the editor converts, this dialog is gone: the other launch opens its own at once.
constexpr char kBusy[] = "busy";
// Far above any real command line; keeps a broken peer from growing our memory.
constexpr size_t kMaxMessage = 1 << 20;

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

bool privateDirectory(const std::string& dir)
{
    struct stat st
    {
    };
    if (::lstat(dir.c_str(), &st) != 0) {
        if (::mkdir(dir.c_str(), 0700) != 0 || ::lstat(dir.c_str(), &st) != 0)
            return false;
    }
    // Anything else at that name (another user's folder, a link) is not ours to use.
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}
} // namespace

Path InstanceSocketPath()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') {
        Path path = Path(runtime) + "/save-as-orlix-pdf.socket";
        if (privateDirectory(runtime) && path.size() < sizeof(sockaddr_un::sun_path))
            return path;
    }
    const std::string dir = "/tmp/save-as-orlix-pdf-" + std::to_string(::getuid());
    privateDirectory(dir);
    return dir + "/socket";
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
            *complete = i + 1 == data.size();
            return *complete;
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
        for (int k = 1; k <= 4; ++k)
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

bool HandOverToRunningInstance(const Path& socketPath, const std::vector<FileEvent>& events,
                               int timeoutMs)
{
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (socketPath.size() >= sizeof(addr.sun_path))
        return false;
    std::memcpy(addr.sun_path, socketPath.c_str(), socketPath.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    auto fail = [fd] {
        ::close(fd);
        return false;
    };
    // A stale socket refuses at once; only a live program can accept.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0)
        return fail();
    // The socket's owner must be us too, or we would hand our files to someone else.
    if (!PeerIsSameUser(fd))
        return fail();
    const std::string message = EncodeEvents(events);
    size_t sent = 0;
    while (sent < message.size()) {
        const ssize_t n = ::send(fd, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return fail();
        sent += static_cast<size_t>(n);
    }
    std::string reply;
    while (reply.size() < sizeof(kAck) - 1) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, timeoutMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return fail();
        char buf[8];
        const ssize_t n = ::recv(fd, buf, sizeof(buf), 0);
        if (n <= 0)
            return fail();
        reply.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return reply.compare(0, sizeof(kAck) - 1, kAck) == 0;
}

InstanceServer::InstanceServer(QObject* parent) : QObject(parent) {}

bool InstanceServer::listen(const Path& socketPath)
{
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    const QString name = platform::toDisplay(socketPath);
    if (!m_server->listen(name)) {
        // Nobody answered on it (the caller tried), so it is left over from a crashed run.
        QLocalServer::removeServer(name);
        if (!m_server->listen(name))
            return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &InstanceServer::acceptConnection);
    return true;
}

void InstanceServer::acceptConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        if (!PeerIsSameUser(static_cast<int>(socket->socketDescriptor()))) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto buffer = std::make_shared<std::string>();
        QPointer<QLocalSocket> guard(socket);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // A peer that connects and says nothing is dropped.
        QTimer::singleShot(5000, socket, [guard] {
            if (guard)
                guard->abort();
        });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] {
            const QByteArray chunk = socket->readAll();
            buffer->append(chunk.constData(), static_cast<size_t>(chunk.size()));
            std::vector<FileEvent> events;
            bool complete = false;
            const bool ok = DecodeEvents(*buffer, &events, &complete);
            if (!complete && buffer->size() <= kMaxMessage)
                return;
            if (ok && handoff::EditorIsRunning()) {
                socket->write(kBusy, sizeof(kBusy) - 1);
                socket->flush();
            } else if (ok) {
                socket->write(kAck, sizeof(kAck) - 1);
                socket->flush();
                Q_EMIT eventsReceived(events);
            }
            socket->disconnectFromServer();
        });
    }
}

} // namespace app
