/*
 * Wraps POSIX file calls so that those that change something return an Expected, holding either
 * nothing or a Failure that names the path, while the queries answer directly. Only
 * writeFileAtomically replaces a file, by building a sibling and renaming it over the target;
 * moveItemAtPath refuses an occupied target instead. Where clean-up follows a failed step, the
 * error number is saved first, since the later calls may change errno.
 */
#include "platform/Platform.h"

#include "files/UniqueFd.h"

#include <QString>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {
Failure notRemoved(const Path& path, int error)
{
    return systemFailure(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "“%@” could not be removed."), {path},
                         error);
}

Failure notWritten(const Path& path, int error)
{
    return systemFailure(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "“%@” could not be written."), {path},
                         error);
}
} // namespace

bool fileExistsAtPath(const Path& path)
{
    struct stat st
    {
    };
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

bool fileExistsAtPath(const Path& path, bool* isDirectory)
{
    struct stat st
    {
    };
    // stat() follows links, so a link to a folder counts as a folder; `st` is read only when the
    // call succeeded.
    const bool exists = !path.empty() && ::stat(path.c_str(), &st) == 0;
    if (isDirectory)
        *isDirectory = exists && S_ISDIR(st.st_mode);
    return exists;
}

bool isExecutableFile(const Path& path)
{
    struct stat st
    {
    };
    // access() alone would also accept a folder with its search bit set, hence the test for a
    // regular file.
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

long maximumNameLength(const Path& folder)
{
    errno = 0;
    const long limit = folder.empty() ? -1 : ::pathconf(folder.c_str(), _PC_NAME_MAX);
    // A folder that is not there yet, or a file system that sets no limit: the common one.
    return limit > 0 ? limit : NAME_MAX;
}

Expected<void> createDirectoryWithIntermediates(const Path& path)
{
    const auto notMade = [&path](int error) {
        return systemFailure(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "The folder “%@” cannot be made."),
                             {path}, error);
    };
    if (path.empty())
        return notMade(ENOENT);
    bool isDir = false;
    if (fileExistsAtPath(path, &isDir))
        return isDir ? Expected<void>() : notMade(ENOTDIR);
    const Path parent = files::FolderOf(path);
    // Parents are made from the top down: for a missing a/b/c inside an existing folder, the
    // recursion makes a, then a/b. Comparing with `path` ends it where a path is its own parent.
    if (!parent.empty() && parent != path) {
        if (auto madeParent = createDirectoryWithIntermediates(parent); !madeParent)
            return madeParent;
    }
    // Another process may make the folder between the check above and this call, so EEXIST counts
    // as success.
    if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST)
        return notMade(errno);
    return {};
}

Expected<void> removeFileAtPath(const Path& path)
{
    struct stat st
    {
    };
    // lstat() describes the link itself, so a link to a folder passes the folder test below and
    // unlink() takes just the link.
    if (::lstat(path.c_str(), &st) != 0)
        return notRemoved(path, errno);
    if (S_ISDIR(st.st_mode))
        return Failure{
            QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "“%@” is a folder; only a file is ever removed."),
            {path},
            {}};
    if (::unlink(path.c_str()) != 0)
        return notRemoved(path, errno);
    return {};
}

Expected<void> moveItemAtPath(const Path& from, const Path& to)
{
    if (const int error = files::RenameWithoutReplacing(from, to); error != 0)
        return systemFailure(
            QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "“%@” could not be moved to “%@”."), {from, to},
            error);
    return {};
}

namespace {
void collectSubpaths(const Path& dir, const Path& relative, std::vector<Path>& out)
{
    DIR* handle = ::opendir(dir.c_str());
    if (!handle)
        return;
    while (const dirent* entry = ::readdir(handle)) {
        const Path name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        const Path rel = relative.empty() ? name : relative + "/" + name;
        // Added before descending, so a folder precedes its contents: "a", then "a/b".
        out.push_back(rel);
        const Path full = dir + "/" + name;
        bool isDir = entry->d_type == DT_DIR;
        // Some file systems leave the type out of the listing. lstat() then settles it without
        // following links, so a loop of links cannot recurse forever.
        if (entry->d_type == DT_UNKNOWN) {
            struct stat st
            {
            };
            isDir = ::lstat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        }
        if (isDir)
            collectSubpaths(full, rel, out);
    }
    ::closedir(handle);
}
} // namespace

Expected<void> writeFileAtomically(const Path& target, const std::string& content,
                                   std::optional<unsigned> mode)
{
    // Hidden, and without the target's extension, so no listing takes it for the file itself;
    // short, so that it fits wherever the target's own name fits.
    std::string temporary = files::FolderOf(target) + "/.saop-XXXXXX";
    files::UniqueFd fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!fd)
        return notWritten(target, errno);
    if (!mode) {
        // The umask can be read only by setting it, so it is put back at once; with 022, 0666
        // becomes 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    // mkostemp() creates the file with 0600, and fchmod() is not subject to the umask, so the new
    // file gets exactly `mode`.
    bool ok = ::fchmod(fd.get(), static_cast<mode_t>(*mode)) == 0;
    for (size_t written = 0; ok && written < content.size();) {
        const ssize_t n = ::write(fd.get(), content.data() + written, content.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            written += static_cast<size_t>(n);
    }
    // The data must be on disk before the rename, or a crash could leave the target's name on
    // incomplete content.
    ok = ok && ::fsync(fd.get()) == 0;
    int failure = ok ? 0 : errno;
    if (const int closed = fd.closeChecked(); closed != 0 && ok) {
        ok = false;
        failure = closed;
    }
    if (ok && ::rename(temporary.c_str(), target.c_str()) != 0) {
        ok = false;
        failure = errno;
    }
    if (ok) {
        // The rename itself reaches the disk only with its folder.
        files::SyncFolder(files::FolderOf(target));
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        return notWritten(target, failure);
    }
    return {};
}

std::vector<Path> subpathsAtPath(const Path& dir)
{
    std::vector<Path> out;
    collectSubpaths(dir, "", out);
    return out;
}

} // namespace platform
