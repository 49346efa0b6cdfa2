#include "platform/Platform.h"

#include <QCoreApplication>
#include <QStandardPaths>

#include <cstdlib>
#include <string_view>
#include <unistd.h>

namespace platform {

namespace {
constexpr char16_t kEscapeBase = 0xDC00;

void AppendUtf8(Path& out, char32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Decodes one UTF-8 sequence at `i`; 0 when the bytes there are not valid UTF-8.
size_t DecodeUtf8(std::string_view bytes, size_t i, char32_t* cp)
{
    const auto lead = static_cast<unsigned char>(bytes[i]);
    size_t length = 0;
    char32_t value = 0;
    char32_t smallest = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, smallest = 0x10000;
    } else {
        return 0;
    }
    if (i + length > bytes.size())
        return 0;
    for (size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(bytes[i + k]);
        if ((next & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (next & 0x3F);
    }
    // Overlong forms, UTF-16 surrogates and values past Unicode are not UTF-8.
    if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    *cp = value;
    return length;
}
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
        const size_t length = DecodeUtf8(name, i, &cp);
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
            AppendUtf8(bytes, QChar::surrogateToUcs4(unit, text[i + 1].unicode()));
            ++i;
        } else if (unit >= kEscapeBase + 0x80 && unit <= kEscapeBase + 0xFF) {
            bytes.push_back(static_cast<char>(unit - kEscapeBase));
        } else if (QChar::isSurrogate(unit)) {
            AppendUtf8(bytes, 0xFFFD);
        } else {
            AppendUtf8(bytes, unit);
        }
    }
    return bytes;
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
        return stringByAppendingPathComponent(".", SAOP_DATA_SUBDIR);
    const Path prefix = stringByDeletingLastPathComponent(stringByDeletingLastPathComponent(exe));
    return stringByAppendingPathComponent(prefix, SAOP_DATA_SUBDIR);
}

void setResourcesDirectoryForTesting(const Path& dir)
{
    resourcesOverride() = dir;
}

} // namespace platform
