// Where the output goes for each target-folder choice. The file name always comes from the
// source's base name; only the save panel lets the user choose another.
#include "destination/Destination.h"

#include "destination/SetAside.h"

namespace destination {

namespace {

constexpr int kOverwrite = 0;
constexpr int kPromptUser = 2;

bool askWithSavePanel(Path& path, const DestinationInputs& inputs, const Path& base,
                      CustomSavePanelDelegate& delegate, QWidget* parent)
{
    platform::SavePanelRequest request;
    // The caller reads the remembered folder by its rule; a folder gone since then still opens
    // the panel somewhere useful.
    bool isDir = false;
    request.directory = platform::fileExistsAtPath(inputs.saveFolder, &isDir) && isDir
                            ? inputs.saveFolder
                            : platform::documentsDirectory();
    request.nameFieldStringValue = platform::toDisplay(base) + QStringLiteral(".pdf");
    delegate.SetDelegateFileExists(inputs.policy);
    // Only "Prompt User" leaves the question to the panel; the other policies settle an
    // existing file themselves once the name is confirmed.
    request.confirmOverwrite = inputs.policy == kPromptUser;
    request.confirm = [&delegate, &inputs](const Path& confirmedPath, const QString& enteredName) {
        // Overwriting the source with its own conversion: the editor reads it first, so it
        // must still be there. The panel's own question is then the only one.
        if (inputs.policy == kOverwrite && platform::isSameFile(confirmedPath, inputs.sourcePath))
            return;
        delegate.panelUserEnteredFilenameConfirmed(confirmedPath, enteredName, true);
    };

    const platform::PanelResult result = platform::runSavePanel(request, parent);
    if (result.code != platform::NSModalResponseOK || result.paths.empty())
        return false;
    path = result.paths.front();
    return true;
}

} // namespace

bool GetDestFilePath(Path* out, const DestinationInputs& inputs, CustomSavePanelDelegate& delegate,
                     Path* savedFolder, QWidget* parent)
{
    if (!out)
        return false;
    const Path base = OutputBaseName(inputs.sourcePath);
    Path path;
    if (inputs.targetFolderChoice == 0) {
        if (!askWithSavePanel(path, inputs, base, delegate, parent)) {
            SettlePendingSetAsides();
            return false;
        }
    } else if (inputs.targetFolderChoice == 1) {
        path = platform::stringByAppendingPathExtension(platform::documentsDirectory() + "/" + base,
                                                        kPdfExtension);
    } else {
        // The title is the folder's full path. A folder deleted or replaced by a file since it
        // was added gives no destination, and nothing is touched.
        const Path folder = platform::fromDisplay(inputs.selectedFolderTitle);
        bool isDir = false;
        if (!platform::fileExistsAtPath(folder, &isDir) || !isDir)
            return false;
        path = platform::stringByAppendingPathExtension(
            platform::stringByAppendingPathComponent(folder + "/", base), kPdfExtension);
    }

    // Under "Prompt User" the question comes later, from the OK sequence or the panel itself.
    if (inputs.policy != kPromptUser)
        PickNumberedName(path, inputs.policy, inputs.targetFolderChoice, delegate);
    // The final name is checked before anything is set aside; what the save panel's delegate
    // set aside already goes back.
    if (!CheckRequestPath(path, parent)) {
        SettlePendingSetAsides();
        return false;
    }
    if (inputs.policy != kPromptUser)
        ClearTheWay(path, inputs.policy, inputs.sourcePath);
    *out = path;
    if (inputs.targetFolderChoice == 0 && savedFolder)
        *savedFolder = platform::stringByDeletingLastPathComponent(path);
    return true;
}

} // namespace destination
