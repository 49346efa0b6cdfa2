// The folders the desktop names. Path arithmetic itself is the files library's, which every
// folder shares.
#pragma once

#include "files/Paths.h"
#include "platform/Text.h"

namespace platform {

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
