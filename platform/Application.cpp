#include "platform/Platform.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPalette>
#include <QWidget>

namespace platform {

// ---- Application ------------------------------------------------------------------------------

namespace {
bool& terminateFlag()
{
    static bool flag = false;
    return flag;
}

int& terminateStatus()
{
    static int status = 0;
    return status;
}

std::function<void()>& terminateHook()
{
    static std::function<void()> hook;
    return hook;
}
} // namespace

void terminate(int status)
{
    terminateFlag() = true;
    terminateStatus() = status;
    if (terminateHook()) {
        terminateHook()();
        return;
    }
    // Leaves nested loops too (the wait for the editor runs one), down to the main loop, which
    // hands the status to main.
    QCoreApplication::exit(status);
}

bool terminateRequested()
{
    return terminateFlag();
}

int terminationStatus()
{
    return terminateStatus();
}

void setTerminateHookForTesting(std::function<void()> hook)
{
    terminateHook() = std::move(hook);
}

void resetTerminateForTesting()
{
    terminateFlag() = false;
    terminateStatus() = 0;
}

void activateAllWindows()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible()) {
            window->raise();
            window->activateWindow();
        }
    }
}

// ---- Appearance -------------------------------------------------------------------------------

// A stock Qt program on a dark desktop may still paint a light window, so the palette the
// window is painted with decides, not the desktop's colour scheme.
bool appearanceIsDark(const QPalette& painted)
{
    return painted.color(QPalette::Window).lightness() < 128;
}

} // namespace platform
