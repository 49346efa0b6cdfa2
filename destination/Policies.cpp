// The existing-file policies that can be settled before the editor runs. Replacing or inserting
// into the existing file is the editor's work; here an item is only removed, or put back where
// the save panel's delegate set it aside, and the output name may gain a number.
#include "destination/Destination.h"

#include "presets/CCommonMethod.h"

#include <QStringList>

namespace destination {

namespace {

constexpr int kOverwrite = 0;
constexpr int kNumericSuffix = 1;
constexpr int kPromptUser = 2;
constexpr int kPromptForFileName = 0;

Path withPdfExtension(const Path& folder, const Path& name)
{
    return platform::stringByAppendingPathExtension(
        platform::stringByAppendingPathComponent(folder, name), kPdfExtension);
}

void removeExisting(const Path& path)
{
    if (!platform::fileExistsAtPath(path))
        return;
    // A folder that happens to carry the output name holds the user's files: it is refused
    // like any other failed removal, and the editor then meets it.
    QString error;
    if (!platform::removeFileAtPath(path, &error))
        platform::NSLog(platform::format(QStringLiteral("remove file error %@"), {error}));
}

Path firstFreeNumberedName(const Path& path)
{
    const Path base = CCommonMethod::GetFileNameByFilePath(path);
    // The given name itself is never tried: the output is always base.pdf or base(n).pdf,
    // whatever name was typed into the save panel.
    Path candidate = withPdfExtension(platform::stringByDeletingLastPathComponent(path), base);
    for (int n = 1; platform::fileExistsAtPath(candidate); ++n) {
        candidate = withPdfExtension(platform::stringByDeletingLastPathComponent(candidate),
                                     base + "(" + std::to_string(n) + ")");
    }
    return candidate;
}

} // namespace

void IfFileExists(Path& path, int policy, int targetFolderChoice,
                  const CustomSavePanelDelegate& delegate)
{
    if (policy == kOverwrite) {
        removeExisting(path);
    } else if (policy == kNumericSuffix) {
        if (targetFolderChoice == kPromptForFileName) {
            // The delegate cleared the confirmed name only to keep the panel from asking; the
            // item goes back before the search, so its own name counts as taken.
            const std::optional<Path> aside = delegate.GetNewFilePath();
            if (aside && !aside->empty())
                platform::moveItemAtPath(*aside, path, nullptr);
        }
        path = firstFreeNumberedName(path);
    }
}

bool IfFileExistAlert(const Path& path, int policy, int targetFolderChoice, QWidget* parent)
{
    // With the save panel, the panel's own replace question was the only one.
    if (targetFolderChoice == kPromptForFileName || policy != kPromptUser)
        return false;
    if (!platform::fileExistsAtPath(path))
        return false;

    platform::AlertRequest alert;
    alert.buttons = {platform::localized(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Replace")),
                     platform::localized(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Cancel"))};
    alert.messageText =
        platform::format(platform::localized(QT_TRANSLATE_NOOP(
                             "SaveAsOrlixPDF", "%@ already exists. Do you want to replace it?")),
                         {platform::toDisplay(platform::lastPathComponent(path))});
    // The folder's bare name, as the desktop's own replace questions put it.
    alert.informativeText = platform::format(
        platform::localized(QT_TRANSLATE_NOOP(
            "SaveAsOrlixPDF", "A file or folder with the same name already exists in the folder "
                              "%@. Replacing it will overwrite its current contents.")),
        {platform::toDisplay(
            platform::lastPathComponent(platform::stringByDeletingLastPathComponent(path)))});
    return platform::runAlert(alert, parent) == platform::NSAlertSecondButtonReturn;
}

} // namespace destination
