#include "platform/Platform.h"

#include <QCoreApplication>
#include <QStandardPaths>

#include <cstdlib>
#include <unistd.h>

namespace platform {

namespace {
Path homeDirectory()
{
    const char* home = std::getenv("HOME");
    return home && *home ? Path(home) : Path("/");
}

Path xdgDirectory(const char* variable, const char* fallbackBelowHome)
{
    const char* value = std::getenv(variable);
    // The XDG rules ignore a relative value.
    if (value && value[0] == '/')
        return Path(value);
    return files::Join(homeDirectory(), fallbackBelowHome);
}

Path& resourcesOverride()
{
    static Path dir;
    return dir;
}
} // namespace

Path documentsDirectory()
{
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    Path dir = docs.isEmpty() ? files::Join(homeDirectory(), "Documents") : fromDisplay(docs);
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return dir;
}

Path userDataDirectory()
{
    return xdgDirectory("XDG_DATA_HOME", ".local/share");
}

Path userConfigDirectory()
{
    return xdgDirectory("XDG_CONFIG_HOME", ".config");
}

Path executablePath()
{
    // /proc/self/exe names the real executable even when the program was started through a
    // symbolic link, so what lies beside it is found beside the real installation.
    std::string exe(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", exe.data(), exe.size());
    // A name that filled the buffer may have been cut short.
    if (n <= 0 || static_cast<std::size_t>(n) >= exe.size())
        return {};
    exe.resize(static_cast<std::size_t>(n));
    return exe;
}

Path resourcesDirectory()
{
    if (!resourcesOverride().empty())
        return resourcesOverride();
    const Path exe = executablePath();
    if (exe.empty())
        return files::Join(".", SAOP_DATA_SUBDIR);
    const Path prefix = files::FolderOf(files::FolderOf(exe));
    return files::Join(prefix, SAOP_DATA_SUBDIR);
}

void setResourcesDirectoryForTesting(const Path& dir)
{
    resourcesOverride() = dir;
}

} // namespace platform
