#include "app/AppDelegate.h"

#include "printqueue/PrintJob.h"

#include <unistd.h>

namespace app {

namespace {
AppDelegate* g_shared = nullptr;
}

AppDelegate::AppDelegate()
{
    g_shared = this;
}

// The delegate lives as long as the dialog's run: when it goes, the dialog has ended and any
// editor it started has finished with the source.
AppDelegate::~AppDelegate()
{
    removePrintJobs();
    if (g_shared == this)
        g_shared = nullptr;
}

AppDelegate* AppDelegate::shared()
{
    return g_shared;
}

void AppDelegate::applicationDidFinishLaunching()
{
    platform::activateAllWindows();
}

// The path is only kept: it is not read, tested or opened until Edit or OK needs it, and a
// temporary file handed in is never deleted. Only the print queue's own jobs are removed, when
// the program ends: they were made for this dialog alone.
bool AppDelegate::applicationOpenFile(const Path& path)
{
    m_filePath = path;
    return true;
}

bool AppDelegate::applicationOpenTempFile(const Path& path)
{
    m_filePath = path;
    return true;
}

bool AppDelegate::applicationOpenFileWithoutUI(const Path& path)
{
    m_filePath = path;
    return true;
}

bool AppDelegate::applicationPrintFile(const Path& path)
{
    m_filePath = path;
    if (printqueue::IsPrintJobFile(path, ::getuid()))
        m_printJobs.push_back(path);
    return true;
}

void AppDelegate::removePrintJobs()
{
    for (const Path& job : m_printJobs)
        printqueue::RemovePrintJob(job, ::getuid());
    m_printJobs.clear();
}

void AppDelegate::deliver(const std::vector<FileEvent>& events)
{
    for (const FileEvent& event : events) {
        switch (event.kind) {
        case FileEvent::Kind::OpenFile:
            applicationOpenFile(event.path);
            break;
        case FileEvent::Kind::OpenTempFile:
            applicationOpenTempFile(event.path);
            break;
        case FileEvent::Kind::OpenFileWithoutUI:
            applicationOpenFileWithoutUI(event.path);
            break;
        case FileEvent::Kind::PrintFile:
            applicationPrintFile(event.path);
            break;
        }
    }
    if (!events.empty())
        Q_EMIT sourceDelivered(static_cast<int>(events.size()));
}

} // namespace app
