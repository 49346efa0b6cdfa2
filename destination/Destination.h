// Where the output goes and what happens to an item already there. Plain functions that take
// what they read, so they run without the dialog.
#pragma once

#include "destination/CustomSavePanelDelegate.h"
#include "platform/Platform.h"

#include <QString>

class QWidget;

namespace destination {

using platform::Path;

// The output name's "pdf" extension.
inline constexpr const char* kPdfExtension = "pdf";

// The output base name: the source's file name without its last extension, so "Report v1.2.ps"
// and "Report v1.3.ps" stay apart. A name that is only an extension (".ps") is kept whole.
Path OutputBaseName(const Path& sourcePath);

// Shows why `path` cannot go into the request (a key text in it, or a file name longer than its
// folder takes) and answers false; answers true without a word when it can.
bool CheckRequestPath(const Path& path, QWidget* parent = nullptr);

// The existing-file policy applied to a proposed output path, in two halves so the final name
// can be checked in between. The first, under "Numeric suffix", puts back what the delegate set
// aside and picks the first free numbered name (rewriting `path`); the second, under
// "Overwrite", sets an existing item aside (it is settled once the editor has ended), except
// when the path leads to the source document itself. Other policies change nothing.
void PickNumberedName(Path& path, request::ExistingFile policy, int targetFolderChoice,
                      const CustomSavePanelDelegate& delegate);
void ClearTheWay(const Path& path, request::ExistingFile policy, const Path& sourcePath);

// The replace question of "Prompt User". Answers true when the user cancelled.
bool IfFileExistAlert(const Path& path, request::ExistingFile policy, int targetFolderChoice,
                      QWidget* parent = nullptr);

// The first of folder/base.pdf, folder/base(1).pdf, … under which nothing lies, base being the
// output base name of `path`.
Path FirstFreeNumberedName(const Path& path);
// The question when the chosen output is the source document itself: "Keep both" (the
// default) answers false and the PDF goes beside it under a numbered name; "Cancel" answers
// true.
bool AskKeepBoth(const Path& path, QWidget* parent = nullptr);
// Asks whether to replace the item at `path`. Answers true when the user cancelled.
bool AskReplace(const Path& path, QWidget* parent = nullptr);
// The documents folder exists after this, made with its missing parents as the desktop's
// xdg-user-dirs would make it; folders already there keep their permissions. Answers false
// after an alert when it cannot be made.
bool EnsureDocumentsDirectory(QWidget* parent = nullptr);

struct DestinationInputs
{
    int targetFolderChoice = 0;
    QString selectedFolderTitle; // the selected entry's title, for an added folder
    request::ExistingFile policy = request::ExistingFile::Overwrite;
    Path sourcePath;
    Path saveFolder; // where the save panel starts, already read by the remembered-folder rule
    // The editor replaces an existing file itself in one rename, after its new file is whole on
    // disk (the program's own converter): "Overwrite" then leaves the old file where it is, so
    // no run killed meanwhile can leave it under another name. Another editor may remove or
    // truncate it first, so for one the old file is set aside until it has ended.
    bool editorReplacesInOneStep = false;
};

// Works out the destination. On success writes `out` and answers true; `savedFolder` then holds
// the folder to remember when the save panel was used, and stays empty otherwise. A destination
// that cannot go into the request is refused with an alert before any file is touched.
bool GetDestFilePath(Path* out, const DestinationInputs& inputs, CustomSavePanelDelegate& delegate,
                     Path* savedFolder, QWidget* parent = nullptr);

// What OK will write as the choices stand, for the dialog to show before OK: worked out as OK
// does, without asking, making, moving or removing anything.
struct PlannedOutput
{
    enum class Kind
    {
        None,          // no document
        ChosenLater,   // the save panel, or the target file for an insert, is asked for at OK
        NewFile,       // `path` is free, or is the numbered name the policy picks
        Replaces,      // `path` exists and is replaced
        AsksFirst,     // `path` exists and the user is asked at OK
        KeepsSource,   // the name is the source's own: `path` is the numbered name beside it
        Inserts,       // the pages go into `path`
        FolderMissing, // `path` is an added folder that is no longer there
    };
    Kind kind = Kind::None;
    Path path;
};
PlannedOutput PlanDestination(const DestinationInputs& inputs, const Path& targetFile);

} // namespace destination
