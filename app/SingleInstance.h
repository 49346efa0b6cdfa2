// One running dialog per user: a second launch hands its file events to the running program over
// a local socket that only the same user may use, and exits. A running program that does not
// answer promptly is not waited for: the new launch then runs on its own.
#pragma once

#include "app/AppDelegate.h"

#include <QObject>

#include <cstdint>
#include <vector>

class QLocalServer;
class QLocalSocket;

namespace app {

// $XDG_RUNTIME_DIR/save-as-orlix-pdf.socket, or a private folder in /tmp without one.
Path InstanceSocketPath();

std::string EncodeEvents(const std::vector<FileEvent>& events);
// Answers false while the data is incomplete or malformed; `complete` tells which.
bool DecodeEvents(const std::string& data, std::vector<FileEvent>* events, bool* complete);

// True when the process at the other end of a connected local socket runs as our user.
bool PeerIsSameUser(int fd);

// The second launch's side. True when the running program took the events.
bool HandOverToRunningInstance(const Path& socketPath, const std::vector<FileEvent>& events,
                               int timeoutMs = 1500);

class InstanceServer : public QObject
{
    Q_OBJECT
public:
    explicit InstanceServer(QObject* parent = nullptr);
    // Listens at the path; a socket left behind by a crashed run is replaced.
    bool listen(const Path& socketPath);

Q_SIGNALS:
    void eventsReceived(const std::vector<FileEvent>& events);

private:
    void acceptConnection();
    QLocalServer* m_server = nullptr;
};

} // namespace app
