// Paths as the converter handles them: byte strings, split at their last "/" and made absolute
// against the working folder, without asking the file system.
#pragma once

#include <cstring>
#include <string>

#include <unistd.h>

namespace convert {

// The last component: what the user knows the file by.
inline std::string FileName(const std::string& path)
{
    return path.substr(path.find_last_of('/') + 1);
}

inline std::string FolderOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

inline std::string Absolute(const std::string& path)
{
    if (!path.empty() && path[0] == '/')
        return path;
    std::string cwd(4096, '\0');
    if (!::getcwd(cwd.data(), cwd.size()))
        return "/" + path;
    cwd.resize(std::strlen(cwd.c_str()));
    return cwd + "/" + path;
}

} // namespace convert
