// Where the output goes and what happens to an item already there. Plain functions that take
// what they read, so they run without the dialog.
#pragma once

#include "destination/CustomSavePanelDelegate.h"
#include "platform/Platform.h"

class QWidget;

namespace destination {

using platform::Path;

// The output name's "pdf" extension.
inline constexpr const char* kPdfExtension = "pdf";

// The existing-file policy applied to a proposed output path (read and rewritten in place):
// 0 removes an existing file, 1 puts back what the delegate set aside and picks the first free
// numbered name; any other policy changes nothing.
void IfFileExists(Path& path, int policy, int targetFolderChoice,
                  const CustomSavePanelDelegate& delegate);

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
// the folder to remember when the save panel was used, and stays empty otherwise.
bool GetDestFilePath(Path* out, const DestinationInputs& inputs, CustomSavePanelDelegate& delegate,
                     Path* savedFolder, QWidget* parent = nullptr);

} // namespace destination
