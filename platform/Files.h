// Files and folders as the desktop side touches them, with failures it can show: existence,
// moves that never replace, atomic writes. The rules themselves are the files library's.
#pragma once

#include "files/Files.h"
#include "platform/Failure.h"
#include "platform/Text.h"

#include <optional>
#include <string>
#include <vector>

namespace platform {

// True for files and folders; a dangling symbolic link does not exist.
bool fileExistsAtPath(const Path& path);
bool fileExistsAtPath(const Path& path, bool* isDirectory);
// A regular file (after links) that this user may run.
bool isExecutableFile(const Path& path);
// The longest file name, in bytes, that the file system holding `folder` takes.
long maximumNameLength(const Path& folder);
// Creates a folder and its missing parents; a folder already there is fine, anything else at
// the path is not.
Expected<void> createDirectoryWithIntermediates(const Path& path);
// Removes a file, or a symbolic link itself (never its target). A folder is refused: the
// program never deletes a folder of the user's, whatever name it carries.
Expected<void> removeFileAtPath(const Path& path);
// Renames without ever replacing (files::RenameWithoutReplacing): fails when something lies at
// the target.
Expected<void> moveItemAtPath(const Path& from, const Path& to);
// Replaces `target` with `content` so that a reader finds the old file or the new one, never a
// part of either: a hidden sibling, synced, renamed over it, and its folder synced. `mode` is
// the new file's permission bits; without it, what the umask leaves of 0666. On failure the
// target is as it was.
Expected<void> writeFileAtomically(const Path& target, const std::string& content,
                                   std::optional<unsigned> mode = std::nullopt);
// Every path below a folder, relative and recursive, files and folders alike. Unreadable
// sub-folders are skipped; links are not followed.
std::vector<Path> subpathsAtPath(const Path& dir);

} // namespace platform
