/*
 * Splits and joins paths by looking for slashes and dots in the bytes. The splitting functions
 * first find where the path ends without trailing slashes, then where its last component starts,
 * so "/a/b//" gives the name "b" and the folder "/a". The root has no component after its slash
 * and is answered separately where that matters. Only Absolute asks the system anything: the
 * working folder.
 */
#include "files/Paths.h"

#include <cstring>
#include <unistd.h>

namespace files {

namespace {
// A path's trailing slashes are not part of its last component; the root keeps its one "/".
size_t endWithoutTrailingSlashes(const std::string& path)
{
    size_t end = path.size();
    while (end > 1 && path[end - 1] == '/')
        --end;
    return end;
}

size_t lastComponentStart(const std::string& path, size_t end)
{
    // The search starts at the last byte before `end`, so trailing slashes are not found: "/a/b/"
    // has end 4, the slash at 2 and the start 3.
    const size_t slash = path.rfind('/', end == 0 ? 0 : end - 1);
    return slash == std::string::npos ? 0 : slash + 1;
}

bool isRoot(const std::string& path, size_t end)
{
    return end == 1 && path[0] == '/';
}
} // namespace

std::string FileName(const std::string& path)
{
    const size_t end = endWithoutTrailingSlashes(path);
    if (isRoot(path, end))
        return "/";
    const size_t start = lastComponentStart(path, end);
    return path.substr(start, end - start);
}

std::string FolderOf(const std::string& path)
{
    const size_t end = endWithoutTrailingSlashes(path);
    if (isRoot(path, end))
        return "/";
    const size_t start = lastComponentStart(path, end);
    if (start == 0)
        return "";
    size_t folderEnd = start;
    // Drops repeated separators, so "a//b" gives "a", but stops at one byte so that "/a" keeps
    // "/".
    while (folderEnd > 1 && path[folderEnd - 1] == '/')
        --folderEnd;
    return path.substr(0, folderEnd);
}

std::string Extension(const std::string& path)
{
    const std::string name = FileName(path);
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || name == "/")
        return "";
    return name.substr(dot + 1);
}

std::string WithoutExtension(const std::string& path)
{
    const size_t end = endWithoutTrailingSlashes(path);
    const size_t start = lastComponentStart(path, end);
    const size_t dot = path.rfind('.', end == 0 ? 0 : end - 1);
    // A dot before the component belongs to a folder: in "/v1.2/readme" the dot is at 3 and the
    // name starts at 6, so the path comes back unchanged.
    if (dot == std::string::npos || dot < start || end == 0)
        return path;
    return path.substr(0, dot);
}

std::string WithExtension(const std::string& path, const std::string& extension)
{
    // Appends without replacing: "a.ps" with "pdf" becomes "a.ps.pdf".
    return path + "." + extension;
}

std::string Stem(const std::string& path)
{
    const std::string name = FileName(path);
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return name;
    return name.substr(0, dot);
}

std::string Join(const std::string& folder, const std::string& component)
{
    if (folder.empty())
        return component;
    size_t end = folder.size();
    // Runs down to 0, unlike the splitting loops: the root becomes empty and the "/" added below
    // gives "/x", not "//x".
    while (end > 0 && folder[end - 1] == '/')
        --end;
    size_t start = 0;
    while (start < component.size() && component[start] == '/')
        ++start;
    return folder.substr(0, end) + "/" + component.substr(start);
}

std::string Absolute(const std::string& path)
{
    if (!path.empty() && path[0] == '/')
        return path;
    std::string cwd(4096, '\0');
    if (!::getcwd(cwd.data(), cwd.size()))
        return "/" + path;
    // getcwd ends its text with a zero byte; the rest of the buffer must go before joining.
    cwd.resize(std::strlen(cwd.c_str()));
    return Join(cwd, path);
}

} // namespace files
