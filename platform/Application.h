// The program's life and the desktop's appearance.
#pragma once

#include <QPalette>
#include <QString>

#include <functional>

namespace platform {

// Ends the program: leaves every running event loop, or keeps the loop from starting. Callers
// return right after it. `status` becomes the program's exit status. Tests observe it instead.
void terminate(int status = 0);
bool terminateRequested();
// The status of the last terminate(); 0 before one.
int terminationStatus();
void setTerminateHookForTesting(std::function<void()> hook);
void resetTerminateForTesting();

// Raises and activates every top-level window.
void activateAllWindows();

// Dark when the window colour of the palette a window is painted with is dark.
bool appearanceIsDark(const QPalette& painted);

} // namespace platform
