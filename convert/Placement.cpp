/*
 * Carries a finished PDF from a hidden temporary file to its final name, and keeps the converter's
 * working folder and the lock on a PDF that is being extended. A TemporaryFile is created in a
 * folder, filled by copy or through a stream, given its permissions and synced by finish(), then
 * renamed into place, with or without replacing. The rename works only within one file system, so
 * the temporary file has to be created on the destination's. Device and inode, noted at creation
 * or under the lock, tell whether a path still names the same file. Names carry the process id, by
 * which a later run finds and removes what an ended one left behind.
 */
#include "convert/Placement.h"

#include "convert/Child.h"
#include "files/Files.h"
#include "files/Names.h"
#include "files/Paths.h"

#include <QtGlobal>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace convert {

namespace {

// The leading dot keeps the two kinds apart: a name with one prefix never matches the other.
// Leftovers are recognised by these texts alone, so changing one leaves files of earlier runs
// lying.
constexpr const char* kTemporaryPrefix = ".save-as-orlix-pdf-";
constexpr const char* kPrivatePrefix = "save-as-orlix-pdf-";

// The time is folded into one number of nanoseconds: 2 s and 5 ns become 2000000005. Size and time
// matter to unchanged(); stillOurs() compares device and inode alone, since our own writing alters
// the other two.
FileIdentity identityOf(const struct stat& st)
{
    FileIdentity id;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    id.size = st.st_size;
    id.modifiedNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    return id;
}

// A stream over a copy of `fd`, positioned at the start, or null with errno set.
FILE* streamOver(int fd, const char* mode)
{
    // The stream gets a descriptor of its own, so closing it leaves the caller's open for the
    // steps that follow. Both share one file offset, so two streams over the same file would move
    // each other's position.
    files::UniqueFd copy(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    FILE* stream = copy ? ::fdopen(copy.get(), mode) : nullptr;
    if (!stream) {
        // Closing the copy may overwrite errno, which callers turn into their message.
        const int error = errno;
        copy.reset();
        errno = error;
        return nullptr;
    }
    ::lseek(copy.release(), 0, SEEK_SET); // the stream owns it now
    return stream;
}

// The process a name of ours was made by ("<prefix><pid>-XXXXXX"), or 0.
pid_t ownerOf(const std::string& name, const std::string& prefix)
{
    // With the prefix ".save-as-orlix-pdf-", a name going on "4211-aB3xYz" gives 4211: strtol
    // stops at the dash that has to follow. Without digits it gives 0, and a negative number is
    // refused too, which matters because kill() takes such values for process groups.
    if (name.compare(0, prefix.size(), prefix) != 0)
        return 0;
    char* end = nullptr;
    const long pid = std::strtol(name.c_str() + prefix.size(), &end, 10);
    return pid > 0 && end && *end == '-' ? static_cast<pid_t>(pid) : 0;
}

// Signal 0 delivers nothing and only asks whether the process exists. EPERM means it runs under
// another user, so only ESRCH counts as gone. A number since given to another process also reads
// as alive, and the leftover then stays for a later run.
bool processGone(pid_t pid)
{
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// Entries of `folder` named by `prefix`, ours, whose maker has ended.
std::vector<std::string> staleEntries(const std::string& folder, const std::string& prefix,
                                      bool folders)
{
    std::vector<std::string> stale;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return stale;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        const pid_t owner = ownerOf(name, prefix);
        struct stat st
        {
        };
        const std::string path = folder + "/" + name;
        // lstat judges a link as itself, so a link is neither a folder nor a regular file here and
        // is passed over. The owner check leaves other users' entries alone in a shared folder
        // such as /tmp.
        if (owner == 0 || ::lstat(path.c_str(), &st) != 0 || st.st_uid != ::geteuid() ||
            (folders ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)) || !processGone(owner))
            continue;
        stale.push_back(path);
    }
    ::closedir(dir);
    return stale;
}

// The detail when someone put another file in place of our temporary file meanwhile.
std::string replacedMeanwhile(const std::string& path)
{
    return "“" + path + "” was replaced by another file while the PDF was written";
}

std::string temporaryRoot()
{
    // An empty TMPDIR counts as unset. Creating private folders and clearing stale ones both start
    // here, so leftovers are found only while TMPDIR stays the same.
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? tmp : "/tmp";
}

// QT_TRANSLATE_NOOP only marks a text for the translators and leaves it as it is, so these
// constants stay the untranslated patterns.
constexpr const char* kNoFreeSpace =
    QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "There is not enough free space on the disk that holds "
                                        "the folder “%@”, so the PDF was not saved.");
constexpr const char* kReadOnly =
    QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "You cannot save in the folder “%@”: it is read-only, or "
                                        "you may not write there.");
constexpr const char* kNoFolder = QT_TRANSLATE_NOOP(
    "SaveAsOrlixPDF", "The folder “%@” does not exist, so the PDF was not saved.");

} // namespace

platform::Failure NoFreeSpace(const std::string& folder, std::string detail)
{
    return {kNoFreeSpace, {folder}, std::move(detail), platform::FailureKind::NoSpace};
}

platform::Failure CannotWriteIn(const std::string& folder, int error)
{
    using platform::FailureKind;
    // Chooses the sentence by the kind of error; kinds without a sentence of their own get the
    // general one.
    const auto patternFor = [](FailureKind kind) {
        switch (kind) {
        case FailureKind::NoSpace:
            return kNoFreeSpace;
        case FailureKind::ReadOnly:
            return kReadOnly;
        case FailureKind::NoFolder:
            return kNoFolder;
        default:
            return QT_TRANSLATE_NOOP("SaveAsOrlixPDF",
                                     "The PDF cannot be written in the folder “%@”.");
        }
    };
    return platform::systemFailure(patternFor(platform::KindOfError(error)), {folder}, error);
}

platform::Failure NotReadableExisting(const std::string& path, std::string detail)
{
    return {QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "“%@” is not a PDF that can be read, so nothing "
                                                "was inserted into it. It was left as it was."),
            {path},
            std::move(detail)};
}

// Null means there is no advice to give. When the user did not choose the folder, advising another
// one would be useless, so only a full disk gets a hint.
const char* WhatToDoAbout(const platform::Failure& failure, bool chosenFolder)
{
    using platform::FailureKind;
    if (!chosenFolder)
        return failure.kind == FailureKind::NoSpace
                   ? QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "The converter keeps its temporary files "
                                                         "there. Make room on that disk and try "
                                                         "again.")
                   : nullptr;
    switch (failure.kind) {
    case FailureKind::NoSpace:
        return QT_TRANSLATE_NOOP(
            "SaveAsOrlixPDF", "Make room on that disk, or choose another folder, and try again.");
    case FailureKind::ReadOnly:
        return QT_TRANSLATE_NOOP(
            "SaveAsOrlixPDF",
            "Choose a folder of your own, such as your documents folder, and try again.");
    case FailureKind::NoFolder:
        return QT_TRANSLATE_NOOP(
            "SaveAsOrlixPDF",
            "It may have been moved, renamed or deleted. Choose another folder and try again.");
    default:
        return nullptr;
    }
}

// After placed() the path is empty and nothing is removed here. Otherwise the file is deleted, but
// only if the name still leads to the one we created, so a stranger's file under that name
// survives. The name stays registered until the deletion has been tried.
TemporaryFile::~TemporaryFile()
{
    m_fd.reset();
    if (!m_path.empty() && stillOurs())
        ::unlink(m_path.c_str());
    if (!m_path.empty())
        UnregisterTemporary(m_path);
}

platform::Failure TemporaryFile::cannotWrite(int error) const
{
    return CannotWriteIn(files::FolderOf(m_path), error);
}

platform::Failure TemporaryFile::cannotPlace(const std::string& destination,
                                             std::string detail) const
{
    return {QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "The PDF cannot be saved as “%@”."),
            {destination},
            std::move(detail)};
}

platform::Expected<void> TemporaryFile::create(const std::string& folder)
{
    // Hidden, so that a file manager showing the folder does not offer a half-written PDF; named
    // after this process, so that a later run can tell it is left over once we are gone.
    std::string name = folder + (folder.empty() || folder.back() != '/' ? "/" : "") +
                       kTemporaryPrefix + std::to_string(::getpid()) + "-XXXXXX";
    // mkostemp puts the real characters over the X's in place, so `name` holds the actual path
    // from here on.
    files::UniqueFd fd(::mkostemp(name.data(), O_CLOEXEC));
    struct stat st
    {
    };
    if (!fd || ::fstat(fd.get(), &st) != 0)
        return CannotWriteIn(folder, errno);
    m_fd = std::move(fd);
    m_identity = identityOf(st);
    m_path = name;
    RegisterTemporary(m_path);
    return {};
}

platform::Expected<void> TemporaryFile::fillFrom(const std::string& pdf)
{
    // O_NOFOLLOW makes the open fail when `pdf` itself is a symbolic link.
    const files::UniqueFd in(::open(pdf.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    bool ok = in && ::ftruncate(m_fd.get(), 0) == 0 && ::lseek(m_fd.get(), 0, SEEK_SET) == 0;
    while (ok) {
        // With null offsets the call reads and writes at the descriptors' own positions and
        // advances them, hence the seek to 0 above. One call copies at most 1 GiB and may copy
        // less, so the loop runs until 0 reports the end; a negative result ends it as a failure.
        const ssize_t n = ::copy_file_range(in.get(), nullptr, m_fd.get(), nullptr, 1 << 30, 0);
        if (n == 0)
            break;
        ok = n > 0;
    }
    if (!ok)
        return cannotWrite(errno);
    return {};
}

platform::Expected<FILE*> TemporaryFile::openStream()
{
    // fdopen with "wb" does not empty a file as fopen does, so what an earlier attempt wrote is
    // cut off first.
    FILE* stream = ::ftruncate(m_fd.get(), 0) == 0 ? streamOver(m_fd.get(), "wb") : nullptr;
    if (!stream)
        return cannotWrite(errno);
    return stream;
}

// Takes over `stream` and closes it whatever the outcome. Buffered data may meet a full disk only
// at the flush or the close, so both are checked.
platform::Expected<void> TemporaryFile::closeStream(FILE* stream) const
{
    files::UniqueFile owned(stream);
    const bool written = std::fflush(stream) == 0 && !std::ferror(stream);
    // Kept before the close can overwrite it; when both fail, the earlier error is the one told.
    const int err = errno;
    const int closeError = files::CloseChecked(owned);
    if (!written || closeError != 0)
        return cannotWrite(written ? closeError : err);
    return {};
}

// Call it once the stream is closed and before the file is placed: fsync reaches only what has
// left the stream's buffer, and the contents should be on disk before the final name points to
// them.
platform::Expected<void> TemporaryFile::finish(const std::string& destination)
{
    // A replaced file keeps its permissions; a new one gets what the user's umask allows.
    struct stat st
    {
    };
    mode_t mode;
    if (::stat(destination.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        mode = st.st_mode & 07777;
    } else {
        // The umask can be read only by setting it, so it is put back at once. A mask of 022 gives
        // 0666 & ~022 = 0644; without this step the PDF would keep mkostemp's 0600, closed to
        // everyone else.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::fchmod(m_fd.get(), mode) != 0 || ::fsync(m_fd.get()) != 0)
        return cannotWrite(errno);
    return {};
}

bool TemporaryFile::stillOurs() const
{
    struct stat st
    {
    };
    // lstat, so that a link put in our place is not taken for our file even if it leads to it.
    return ::lstat(m_path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           st.st_dev == m_identity.device && st.st_ino == m_identity.inode;
}

// Clearing the path is what stops the destructor from touching the file, which now belongs to the
// user. The registration goes first because it needs that path.
void TemporaryFile::placed()
{
    UnregisterTemporary(m_path);
    m_fd.reset();
    m_path.clear();
}

platform::Expected<void> TemporaryFile::replace(const std::string& destination)
{
    if (!stillOurs())
        return cannotPlace(destination, replacedMeanwhile(m_path));
    // rename swaps the name in one step: others see either the old PDF or the whole new one.
    if (::rename(m_path.c_str(), destination.c_str()) != 0)
        return cannotPlace(destination, std::strerror(errno));
    placed();
    files::SyncFolder(files::FolderOf(destination));
    return {};
}

// Answers the name actually used. A taken name leads to the next number, through 100000 of them;
// any other error ends the search at once. The rename itself refuses an existing target, so no
// file made between a check and the rename can be overwritten.
platform::Expected<std::string> TemporaryFile::placeWithoutReplacing(const std::string& destination,
                                                                     unsigned firstNumber)
{
    for (unsigned n = firstNumber; n < firstNumber + 100000; ++n) {
        if (!stillOurs())
            return cannotPlace(destination, replacedMeanwhile(m_path));
        const std::string target = files::NumberedName(destination, n);
        const int error = files::RenameWithoutReplacing(m_path, target);
        if (error == 0) {
            placed();
            return target;
        }
        if (error != EEXIST)
            return cannotPlace(destination, std::strerror(error));
    }
    return cannotPlace(destination, std::strerror(EEXIST));
}

PrivateFolder::~PrivateFolder()
{
    if (m_path.empty())
        return;
    // Whatever an engine left in its folders goes too; links are removed, never followed.
    std::error_code ignored;
    // The overload with an error code is used because an exception must not leave a destructor.
    std::filesystem::remove_all(m_path, ignored);
    for (const std::string& path : m_registered)
        UnregisterTemporary(path);
    UnregisterTemporary(m_path);
}

platform::Expected<void> PrivateFolder::create()
{
    const std::string root = temporaryRoot();
    // mkdtemp makes the folder with mode 0700, so other users cannot look into it.
    std::string name = root + "/" + kPrivatePrefix + std::to_string(::getpid()) + "-XXXXXX";
    if (!::mkdtemp(name.data()))
        return CannotWriteIn(root, errno);
    m_path = name;
    RegisterTemporary(m_path);
    return {};
}

// Only reserves and registers a path; the file is made by whoever writes to it. The destructor
// removes it with the folder.
std::string PrivateFolder::file(const std::string& name)
{
    const std::string path = m_path + "/" + name;
    m_registered.push_back(path);
    RegisterTemporary(path);
    return path;
}

platform::Expected<std::string> PrivateFolder::folder(const std::string& name)
{
    std::string path = m_path + "/" + name;
    if (::mkdir(path.c_str(), 0700) != 0)
        return CannotWriteIn(m_path, errno);
    m_registered.push_back(path);
    RegisterTemporary(path);
    return path;
}

// Holds the lock through m_fd until that is closed. flock is advisory: it keeps out only programs
// that ask for it too.
platform::Expected<void> LockedDestination::lock(const std::string& path,
                                                 const std::atomic<bool>& cancel)
{
    m_path = path;
    for (;;) {
        // O_NONBLOCK keeps the open from hanging when the path is a named pipe without a writer.
        files::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
        if (!fd)
            return NotReadableExisting(path, std::strerror(errno));
        // Polled every 50 ms rather than waited for, so that `cancel` is noticed. It is looked at
        // only when the lock is taken by another, so a free lock is acquired even after a cancel.
        while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK || cancel.load())
                return NotReadableExisting(path, std::strerror(errno));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // The run that held the lock may have renamed a new file over the name: that one is
        // the file to extend.
        struct stat held
        {
        };
        struct stat named
        {
        };
        // The lock belongs to the file opened, not to its name. If the name leads elsewhere by
        // now, `fd` closes at the end of this round, giving up the old file's lock, and the next
        // round opens the new one.
        if (::fstat(fd.get(), &held) == 0 && ::stat(path.c_str(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
            m_fd = std::move(fd);
            m_identity = identityOf(held);
            return {};
        }
    }
}

platform::Expected<FILE*> LockedDestination::openStream() const
{
    // Closing this stream does not drop the lock: it is shared by the copied descriptors and lasts
    // as long as m_fd is open.
    FILE* stream = streamOver(m_fd.get(), "rb");
    if (!stream)
        return CannotWriteIn(files::FolderOf(m_path), errno);
    return stream;
}

bool LockedDestination::unchanged() const
{
    struct stat st
    {
    };
    // Looks the path up afresh instead of asking m_fd, which would go on showing the locked file
    // after another was renamed over its name.
    return ::stat(m_path.c_str(), &st) == 0 && identityOf(st) == m_identity;
}

void RemoveStaleTemporaries(const std::string& folder)
{
    for (const std::string& path : staleEntries(folder, kTemporaryPrefix, false))
        ::unlink(path.c_str());
}

void RemoveStalePrivateFolders()
{
    // The private folder of a running converter is not in the list, since its process still
    // exists.
    for (const std::string& path : staleEntries(temporaryRoot(), kPrivatePrefix, true)) {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
}

} // namespace convert
