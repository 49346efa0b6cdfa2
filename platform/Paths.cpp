#include "platform/Platform.h"

#include <QCoreApplication>
#include <QFile>
#include <QStandardPaths>

#include <cstdlib>
#include <unistd.h>

namespace platform {

QString toDisplay(const Path& path)
{
    return QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()));
}

Path fromDisplay(const QString& text)
{
    const QByteArray bytes = QFile::encodeName(text);
    return Path(bytes.constData(), static_cast<size_t>(bytes.size()));
}

namespace {
// A path's trailing slashes are not part of its last component; the root keeps its one "/".
size_t endWithoutTrailingSlashes(const Path& path)
{
    size_t end = path.size();
    while (end > 1 && path[end - 1] == '/')
        --end;
    return end;
}

size_t lastComponentStart(const Path& path, size_t end)
{
    const size_t slash = path.rfind('/', end == 0 ? 0 : end - 1);
    return slash == Path::npos ? 0 : slash + 1;
}
} // namespace

Path lastPathComponent(const Path& path)
{
    const size_t end = endWithoutTrailingSlashes(path);
    if (end == 1 && path[0] == '/')
        return "/";
    const size_t start = lastComponentStart(path, end);
    return path.substr(start, end - start);
}

Path stringByDeletingLastPathComponent(const Path& path)
{
    const size_t end = endWithoutTrailingSlashes(path);
    if (end == 1 && path[0] == '/')
        return "/";
    const size_t start = lastComponentStart(path, end);
    if (start == 0)
        return "";
    size_t folderEnd = start;
    while (folderEnd > 1 && path[folderEnd - 1] == '/')
        --folderEnd;
    return path.substr(0, folderEnd);
}

Path pathExtension(const Path& path)
{
    const Path name = lastPathComponent(path);
    const size_t dot = name.rfind('.');
    if (dot == Path::npos || name == "/")
        return "";
    return name.substr(dot + 1);
}

Path stringByDeletingPathExtension(const Path& path)
{
    const size_t end = endWithoutTrailingSlashes(path);
    const size_t start = lastComponentStart(path, end);
    const size_t dot = path.rfind('.', end == 0 ? 0 : end - 1);
    if (dot == Path::npos || dot < start || end == 0)
        return path;
    return path.substr(0, dot);
}

Path stringByAppendingPathExtension(const Path& path, const Path& ext)
{
    return path + "." + ext;
}

Path stringByAppendingPathComponent(const Path& path, const Path& component)
{
    if (path.empty())
        return component;
    size_t end = path.size();
    while (end > 0 && path[end - 1] == '/')
        --end;
    size_t start = 0;
    while (start < component.size() && component[start] == '/')
        ++start;
    return path.substr(0, end) + "/" + component.substr(start);
}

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
    return stringByAppendingPathComponent(homeDirectory(), fallbackBelowHome);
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
    Path dir = docs.isEmpty() ? stringByAppendingPathComponent(homeDirectory(), "Documents")
                              : fromDisplay(docs);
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

Path resourcesDirectory()
{
    if (!resourcesOverride().empty())
        return resourcesOverride();
    // /proc/self/exe names the real executable even when the program was started through a
    // symbolic link, so the data folder is found beside the real installation.
    std::string exe(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", exe.data(), exe.size());
    if (n <= 0)
        return stringByAppendingPathComponent(".", SAOP_DATA_SUBDIR);
    exe.resize(static_cast<size_t>(n));
    const Path prefix = stringByDeletingLastPathComponent(stringByDeletingLastPathComponent(exe));
    return stringByAppendingPathComponent(prefix, SAOP_DATA_SUBDIR);
}

void setResourcesDirectoryForTesting(const Path& dir)
{
    resourcesOverride() = dir;
}

} // namespace platform
