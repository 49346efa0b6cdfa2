// Where the output goes for each target-folder choice. The file name always comes from the
// source's base name; only the save panel lets the user choose another.
#include "destination/Destination.h"

#include "destination/SetAside.h"

namespace destination {

namespace {

using request::ExistingFile;

Path plainOutputPath(const Path& folder, const Path& base)
{
    return files::WithExtension(files::Join(folder + "/", base), kPdfExtension);
}

// "Overwrite" with an editor that replaces the old file in one step: the old file stays where
// it is until the editor's rename, and nothing is set aside.
bool editorReplacesItself(const DestinationInputs& inputs)
{
    return inputs.policy == ExistingFile::Overwrite && inputs.editorReplacesInOneStep;
}

bool askWithSavePanel(Path& path, const DestinationInputs& inputs, const Path& base,
                      CustomSavePanelDelegate& delegate, QWidget* parent)
{
    platform::SavePanelRequest request;
    // The caller reads the remembered folder by its rule; a folder gone since then still opens
    // the panel somewhere useful.
    bool isDir = false;
    if (platform::fileExistsAtPath(inputs.saveFolder, &isDir) && isDir) {
        request.directory = inputs.saveFolder;
    } else {
        request.directory = platform::documentsDirectory();
        // Made now, so the panel opens there and not in whatever folder the program was started.
        if (!platform::createDirectoryWithIntermediates(request.directory))
            request.directory = files::FolderOf(request.directory);
    }
    request.nameFieldStringValue = platform::toDisplay(base) + QStringLiteral(".pdf");
    request.title = platform::localized(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Save PDF As"));
    request.shownFileTypes = {QString::fromLatin1(kPdfExtension)};
    // The panel's confirmed name stays as it is for an editor that replaces it itself.
    delegate.SetDelegateFileExists(editorReplacesItself(inputs) ? std::nullopt
                                                                : std::optional(inputs.policy));
    request.approve = [&inputs](const Path& chosen, bool panelAsked, QWidget* panel) {
        // Under "Add a numeric suffix" the document is kept without a word, as any other file.
        if (files::SameFile(chosen, inputs.sourcePath))
            return inputs.policy == ExistingFile::NumericSuffix || !AskKeepBoth(chosen, panel);
        // Only "Prompt User" asks; the other policies settle an existing file themselves.
        if (inputs.policy == ExistingFile::PromptUser && !panelAsked && files::ItemExists(chosen))
            return !AskReplace(chosen, panel);
        return true;
    };
    request.confirm = [&delegate, &inputs](const Path& confirmedPath, const QString& enteredName) {
        // The source document is never cleared out of the way, under any policy: the editor
        // reads it, and the PDF goes beside it.
        if (files::SameFile(confirmedPath, inputs.sourcePath)) {
            const std::optional<ExistingFile> policy = delegate.fileExistsPolicy();
            delegate.SetDelegateFileExists(std::nullopt);
            delegate.panelUserEnteredFilenameConfirmed(confirmedPath, enteredName, true);
            delegate.SetDelegateFileExists(policy);
            return;
        }
        delegate.panelUserEnteredFilenameConfirmed(confirmedPath, enteredName, true);
    };

    const platform::PanelResult result = platform::runSavePanel(request, parent);
    if (result.code != QDialog::Accepted || result.paths.empty())
        return false;
    path = result.paths.front();
    return true;
}

} // namespace

bool EnsureDocumentsDirectory(QWidget* parent)
{
    const Path folder = platform::documentsDirectory();
    const auto made = platform::createDirectoryWithIntermediates(folder);
    if (made)
        return true;
    platform::AlertRequest alert;
    alert.style = platform::AlertStyle::Warning;
    alert.acceptButton = platform::localized(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "OK"));
    alert.messageText =
        platform::format(platform::localized(QT_TRANSLATE_NOOP(
                             "SaveAsOrlixPDF", "The documents folder %@ cannot be made.")),
                         {platform::toDisplay(folder)});
    alert.informativeText = platform::format(
        platform::localized(QT_TRANSLATE_NOOP(
            "SaveAsOrlixPDF", "%@. Choose another target folder. Nothing was converted.")),
        {platform::toDisplay(made.failure().detail)});
    platform::runAlert(alert, parent);
    return false;
}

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
        if (!EnsureDocumentsDirectory(parent))
            return false;
        path = files::WithExtension(platform::documentsDirectory() + "/" + base, kPdfExtension);
    } else {
        // The title is the folder's full path. A folder deleted or replaced by a file since it
        // was added gives no destination, and nothing is touched.
        const Path folder = platform::fromDisplay(inputs.selectedFolderTitle);
        bool isDir = false;
        if (!platform::fileExistsAtPath(folder, &isDir) || !isDir)
            return false;
        path = plainOutputPath(folder, base);
    }

    // The source document's own name: the PDF goes beside it. The save panel has asked already.
    if (inputs.targetFolderChoice != 0 && inputs.policy == ExistingFile::PromptUser &&
        files::SameFile(path, inputs.sourcePath) && AskKeepBoth(path, parent))
        return false;
    // Under "Prompt User" the question comes later, from the OK sequence or the panel itself.
    if (inputs.policy != ExistingFile::PromptUser)
        PickNumberedName(path, inputs.policy, inputs.targetFolderChoice, delegate);
    if (files::SameFile(path, inputs.sourcePath))
        path = FirstFreeNumberedName(path);
    // The final name is checked before anything is set aside; what the save panel's delegate
    // set aside already goes back.
    if (!CheckRequestPath(path, parent)) {
        SettlePendingSetAsides();
        return false;
    }
    if (inputs.policy != ExistingFile::PromptUser && !editorReplacesItself(inputs))
        ClearTheWay(path, inputs.policy, inputs.sourcePath);
    *out = path;
    if (inputs.targetFolderChoice == 0 && savedFolder)
        *savedFolder = files::FolderOf(path);
    return true;
}

PlannedOutput PlanDestination(const DestinationInputs& inputs, const Path& targetFile)
{
    PlannedOutput plan;
    if (inputs.sourcePath.empty())
        return plan;
    if (request::IsInsert(inputs.policy)) {
        plan.kind =
            targetFile.empty() ? PlannedOutput::Kind::ChosenLater : PlannedOutput::Kind::Inserts;
        plan.path = targetFile;
        return plan;
    }
    if (inputs.targetFolderChoice == 0) {
        plan.kind = PlannedOutput::Kind::ChosenLater;
        return plan;
    }
    Path folder = platform::documentsDirectory();
    if (inputs.targetFolderChoice != 1) {
        folder = platform::fromDisplay(inputs.selectedFolderTitle);
        bool isDir = false;
        if (!platform::fileExistsAtPath(folder, &isDir) || !isDir) {
            plan.kind = PlannedOutput::Kind::FolderMissing;
            plan.path = folder;
            return plan;
        }
    }
    plan.path = plainOutputPath(folder, OutputBaseName(inputs.sourcePath));
    if (files::SameFile(plan.path, inputs.sourcePath)) {
        plan.kind = PlannedOutput::Kind::KeepsSource;
        plan.path = FirstFreeNumberedName(plan.path);
    } else if (inputs.policy == ExistingFile::NumericSuffix) {
        plan.kind = PlannedOutput::Kind::NewFile;
        plan.path = FirstFreeNumberedName(plan.path);
    } else if (files::ItemExists(plan.path)) {
        plan.kind = inputs.policy == ExistingFile::PromptUser ? PlannedOutput::Kind::AsksFirst
                                                              : PlannedOutput::Kind::Replaces;
    } else {
        plan.kind = PlannedOutput::Kind::NewFile;
    }
    return plan;
}

} // namespace destination
