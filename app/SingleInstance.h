// One running dialog per user session. The first launch claims a lock in a private runtime folder
// (flock, so the kernel releases it however the process ends) and, holding it, listens on a local
// socket beside it before anything else is loaded. A launch that does not get the lock hands its
// file events to the holder over that socket and exits. The socket file is only ever removed by
// the lock's holder, so no launch can delete a live program's socket. A holder that does not
// answer promptly is not waited for: the new launch then runs on its own.
#pragma once

#include "app/AppDelegate.h"
#include "files/UniqueFd.h"
#include "platform/Failure.h"

#include <QObject>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class QSocketNotifier;
class QTimer;

namespace app {

// The folder that holds the lock and the socket: $XDG_RUNTIME_DIR when it is a private folder of
// ours, otherwise /tmp/save-as-orlix-pdf-<uid>, created 0700. A fallback folder that is not ours
// and private (another owner, group or other access, a link, not a folder) is not used: `path`
// is then empty and `problem` says why.
struct InstanceFolder
{
    Path path;
    std::string problem;

    Path lockPath() const;
    Path socketPath() const;
};
InstanceFolder FindInstanceFolder();
// The socket in the instance folder, or empty when there is none.
Path InstanceSocketPath();
// Tests point the fallback at a folder of their own instead of /tmp; empty restores /tmp.
void SetInstanceFallbackBaseForTesting(const Path& base);

std::string EncodeEvents(const std::vector<FileEvent>& events);
// Answers false while the data is incomplete or malformed; `complete` tells which.
bool DecodeEvents(const std::string& data, std::vector<FileEvent>* events, bool* complete);

// True when the process at the other end of a connected local socket runs as our user.
bool PeerIsSameUser(int fd);

enum class HandOver
{
    Taken,        // the running program took the events
    NotListening, // nobody listens (yet): no socket file, or a socket left by a dead program
    Declined      // a program answered something else, did not answer in time, or hung up
};
// One attempt of the second launch's side.
HandOver TryHandOver(const Path& socketPath, const std::vector<FileEvent>& events,
                     int timeoutMs = 1500);
// True when the running program took the events.
bool HandOverToRunningInstance(const Path& socketPath, const std::vector<FileEvent>& events,
                               int timeoutMs = 1500);

// The kernel's lock on the instance; held until this object (or the process) goes.
class InstanceLock
{
public:
    InstanceLock() = default;

    // Never waits: false when another process holds it or the file cannot be opened.
    bool tryClaim(const Path& lockPath);
    bool held() const { return bool(m_fd); }

private:
    files::UniqueFd m_fd;
};

enum class StartRole
{
    Holder,     // we hold the lock and listen on `listenFd`
    HandedOver, // the running program took our events: exit
};
struct StartDecision
{
    StartRole role = StartRole::Holder;
    int listenFd = -1;
};
// Claims the instance or hands the events to its holder, retrying for a short while as long as a
// holder exists but does not listen yet. Called first thing in main, before any window. A
// failure runs the program without hand-over (it may still hold the lock, without listening);
// its words are English, for the log only.
platform::Expected<StartDecision>
ClaimOrHandOver(InstanceLock& lock, const std::vector<FileEvent>& events,
                std::chrono::milliseconds patience = std::chrono::seconds(3));

// Replaces whatever lies at the path (only the lock's holder may call this) with a listening
// socket that only our user can reach. -1 on failure.
int ListenAt(const Path& socketPath);

// The running program's side: accepts connections on a listening socket, takes one message from
// each peer of our user, answers and hangs up. It never stops listening: when descriptors run
// out, idle connections are dropped; a connection that stays silent is dropped after a while.
class InstanceServer : public QObject
{
    Q_OBJECT
public:
    explicit InstanceServer(QObject* parent = nullptr);
    ~InstanceServer() override;
    // Takes ownership of a descriptor from ListenAt.
    bool adopt(int listenFd);
    // ListenAt and adopt, for a caller that holds the lock.
    bool listen(const Path& socketPath);

Q_SIGNALS:
    void eventsReceived(const std::vector<FileEvent>& events);

private:
    struct Connection;
    void acceptConnections();
    void readFrom(int fd);
    void drop(int fd);
    bool dropIdleConnections();
    void dropSilentConnections();

    files::UniqueFd m_listenFd;
    QSocketNotifier* m_notifier = nullptr;
    QTimer* m_sweep = nullptr;
    std::map<int, std::unique_ptr<Connection>> m_connections;
};

} // namespace app
