#include "handoff/EditorRequest.h"

#include "handoff/EditorPathConfig.h"

#include "destination/SetAside.h"
#include "files/UniqueFd.h"
#include "kinds/Kinds.h"
#include "request/Request.h"

#include <QApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <cerrno>
#include <memory>
#include <optional>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace handoff {

namespace {
Path& editorPathOverride()
{
    static Path path;
    return path;
}

constexpr const char kBundledConverterName[] = "save-as-orlix-pdf-convert";

// The bundled converter sits beside the program's own executable, installed or in the build
// tree.
Path bundledConverterPath()
{
    const Path exe = platform::executablePath();
    // Nothing rather than a bare name, which would be looked up in the working folder.
    if (exe.empty())
        return {};
    return files::Join(files::FolderOf(exe), kBundledConverterName);
}
} // namespace

Path EditorPath()
{
    if (!editorPathOverride().empty())
        return editorPathOverride();
    return kConfiguredEditorPath[0] != '\0' ? Path(kConfiguredEditorPath) : bundledConverterPath();
}

void setEditorPathForTesting(const Path& path)
{
    editorPathOverride() = path;
}

namespace {
void showNotInstalledAlert(QWidget* parent)
{
    platform::AlertRequest alert;
    alert.style = platform::AlertStyle::Warning;
    alert.acceptButton = platform::localized(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "OK"));
    alert.messageText = platform::localized(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Error"));
    alert.informativeText = platform::localized(QT_TRANSLATE_NOOP(
        "SaveAsOrlixPDF",
        "Save As Orlix PDF cannot be used, because Orlix PDF Editor is not properly installed."));
    platform::runAlert(alert, parent);
}

void showWarning(const QString& message, const QString& informative, QWidget* parent)
{
    platform::AlertRequest alert;
    alert.style = platform::AlertStyle::Warning;
    alert.acceptButton = platform::localized(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "OK"));
    alert.messageText = message;
    alert.informativeText = informative;
    platform::runAlert(alert, parent);
}

constexpr int kFailed = 1;

// Read by the hand-over of a second launch; a test reads it from another thread.
std::atomic<bool>& editorRunning()
{
    static std::atomic<bool> running = false;
    return running;
}
} // namespace

bool CheckEditorInstalled(QWidget* parent)
{
    if (platform::isExecutableFile(EditorPath()))
        return true;
    showNotInstalledAlert(parent);
    platform::terminate(kFailed);
    return false;
}

bool CheckSourceDocument(const Path& source, QWidget* parent)
{
    bool isDirectory = false;
    const bool exists = platform::fileExistsAtPath(source, &isDirectory);
    if (exists && !isDirectory && ::access(source.c_str(), R_OK) == 0)
        return true;
    const QString name = platform::toDisplay(files::FileName(source));
    const QString folder = platform::toDisplay(files::FolderOf(source));
    const char* message =
        exists ? QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "The document %@ cannot be read.")
               : QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "The document %@ cannot be found.");
    const char* informative =
        exists ? QT_TRANSLATE_NOOP("SaveAsOrlixPDF",
                                   "It is a folder, or you may not read it. It was looked for in "
                                   "the folder %@. Nothing was converted.")
               : QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "It was looked for in the folder %@. It may "
                                                     "have been moved, renamed or deleted. "
                                                     "Nothing was converted.");
    showWarning(platform::format(platform::localized(message), {name}),
                platform::format(platform::localized(informative), {folder}), parent);
    platform::terminate(kFailed);
    return false;
}

bool EditorIsOwnConverter()
{
    // By its name, so that a build naming the converter's installed path (or a test naming the
    // built one) is told apart from a build for another editor.
    return files::FileName(EditorPath()) == kBundledConverterName;
}

bool CanConvert(const Path& source)
{
    return !EditorIsOwnConverter() || kinds::DetectSourceKind(source) != kinds::SourceKind::Unknown;
}

bool CheckConvertibleSource(const Path& source, QWidget* parent)
{
    if (CanConvert(source))
        return true;
    const QString name = platform::toDisplay(files::FileName(source));
    showWarning(platform::format(platform::localized(QT_TRANSLATE_NOOP(
                                     "SaveAsOrlixPDF", "“%@” cannot be converted to PDF.")),
                                 {name}),
                platform::localized(kinds::kConvertibleKinds), parent);
    return false;
}

int ExitStatusFor(const EditorOutcome& outcome)
{
    if (!outcome)
        return kFailed;
    switch (outcome->kind) {
    case EditorEnd::Kind::Exited:
        return outcome->code;
    case EditorEnd::Kind::Signalled:
        return 128 + outcome->code;
    case EditorEnd::Kind::StillRunning:
        break;
    }
    return kFailed;
}

bool EditorIsRunning()
{
    return editorRunning();
}

namespace {
EditorEnd endOf(int status)
{
    if (WIFSIGNALED(status))
        return {EditorEnd::Kind::Signalled, WTERMSIG(status)};
    return {EditorEnd::Kind::Exited, WEXITSTATUS(status)};
}

// Waits in the event loop: the pidfd becomes readable when the child ends. Without pidfds (an
// old kernel) the child is looked at a few times a second instead.
std::optional<int> waitInEventLoop(pid_t pid)
{
    const files::UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    std::optional<int> status;
    const auto reap = [pid, &status] {
        int s = 0;
        pid_t r;
        do {
            r = ::waitpid(pid, &s, WNOHANG);
        } while (r < 0 && errno == EINTR);
        if (r == pid)
            status = s;
        else if (r < 0)
            status = W_EXITCODE(kFailed, 0); // not ours to wait for any more
    };
    QEventLoop loop;
    std::unique_ptr<QSocketNotifier> notifier;
    std::unique_ptr<QTimer> poller;
    const auto check = [&] {
        reap();
        if (status)
            loop.quit();
    };
    if (pidfd) {
        notifier = std::make_unique<QSocketNotifier>(pidfd.get(), QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, &loop, check);
    } else {
        poller = std::make_unique<QTimer>();
        QObject::connect(poller.get(), &QTimer::timeout, &loop, check);
        poller->start(100);
    }
    check();
    // An ending signal leaves this loop through terminate(), with the editor still running.
    while (!status && !platform::terminateRequested()) {
        // Quit by something else than terminate() (the loop then refuses to run): stop waiting.
        if (loop.exec() != 0 && !status)
            break;
    }
    // The notifier goes before the descriptor it watches.
    notifier.reset();
    return status;
}
} // namespace

EditorOutcome SpawnAndWait(const Path& program, const std::string& argument)
{
    // argv[0] is the program's path, as a launcher would set it; the request is the only
    // argument after it.
    std::string arg0 = program;
    std::string arg1 = argument;
    char* argv[] = {arg0.data(), arg1.data(), nullptr};
    pid_t pid = 0;
    if (const int error = ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ))
        return platform::systemFailure(
            QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Orlix PDF Editor could not be started."), {},
            error);
    editorRunning() = true;
    std::optional<int> status;
    if (QCoreApplication::instance()) {
        status = waitInEventLoop(pid);
    } else {
        int s = 0;
        while (::waitpid(pid, &s, 0) < 0 && errno == EINTR) {
        }
        status = s;
    }
    editorRunning() = false;
    if (!status)
        return EditorEnd{EditorEnd::Kind::StillRunning, 0};
    return endOf(*status);
}

void EndOnSignal(int signal)
{
    destination::SettlePendingSetAsides();
    platform::terminate(128 + signal);
}

DocumentEnd DocumentEndFor(const EditorOutcome& outcome)
{
    return outcome && outcome->kind == EditorEnd::Kind::Exited && outcome->code == 0
               ? DocumentEnd::Saved
               : DocumentEnd::NotSaved;
}

EditorOutcome LaunchEditor(const std::string& request, const Path& destination)
{
    for (QWidget* window : QApplication::topLevelWidgets())
        window->hide();
    QApplication::processEvents();
    const EditorOutcome outcome = SpawnAndWait(EditorPath(), request);
    // Ended by a signal while the editor ran: whoever ended us settled what was set aside.
    if (platform::terminateRequested())
        return outcome;
    destination::SettlePendingSetAsides();
    // Quit some other way while the editor runs: settled all the same, the program is ending.
    if (outcome && outcome->kind == EditorEnd::Kind::StillRunning)
        return outcome;
    // An editor that exits with a failing status has told the user itself; one that could not
    // start or was killed could not, so we do.
    if (!outcome || outcome->kind != EditorEnd::Kind::Exited) {
        const bool started = bool(outcome);
        qCWarning(platform::lcLog).noquote()
            << (started ? QStringLiteral("the editor was ended by signal %1").arg(outcome->code)
                        : QStringLiteral("cannot start %1: %2")
                              .arg(platform::toDisplay(EditorPath()),
                                   QString::fromLocal8Bit(outcome.failure().detail.c_str())));
        showWarning(platform::format(platform::localized(QT_TRANSLATE_NOOP(
                                         "SaveAsOrlixPDF", "The conversion to %@ did not finish.")),
                                     {platform::toDisplay(destination)}),
                    started ? platform::localized(QT_TRANSLATE_NOOP(
                                  "SaveAsOrlixPDF", "Orlix PDF Editor ended unexpectedly."))
                            : platform::shownSentence(outcome.failure()),
                    nullptr);
    }
    return outcome;
}

} // namespace handoff
