// The existing-file policies that can be settled before the editor runs. Replacing or inserting
// into the existing file is the editor's work; here an item is only removed, or put back where
// the save panel's delegate set it aside, and the output name may gain a number.
#include "destination/Destination.h"

#include "destination/SetAside.h"
#include "files/Names.h"

#include <QStringList>

namespace destination {

namespace {

using request::ExistingFile;

constexpr int kPromptForFileName = 0;

Path withPdfExtension(const Path& folder, const Path& name)
{
    return files::WithExtension(files::Join(folder, name), kPdfExtension);
}

void setExistingAside(const Path& path, const Path& sourcePath)
{
    if (!files::ItemExists(path))
        return;
    // The editor reads the source before it writes: setting the source aside would take it
    // away from under the editor.
    if (files::SameFile(path, sourcePath))
        return;
    // Set aside, not removed: until the editor has made the new file, the old one is the
    // user's only copy.
    if (const auto aside = MoveAside(path); !aside)
        qCWarning(platform::lcLog).noquote() << platform::format(
            QStringLiteral("remove file error %@"), {platform::loggedText(aside.failure())});
}

} // namespace

Path FirstFreeNumberedName(const Path& path)
{
    // The given name itself is never tried: the output is always base.pdf or base(n).pdf,
    // whatever name was typed into the save panel. The numbering is the converter's own.
    return files::FirstFreeNumberedName(
        withPdfExtension(files::FolderOf(path), OutputBaseName(path)));
}

void PickNumberedName(Path& path, ExistingFile policy, int targetFolderChoice,
                      const CustomSavePanelDelegate& delegate)
{
    if (policy != ExistingFile::NumericSuffix)
        return;
    if (targetFolderChoice == kPromptForFileName) {
        // The delegate cleared the confirmed name only to keep the panel from asking; the
        // item goes back before the search, so its own name counts as taken.
        const std::optional<Path> aside = delegate.GetNewFilePath();
        if (aside && !aside->empty()) {
            if (platform::moveItemAtPath(*aside, path))
                ForgetSetAside(*aside);
        }
    }
    path = FirstFreeNumberedName(path);
}

void ClearTheWay(const Path& path, ExistingFile policy, const Path& sourcePath)
{
    if (policy == ExistingFile::Overwrite)
        setExistingAside(path, sourcePath);
}

bool IfFileExistAlert(const Path& path, ExistingFile policy, int targetFolderChoice,
                      QWidget* parent)
{
    // With the save panel, the panel's own replace question was the only one.
    if (targetFolderChoice == kPromptForFileName || policy != ExistingFile::PromptUser)
        return false;
    if (!files::ItemExists(path))
        return false;
    return AskReplace(path, parent);
}

bool AskReplace(const Path& path, QWidget* parent)
{
    platform::AlertRequest alert;
    alert.acceptButton = platform::localized(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Replace"));
    alert.rejectButton = platform::localized(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Cancel"));
    alert.messageText =
        platform::format(platform::localized(QT_TRANSLATE_NOOP(
                             "SaveAsOrlixPDF", "%@ already exists. Do you want to replace it?")),
                         {platform::toDisplay(files::FileName(path))});
    // The folder's bare name, as the desktop's own replace questions put it.
    alert.informativeText = platform::format(
        platform::localized(QT_TRANSLATE_NOOP(
            "SaveAsOrlixPDF", "A file or folder with the same name already exists in the folder "
                              "%@. Replacing it will overwrite its current contents.")),
        {platform::toDisplay(files::FileName(files::FolderOf(path)))});
    return platform::runAlert(alert, parent) == platform::AlertAnswer::Reject;
}

bool AskKeepBoth(const Path& path, QWidget* parent)
{
    platform::AlertRequest alert;
    alert.style = platform::AlertStyle::Warning;
    // The safe answer comes first, so Return keeps the document.
    alert.acceptButton = platform::localized(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Keep both"));
    alert.rejectButton = platform::localized(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Cancel"));
    alert.messageText = platform::format(
        platform::localized(QT_TRANSLATE_NOOP(
            "SaveAsOrlixPDF",
            "%@ is the document being converted. It cannot be replaced by its own PDF.")),
        {platform::toDisplay(files::FileName(path))});
    alert.informativeText = platform::format(
        platform::localized(QT_TRANSLATE_NOOP(
            "SaveAsOrlixPDF",
            "Keep both: the document stays as it is, and the PDF is saved beside it as %@.")),
        {platform::toDisplay(files::FileName(FirstFreeNumberedName(path)))});
    return platform::runAlert(alert, parent) == platform::AlertAnswer::Reject;
}

} // namespace destination
