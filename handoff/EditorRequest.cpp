#include "handoff/EditorRequest.h"

#include "handoff/EditorPathConfig.h"

#include <QApplication>
#include <QWidget>

#include <cerrno>
#include <spawn.h>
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
// tree; /proc/self/exe names the real executable even when started through a link.
Path bundledConverterPath()
{
    std::string exe(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", exe.data(), exe.size());
    // Nothing rather than a bare name, which would be looked up in the working folder.
    if (n <= 0 || static_cast<std::size_t>(n) >= exe.size())
        return {};
    exe.resize(static_cast<std::size_t>(n));
    return platform::stringByAppendingPathComponent(
        platform::stringByDeletingLastPathComponent(exe), kBundledConverterName);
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

std::string BuildRequest(const Path& presetFile, const Path& source, const Path& destination,
                         std::int64_t policyIndex, std::int64_t viewResultState)
{
    std::string request = "FromSaveAsOrlixPDF";
    request += ";default-setting=" + presetFile;
    request += ";source=" + source;
    request += ";destination=" + destination;
    request += ";exists=" + std::to_string(policyIndex + 1);
    request += ";view-result=" + std::string(viewResultState == 1 ? "1" : "0");
    return request;
}

namespace {
void showNotInstalledAlert(QWidget* parent)
{
    platform::AlertRequest alert;
    alert.buttons = {platform::localized(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "OK"))};
    alert.messageText = platform::localized(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Error"));
    alert.informativeText = platform::localized(QT_TRANSLATE_NOOP(
        "SaveAsOrlixPDF",
        "Save As Orlix PDF cannot be used, because Orlix PDF Editor is not properly installed."));
    platform::runAlert(alert, parent);
}
} // namespace

bool CheckEditorInstalled(QWidget* parent)
{
    if (platform::fileExistsAtPath(EditorPath()))
        return true;
    showNotInstalledAlert(parent);
    platform::terminate();
    return false;
}

int SpawnAndWait(const Path& program, const std::string& argument)
{
    // argv[0] is the program's path, as a launcher would set it; the request is the only
    // argument after it.
    std::string arg0 = program;
    std::string arg1 = argument;
    char* argv[] = {arg0.data(), arg1.data(), nullptr};
    pid_t pid = 0;
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0)
        return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return status;
}

void LaunchEditor(const std::string& request)
{
    for (QWidget* window : QApplication::topLevelWidgets())
        window->hide();
    QApplication::processEvents();
    // The editor's exit status is not ours to judge: it reports its own errors. Only an
    // editor that could not be started at all is told to the user.
    if (SpawnAndWait(EditorPath(), request) < 0) {
        platform::NSLog(QStringLiteral("cannot start %1").arg(platform::toDisplay(EditorPath())));
        showNotInstalledAlert(nullptr);
    }
    platform::terminate();
}

} // namespace handoff
