// The application delegate: receives the source document through the four file events and keeps
// the path of the last one for Edit and OK to read.
#pragma once

#include "platform/Platform.h"

#include <QObject>

#include <optional>
#include <vector>

namespace app {

using platform::Path;

struct FileEvent
{
    enum class Kind
    {
        OpenFile,
        OpenTempFile,
        OpenFileWithoutUI,
        PrintFile
    };
    Kind kind = Kind::OpenFile;
    Path path;

    bool operator==(const FileEvent&) const = default;
};

class AppDelegate : public QObject
{
    Q_OBJECT
public:
    AppDelegate();
    ~AppDelegate() override;

    // The application's delegate, as the rest of the program reaches it; null before one exists.
    static AppDelegate* shared();

    // The source path: absent until the first file event, then the last event's path unchanged.
    const std::optional<Path>& filePath() const { return m_filePath; }

    void applicationDidFinishLaunching();
    bool applicationOpenFile(const Path& path);
    bool applicationOpenTempFile(const Path& path);
    bool applicationOpenFileWithoutUI(const Path& path);
    bool applicationPrintFile(const Path& path);
    bool applicationShouldTerminateAfterLastWindowClosed() const { return true; }
    // Nothing is saved or cleaned up at exit, as the design has it; kept as its named hook.
    void applicationWillTerminate() {}

    // The print queue's jobs that reached this program (printqueue/): each is removed when the
    // program ends, also one that a later document replaced. Other print files stay.
    const std::vector<Path>& printJobs() const { return m_printJobs; }
    void removePrintJobs();

    // Delivers events in order, each to its handler, then tells who shows the source.
    void deliver(const std::vector<FileEvent>& events);

Q_SIGNALS:
    // The source path changed; `count` documents arrived together, the last one is the source.
    void sourceDelivered(int count);

private:
    std::optional<Path> m_filePath;
    std::vector<Path> m_printJobs;
};

} // namespace app
