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

// The request's key texts that a path must not hold: the editor would split the request there.
// Answers the first one found, or an empty string.
QString RequestKeyTextIn(const Path& path);
// Shows why `path` cannot go into the request (a key text in it, or a file name longer than its
// folder takes) and answers false; answers true without a word when it can.
bool CheckRequestPath(const Path& path, QWidget* parent = nullptr);

// The existing-file policy applied to a proposed output path (read and rewritten in place):
// 0 sets an existing file aside (it is settled once the editor has ended), 1 puts back what the
// delegate set aside and picks the first free numbered name; any other policy changes nothing.
// Nothing is set aside when the path leads to the source document itself.
void IfFileExists(Path& path, int policy, int targetFolderChoice,
                  const CustomSavePanelDelegate& delegate, const Path& sourcePath = {});

// The two halves of IfFileExists, for callers that check the final name in between: the first
// only picks a name (what it moves is put back at once), the second sets an existing item aside.
void PickNumberedName(Path& path, int policy, int targetFolderChoice,
                      const CustomSavePanelDelegate& delegate);
void ClearTheWay(const Path& path, int policy, const Path& sourcePath);

// The replace question of "Prompt User". Answers true when the user cancelled.
bool IfFileExistAlert(const Path& path, int policy, int targetFolderChoice,
                      QWidget* parent = nullptr);

struct DestinationInputs
{
    int targetFolderChoice = 0;
    QString selectedFolderTitle; // the selected entry's title, for an added folder
    int policy = 0;
    Path sourcePath;
    Path saveFolder; // where the save panel starts, already read by the remembered-folder rule
};

// Works out the destination. On success writes `out` and answers true; `savedFolder` then holds
// the folder to remember when the save panel was used, and stays empty otherwise. A destination
// that cannot go into the request is refused with an alert before any file is touched.
bool GetDestFilePath(Path* out, const DestinationInputs& inputs, CustomSavePanelDelegate& delegate,
                     Path* savedFolder, QWidget* parent = nullptr);

} // namespace destination
