#include "app/AppDelegate.h"

namespace app {

namespace {
AppDelegate* g_shared = nullptr;
}

AppDelegate::AppDelegate()
{
    g_shared = this;
}

AppDelegate::~AppDelegate()
{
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
// temporary file handed in is never deleted.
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
    return true;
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
