// The system log: lines for whoever looks into what went wrong, in English. No secret, no
// password and nothing of a document's content goes into one.
#pragma once

#include <QLoggingCategory>
#include <QString>

#include <functional>

namespace platform {

// The program's own lines (`qCWarning(platform::lcLog).noquote() << line`). Once routed, each
// goes to standard error as "save-as-orlix-pdf: line" and to syslog; Qt's own categories keep
// the handler they had.
Q_DECLARE_LOGGING_CATEGORY(lcLog)

// Routes lcLog's lines as above; each program calls it first thing in main. Calling it again
// does nothing.
void routeLogToSystemLog();
// Tests capture lcLog's lines instead (routing them first); an empty function returns them to
// the system log.
void setLogSinkForTesting(std::function<void(const QString&)> sink);

} // namespace platform
