// Where the PDF went, when it is not opened: a desktop notification with "Open" and "Show in
// Folder" (org.freedesktop.Notifications; the folder through org.freedesktop.FileManager1), and
// the PDF among the desktop's recently used files.
//
// The converter ends as soon as the PDF is in place, and the dialog that waits on it quits then;
// a notification's buttons need a process that is still there when they are pressed. So the
// converter starts a small waiter of its own (itself, with the waiter's argument) in a session of
// its own, and nobody waits for that: it sends the notification, does what a button asks, and
// ends when the notification closes or after a bounded time. With no notification server it ends
// at once, without a word.
#pragma once

#include "convert/Outcome.h"

#include <QString>

#include <string>

namespace convert {

// The notice's summary in the user's language, "Saved Report(2).pdf in Documents", and its
// pages: "36 pages", or after an insert how many were added and how many the file now has.
QString SavedSummary(const Outcome& outcome);
QString SavedPages(const Outcome& outcome);

// Adds the PDF to the desktop's recently used files ($XDG_DATA_HOME/recently-used.xbel, which
// GTK's recent files and the file choosers read), replacing that file in one rename. A list that
// cannot be read is left as it is.
void AddToRecentFiles(const std::string& path);

// Starts the waiter for the notice and returns at once.
void PostSavedNotice(const std::string& path, const QString& summary, const QString& body);

// The first argument that makes the converter the waiter, and the waiter's main.
inline constexpr const char* kNoticeWaiterArgument = "--saved-notice";
int RunNoticeWaiter(int argc, char* argv[]);

} // namespace convert
