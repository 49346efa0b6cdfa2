// Putting the finished PDF in place without ever losing what was there: the PDF is written into
// a temporary file in the destination's own folder (so the last step is a rename on one file
// system), through the descriptor made when the file was created, flushed to disk, and only
// then renamed over or beside the destination. Nothing reopens the temporary file by its name,
// which someone else may have swapped for a link in a folder others can write.
#pragma once

#include "files/UniqueFd.h"
#include "platform/Failure.h"

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include <sys/types.h>

namespace convert {

// Where a file is and what it was when we looked: a later look tells whether anyone changed it.
struct FileIdentity
{
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long modifiedNs = 0;
    // Spelled out rather than defaulted: the sources that include qpdf, and this with it, are
    // compiled as C++17 under clang.
    friend bool operator==(const FileIdentity& a, const FileIdentity& b)
    {
        return a.device == b.device && a.inode == b.inode && a.size == b.size &&
               a.modifiedNs == b.modifiedNs;
    }
};

// Why `folder` refused a file, in the words a user acts on: a full disk, a folder one may not
// write in, a folder that is gone, or else that it cannot be written in. What the system said
// of `error` (an errno value) is the detail.
platform::Failure CannotWriteIn(const std::string& folder, int error);
// That the disk holding `folder` is full, with `detail` as what was said of it.
platform::Failure NoFreeSpace(const std::string& folder, std::string detail);
// That the PDF an insert extends, `path`, cannot be read (as a PDF), for `detail`; nothing was
// inserted into it.
platform::Failure NotReadableExisting(const std::string& path, std::string detail);
// What the user can do about a failure CannotWriteIn described, in a folder they chose or in the
// converter's temporary folder, which only a full disk makes theirs to mend; null for any other
// failure.
const char* WhatToDoAbout(const platform::Failure& failure, bool chosenFolder);

// A temporary file beside a destination; removed on destruction unless it was moved into place.
// A failure to write it is told of its folder, in CannotWriteIn's words.
class TemporaryFile
{
public:
    TemporaryFile() = default;
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    platform::Expected<void> create(const std::string& folder);
    const std::string& path() const { return m_path; }
    // The bytes of `pdf`, a file of ours, become the file's content.
    platform::Expected<void> fillFrom(const std::string& pdf);
    // A stream that writes the file from its start (for qpdf), and its end: closing tells
    // whether every byte reached the file (a full disk shows only there).
    platform::Expected<FILE*> openStream();
    platform::Expected<void> closeStream(FILE* stream) const;
    // Gives the permissions the finished PDF should have and flushes it to disk.
    platform::Expected<void> finish(const std::string& destination);
    // Renames it over the destination in one step.
    platform::Expected<void> replace(const std::string& destination);
    // Moves it to files::NumberedName(destination, n) for the first n from `firstNumber` under
    // which nothing lies, never replacing anything, not even a file that appears meanwhile.
    // Answers the path used.
    platform::Expected<std::string> placeWithoutReplacing(const std::string& destination,
                                                          unsigned firstNumber = 0);

private:
    // The name still names the file we made.
    bool stillOurs() const;
    // That the PDF cannot be saved as `destination`, with `detail` as the reason.
    platform::Failure cannotPlace(const std::string& destination, std::string detail) const;
    platform::Failure cannotWrite(int error) const;
    void placed();

    std::string m_path;
    files::UniqueFd m_fd;
    FileIdentity m_identity;
};

// A private folder for intermediate files, removed with everything in it on destruction.
class PrivateFolder
{
public:
    PrivateFolder() = default;
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    // In the temporary folder; a failure is told of that folder.
    platform::Expected<void> create();
    // A path for a file of ours inside it (registered for removal).
    std::string file(const std::string& name);
    // A new empty folder inside it, only the user's to enter, and its path.
    platform::Expected<std::string> folder(const std::string& name);
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
    std::vector<std::string> m_registered;
};

// The existing PDF an insert extends, held for the whole insert. Inserts into one file take
// turns through an advisory lock; anyone else who changes the file meanwhile is noticed by
// comparing its identity with the one read, so that their change is never lost by our rename.
class LockedDestination
{
public:
    LockedDestination() = default;
    LockedDestination(const LockedDestination&) = delete;
    LockedDestination& operator=(const LockedDestination&) = delete;
    // Opens the file and waits for its lock (polling `cancel`, which also ends the wait with a
    // failure).
    platform::Expected<void> lock(const std::string& path, const std::atomic<bool>& cancel);
    // A stream reading the file from its start; the caller closes it.
    platform::Expected<FILE*> openStream() const;
    // The path still names the file read, unchanged in size and time.
    bool unchanged() const;

private:
    std::string m_path;
    files::UniqueFd m_fd; // holds the lock until it is closed
    FileIdentity m_identity;
};

// What a run that was killed left: our hidden temporary files in `folder` and our private
// folders in the temporary folder, each named after a process that is gone.
void RemoveStaleTemporaries(const std::string& folder);
void RemoveStalePrivateFolders();

} // namespace convert
