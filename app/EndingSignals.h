// The signals that end a session (SIGTERM, SIGHUP at logout, SIGINT in a terminal) reach the
// event loop through a pipe: the handler only writes the signal's number, and the loop does the
// work, where any call is safe.
#pragma once

#include <functional>

namespace app {

// Installs the handlers and calls `onSignal` in the event loop for each signal that arrives.
// Needs a running QCoreApplication; answers false when the pipe cannot be made.
bool WatchEndingSignals(std::function<void(int signal)> onSignal);

} // namespace app
