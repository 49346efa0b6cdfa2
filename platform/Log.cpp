/*
 * Installs one Qt message handler that picks out lcLog's lines by category name and sends them to
 * the test sink, if one is set, or else to standard error and syslog; other messages go on to the
 * handler that was there before.
 */
#include "platform/Log.h"

#include <QByteArray>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <syslog.h>

namespace platform {

Q_LOGGING_CATEGORY(lcLog, "save-as-orlix-pdf", QtInfoMsg)

namespace {

QtMessageHandler g_previousHandler = nullptr;

std::function<void(const QString&)>& testSink()
{
    static std::function<void(const QString&)> sink;
    return sink;
}

int syslogPriority(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return LOG_DEBUG;
    case QtInfoMsg:
        return LOG_NOTICE;
    case QtWarningMsg:
        return LOG_WARNING;
    case QtCriticalMsg:
        return LOG_ERR;
    case QtFatalMsg:
        return LOG_CRIT;
    }
    return LOG_NOTICE;
}

void toSystemLog(QtMsgType type, const QString& line)
{
    const QByteArray bytes = line.toUtf8();
    std::fprintf(stderr, "save-as-orlix-pdf: %s\n", bytes.constData());
    std::fflush(stderr);
    // The static's initializer runs once, even with several threads logging, so openlog() comes
    // before the first syslog() and is not repeated.
    static const bool opened = [] {
        ::openlog("save-as-orlix-pdf", LOG_PID, LOG_USER);
        return true;
    }();
    (void)opened;
    ::syslog(syslogPriority(type), "%s", bytes.constData());
}

void handleMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (!context.category || std::strcmp(context.category, lcLog().categoryName()) != 0) {
        g_previousHandler(type, context, message);
        return;
    }
    if (testSink())
        testSink()(message);
    else
        toSystemLog(type, message);
}

} // namespace

void routeLogToSystemLog()
{
    static std::once_flag routed;
    // Installing twice would store handleMessage as its own predecessor, and a message of another
    // category would then recurse without end.
    std::call_once(routed, [] { g_previousHandler = qInstallMessageHandler(handleMessage); });
}

void setLogSinkForTesting(std::function<void(const QString&)> sink)
{
    routeLogToSystemLog();
    testSink() = std::move(sink);
}

} // namespace platform
