/*
 * Wraps the POSIX calls for checking names, renaming, opening and reading, and reports failure
 * through return values, with errno set where the caller needs the reason. A rename tries the
 * kernel's no-replace form first, then a hard-link fallback, and ends by syncing the target's
 * folder. OpenRegularFile hands its caller a descriptor to close, and ReadAt can read from it
 * without moving its file position.
 */
#include "files/Files.h"

#include "files/Paths.h"
#include "files/UniqueFd.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace files {

bool ItemExists(const std::string& path)
{
    struct stat st
    {
    };
    return !path.empty() && ::lstat(path.c_str(), &st) == 0;
}

bool SameFile(const std::string& a, const std::string& b)
{
    struct stat sa
    {
    };
    struct stat sb
    {
    };
    if (a.empty() || b.empty() || ::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

int RenameWithoutReplacing(const std::string& from, const std::string& to)
{
    // rename(2) would silently replace what lies at the target; RENAME_NOREPLACE makes the
    // kernel refuse instead, with no window in which another file could be lost.
    int rc = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
        // A file system without RENAME_NOREPLACE: a hard link fails just the same when the
        // name is taken.
        if (ItemExists(to)) {
            // rc still holds the failed renameat2 result, so setting errno is enough to make the
            // function answer EEXIST.
            errno = EEXIST;
        } else if ((rc = ::link(from.c_str(), to.c_str())) == 0) {
            // The link already put the file under its new name, so at every moment it is reachable
            // by at least one of the two.
            rc = ::unlink(from.c_str());
        } else if (errno == EPERM) {
            rc = ::rename(from.c_str(), to.c_str()); // folders cannot be linked
        }
    }
    if (rc != 0)
        return errno;
    const std::string folder = FolderOf(to);
    // A bare target name has an empty folder, which open would refuse; "." stands for it.
    SyncFolder(folder.empty() ? "." : folder);
    return 0;
}

void SyncFolder(const std::string& folder)
{
    const UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd)
        ::fsync(fd.get());
}

int OpenRegularFile(const std::string& path)
{
    UniqueFd fd;
    do {
        // O_NONBLOCK keeps a FIFO without a writer from blocking the open. The type is checked
        // afterwards on the descriptor, so the file tested is the one returned.
        fd.reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    } while (!fd && errno == EINTR);
    if (!fd)
        return -1;
    struct stat st
    {
    };
    int error = 0;
    if (::fstat(fd.get(), &st) != 0)
        error = errno;
    else if (!S_ISREG(st.st_mode))
        error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    if (error != 0) {
        fd.reset();
        // Set after the reset, because closing the descriptor may change errno.
        errno = error;
        return -1;
    }
    return fd.release();
}

std::string ReadAt(int fd, std::uint64_t offset, std::size_t size)
{
    std::string out(size, '\0');
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, out.data() + done, size - done, off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += std::size_t(n);
    }
    // Cuts the zero filling: 100 bytes asked for with 60 left in the file gives 60.
    out.resize(done);
    return out;
}

} // namespace files
