// What the desktop's "main interface" holds: the application delegate and the dialog, wired
// together and loaded in the platform's order.
#pragma once

#include "app/AppDelegate.h"
#include "dialog/SaveOrlixEx.h"

#include <memory>

namespace app {

struct MainInterface
{
    std::unique_ptr<AppDelegate> delegate;
    std::unique_ptr<SaveOrlixEx> dialog;
};

// Creates the delegate and the dialog, runs the dialog's wake-up (the editor check) and, unless
// that ended the program, its start-up sequence.
MainInterface LoadMainInterface();

} // namespace app
