// The application delegate: receives the source document through the four file events and keeps
// the path of the last one for Edit and OK to read. The print queue's jobs are the exception: each
// was printed for this user to save, so one arriving while another is the source waits its turn.
#pragma once

#include "handoff/EditorRequest.h"
#include "platform/Platform.h"

#include <QObject>

#include <deque>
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

    // The source path: absent until the first file event, then the last event's path unchanged.
    const std::optional<Path>& filePath() const { return m_filePath; }

    void applicationDidFinishLaunching();
    // A document to open, whichever way it was handed over (a plain, temporary or background
    // open, or a print file that is not one of the print queue's jobs).
    bool applicationOpenFile(const Path& path);
    bool applicationPrintFile(const Path& path);

    // The print queue's jobs (printqueue/) that reached this program and are not done with yet:
    // whether the source is one, those waiting behind it in the order they came, and how many
    // were done with before. Print files given by hand are plain documents.
    bool sourceIsPrintJob() const { return m_sourceIsPrintJob; }
    const std::deque<Path>& waitingPrintJobs() const { return m_waitingPrintJobs; }
    int printJobsDone() const { return m_printJobsDone; }

    // The dialog is done with the source. A print job that was saved or cancelled is removed; one
    // whose PDF was not made stays, so that printing it again is not the only way to try again.
    // The next waiting print job, if any, becomes the source (announced as a delivery): true then.
    bool documentDone(handoff::DocumentEnd end);

    // Delivers events in order, each to its handler, then tells who shows the source.
    void deliver(const std::vector<FileEvent>& events);

Q_SIGNALS:
    // The source path, or the print jobs waiting behind it, changed; `replaced` documents took
    // the source's place in turn, the last one is the source.
    void sourceDelivered(int replaced);

private:
    // Makes `path` the source in place of the last one; a print job it replaces waits again.
    void takeSource(const Path& path, bool printJob);

    std::optional<Path> m_filePath;
    bool m_sourceIsPrintJob = false;
    std::deque<Path> m_waitingPrintJobs;
    int m_printJobsDone = 0;
    int m_tookSource = 0; // events that took the source's place during one delivery
};

} // namespace app
