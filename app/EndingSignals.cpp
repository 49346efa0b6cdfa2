/*
 * Carries each signal as one byte through a non-blocking pipe to a notifier, which calls the
 * stored callback from the event loop. The pipe and callback last for the whole process, so a
 * later call only swaps the callback.
 */
#include "app/EndingSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace app {

namespace {
int g_writeEnd = -1;

void onSignal(int signal)
{
    // The signal may land between a failed call and the interrupted code's look at errno.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    // A full pipe already holds a signal for the loop; losing this one changes nothing.
    [[maybe_unused]] const ssize_t n = ::write(g_writeEnd, &byte, 1);
    errno = saved;
}
} // namespace

bool WatchEndingSignals(std::function<void(int signal)> handler)
{
    static QSocketNotifier* notifier = nullptr;
    static std::function<void(int)> callback;
    callback = std::move(handler);
    if (notifier)
        return true;
    int fds[2];
    if (!QCoreApplication::instance() || ::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    // Set before the handlers are installed, so none can run with -1.
    g_writeEnd = fds[1];
    notifier = new QSocketNotifier(fds[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [readEnd = fds[0]] {
        unsigned char byte = 0;
        // Empties the pipe; being non-blocking, the last read fails instead of stalling the loop.
        while (::read(readEnd, &byte, 1) == 1) {
            if (callback)
                callback(byte);
        }
    });
    struct sigaction action
    {
    };
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGHUP, SIGINT})
        ::sigaction(signal, &action, nullptr);
    return true;
}

} // namespace app
