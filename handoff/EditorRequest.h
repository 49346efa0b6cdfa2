// The hand-off to the Orlix PDF Editor: where it is, the check that it is installed, and the
// launch that waits for the editor to exit.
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

// True when EditorPath is a program this user can run (a regular file with the run bit, links
// followed). Otherwise shows the "not properly installed" alert, ends the program with a failing
// status and answers false: the caller returns at once.
bool CheckEditorInstalled(QWidget* parent = nullptr);

// True when the source document can be converted: it is there, it is not a folder and we may
// read it. Otherwise says so, ends the program with a failing status and answers false.
bool CheckSourceDocument(const Path& source, QWidget* parent = nullptr);

// True when the editor is the program's own converter, which takes only the kinds of file it
// has an engine for; another editor decides for itself what it takes.
bool EditorIsOwnConverter();

// True when the editor takes the source: any file for another editor, a kind it converts (told
// from the content) for the program's own converter. Says nothing.
bool CanConvert(const Path& source);

// True when the editor can be handed the source. The program's own converter is handed only a
// kind it converts (told from the content, kinds/Kinds.h); for any other file an alert lists
// the kinds that can be converted and the answer is false, with nothing ended: the caller
// returns and the dialog stays open. Another editor is handed everything.
bool CheckConvertibleSource(const Path& source, QWidget* parent = nullptr);

// How a run of the editor that started ended.
struct EditorEnd
{
    enum class Kind
    {
        Exited,       // `code` is its exit status
        Signalled,    // `code` is the signal that ended it
        StillRunning, // the program is ending (a signal) and stopped waiting for it
    };
    Kind kind = Kind::Exited;
    int code = 0;
};
// How one run of the editor ended, or why it could not start (the system's words as detail).
using EditorOutcome = platform::Expected<EditorEnd>;

// The program's exit status after such a run: the editor's own failing status is passed on, a
// signal gives 128 + its number, and an editor that could not start gives 1.
int ExitStatusFor(const EditorOutcome& outcome);

// How the dialog was done with its document: the editor made the PDF, the user cancelled, or
// the PDF was not made (the editor failed, was killed or could not start).
enum class DocumentEnd
{
    Saved,
    Cancelled,
    NotSaved
};
DocumentEnd DocumentEndFor(const EditorOutcome& outcome);

// Starts the editor with exactly one argument and answers how it ended. The windows are hidden
// meanwhile, so the desktop does not take the program for hung; the event loop keeps running,
// so a second launch is answered and an ending signal is heeded (the program is then ending:
// terminateRequested()). When the editor has ended, every file set aside for it is settled; an
// editor that could not start or was killed is reported with `destination` named. The caller
// decides what comes next: the next document, or the end with ExitStatusFor(outcome).
EditorOutcome LaunchEditor(const std::string& request, const Path& destination = {});

// An ending signal (SIGTERM, SIGHUP, SIGINT) arrived through the event loop: settles what was set
// aside and ends the program with 128 + the signal's number. A running editor is left to finish.
void EndOnSignal(int signal);

// True while LaunchEditor waits for the editor.
bool EditorIsRunning();

// Spawns a program with one argument, no shell, the same environment and working folder, and
// waits for it without blocking the event loop. Answers how it ended.
EditorOutcome SpawnAndWait(const Path& program, const std::string& argument);

} // namespace handoff
