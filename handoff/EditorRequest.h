// The hand-off to the Orlix PDF Editor: where it is, the check that it is installed, the one
// request argument, and the launch that waits for the editor to exit.
#pragma once

#include "platform/Platform.h"

#include <cstdint>
#include <string>

class QWidget;

namespace handoff {

using platform::Path;

// The editor executable, fixed when the program is built (ORLIX_EDITOR_PATH).
Path EditorPath();
// Points the program at another editor: the stand-in for tests and the end-to-end build.
void setEditorPathForTesting(const Path& path);

// The request string. The paths go in unchanged: nothing is quoted or escaped, because the
// request travels as a single argument and no shell ever reads it.
std::string BuildRequest(const Path& presetFile, const Path& source, const Path& destination,
                         std::int64_t policyIndex, std::int64_t viewResultState);

// True when something (a file or a folder) is at EditorPath. Otherwise shows the "not properly
// installed" alert, ends the program and answers false: the caller returns at once.
bool CheckEditorInstalled(QWidget* parent = nullptr);

// Starts the editor with exactly one argument, waits for it to exit and ends the program. The
// windows are hidden meanwhile, so the desktop does not take the program for hung.
void LaunchEditor(const std::string& request);

// Spawns a program with one argument, no shell, the same environment and working folder, and
// waits for it. Answers the wait status, or -1 when it could not be started.
int SpawnAndWait(const Path& program, const std::string& argument);

} // namespace handoff
