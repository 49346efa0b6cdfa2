// Files as every part of the program touches them: whether a name is held, whether two names
// lead to one file, renames that never replace, and opening only regular files.
#pragma once

#include <cstdint>
#include <string>

namespace files {

// True for any directory entry at the path, a dangling symbolic link included: a name that
// something holds is taken, even when what it points to is not there.
bool ItemExists(const std::string& path);
// True when both paths lead, through links, to the same file (device and inode).
bool SameFile(const std::string& a, const std::string& b);
// Renames without ever replacing: fails with EEXIST when something lies at `to`, even
// something that appeared a moment ago. Once moved, the folder of `to` is flushed, so the new
// name survives a crash. Answers 0, or the errno value that says why not.
int RenameWithoutReplacing(const std::string& from, const std::string& to);
// Flushes a folder's entries to disk: a rename reaches the disk only with its folder.
void SyncFolder(const std::string& folder);
// Opens a path for reading, close-on-exec; -1 on failure (errno says why). Only regular files:
// a FIFO or device would block or never end, a folder is refused with EISDIR.
int OpenRegularFile(const std::string& path);
// Reads exactly `size` bytes at `offset`, or fewer at the end of the file; empty on error.
std::string ReadAt(int fd, std::uint64_t offset, std::size_t size);

} // namespace files
