#include "platform/Platform.h"

#include "files/Utf8.h"

#include <QCoreApplication>
#include <QStandardPaths>

#include <cstdlib>
#include <string_view>
#include <unistd.h>

namespace platform {

namespace {
constexpr char16_t kEscapeBase = 0xDC00;
} // namespace

// A byte that is not part of valid UTF-8 becomes a lone surrogate U+DC80..U+DCFF, which no valid
// text contains, so fromDisplay() gives back exactly the bytes that came in.
QString toDisplay(const Path& path)
{
    QString text;
    text.reserve(static_cast<qsizetype>(path.size()));
    const std::string_view name(path);
    for (size_t i = 0; i < name.size();) {
        const auto byte = static_cast<unsigned char>(name[i]);
        if (byte < 0x80) {
            text.append(QChar(byte));
            ++i;
            continue;
        }
        char32_t cp = 0;
        const size_t length = files::DecodeUtf8(name, i, &cp);
        if (length == 0) {
            text.append(QChar(static_cast<char16_t>(kEscapeBase + byte)));
            ++i;
            continue;
        }
        if (QChar::requiresSurrogates(cp)) {
            text.append(QChar(QChar::highSurrogate(cp)));
            text.append(QChar(QChar::lowSurrogate(cp)));
        } else {
            text.append(QChar(static_cast<char16_t>(cp)));
        }
        i += length;
    }
    return text;
}

Path fromDisplay(const QString& text)
{
    Path bytes;
    bytes.reserve(static_cast<size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            files::AppendUtf8(bytes, QChar::surrogateToUcs4(unit, text[i + 1].unicode()));
            ++i;
        } else if (unit >= kEscapeBase + 0x80 && unit <= kEscapeBase + 0xFF) {
            bytes.push_back(static_cast<char>(unit - kEscapeBase));
        } else if (QChar::isSurrogate(unit)) {
            files::AppendUtf8(bytes, 0xFFFD);
        } else {
            files::AppendUtf8(bytes, unit);
        }
    }
    return bytes;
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
