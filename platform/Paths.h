// Path arithmetic and the folders the desktop names.
#pragma once

#include "platform/Text.h"

namespace platform {

Path lastPathComponent(const Path& path);
Path stringByDeletingLastPathComponent(const Path& path);
// The text after the last "." of the last component, or empty.
Path pathExtension(const Path& path);
Path stringByDeletingPathExtension(const Path& path);
Path stringByAppendingPathExtension(const Path& path, const Path& ext);
// Joins with exactly one "/".
Path stringByAppendingPathComponent(const Path& path, const Path& component);

// The user's documents folder (XDG), without a trailing slash.
Path documentsDirectory();
// $XDG_DATA_HOME, or ~/.local/share: where per-user application data lives.
Path userDataDirectory();
// $XDG_CONFIG_HOME, or ~/.config.
Path userConfigDirectory();
// The running program's own executable, links resolved; empty when the system does not say.
Path executablePath();
// The program's data folder, found from the executable (…/bin/../share/save-as-orlix-pdf).
Path resourcesDirectory();
// Tests point the data folder elsewhere; an empty path returns to the default.
void setResourcesDirectoryForTesting(const Path& dir);

} // namespace platform
