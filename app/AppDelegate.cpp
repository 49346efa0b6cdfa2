#include "app/AppDelegate.h"

#include "printqueue/PrintJob.h"

#include <algorithm>
#include <unistd.h>

namespace app {

AppDelegate::AppDelegate() = default;

// Print jobs not done with stay where they are when the program ends: nothing printed is lost
// with a failure. The agent removes what an earlier session's run left when it next starts, and
// the session's folder goes at logout.
AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching()
{
    platform::activateAllWindows();
}

// The path is only kept: it is not read, tested or opened until Edit or OK needs it, and a
// temporary file handed in is never deleted. Only the print queue's own jobs are removed, once
// the dialog is done with them: they were made for this dialog alone.
bool AppDelegate::applicationOpenFile(const Path& path)
{
    takeSource(path, false);
    return true;
}

bool AppDelegate::applicationPrintFile(const Path& path)
{
    if (!printqueue::IsPrintJobFile(path, ::getuid()))
        return applicationOpenFile(path);
    // The same job handed over twice is one job.
    if ((m_sourceIsPrintJob && m_filePath == path) ||
        std::find(m_waitingPrintJobs.begin(), m_waitingPrintJobs.end(), path) !=
            m_waitingPrintJobs.end())
        return true;
    if (m_sourceIsPrintJob)
        m_waitingPrintJobs.push_back(path);
    else
        takeSource(path, true);
    return true;
}

void AppDelegate::takeSource(const Path& path, bool printJob)
{
    if (m_sourceIsPrintJob && m_filePath)
        m_waitingPrintJobs.push_front(*m_filePath);
    m_filePath = path;
    m_sourceIsPrintJob = printJob;
    ++m_tookSource;
}

bool AppDelegate::documentDone(handoff::DocumentEnd end)
{
    if (m_sourceIsPrintJob && m_filePath) {
        if (end != handoff::DocumentEnd::NotSaved)
            printqueue::RemovePrintJob(*m_filePath, ::getuid());
        ++m_printJobsDone;
    }
    if (m_waitingPrintJobs.empty())
        return false;
    m_filePath = m_waitingPrintJobs.front();
    m_waitingPrintJobs.pop_front();
    m_sourceIsPrintJob = true;
    Q_EMIT sourceDelivered(1);
    return true;
}

void AppDelegate::deliver(const std::vector<FileEvent>& events)
{
    m_tookSource = 0;
    for (const FileEvent& event : events) {
        switch (event.kind) {
        case FileEvent::Kind::OpenFile:
        case FileEvent::Kind::OpenTempFile:
        case FileEvent::Kind::OpenFileWithoutUI:
            applicationOpenFile(event.path);
            break;
        case FileEvent::Kind::PrintFile:
            applicationPrintFile(event.path);
            break;
        }
    }
    if (!events.empty())
        Q_EMIT sourceDelivered(m_tookSource);
}

} // namespace app
