/*
 * Translates between the dialog's selection and the integers, strings and string lists kept in
 * UserDefaults. SaveChoices writes a whole selection, and the Restore functions read it back value
 * by value, turning numbers outside their range into a default. The added folders are filtered
 * against the disk whenever they are read. Remembering or forgetting a folder rewrites the stored
 * list from that filtered view, so folders that have vanished drop out of the stored list at that
 * moment.
 */
#include "dialog/Choices.h"

#include <algorithm>

namespace choices {

using platform::UserDefaults;

void SaveChoices(UserDefaults& defaults, const Selection& s)
{
    defaults.setInteger(s.preset, RegDefaultSettings);
    // View state 1 is stored as 1 and anything else as 2; RestoreViewState turns 2 back into 0 and
    // every other number into 1.
    defaults.setInteger(s.viewState == 1 ? 1 : 2, RegViewResults);
    // Index 1 is stored as 2, and RestoreTargetFolder takes the one off again. Any other index,
    // such as an added folder at index 4, is stored as 1 and comes back as 0, so the folder itself
    // must be read from RegSelectedTargetFolder.
    defaults.setInteger(s.targetFolder == 1 ? 2 : 1, RegTargetFolder);
    defaults.setInteger(request::NumberOf(s.policy), RegFileExists);
    if (!s.addedFolder.empty())
        RememberTargetFolder(defaults, s.addedFolder);
    // Written even when no added folder is selected: the empty text replaces an earlier selection
    // and is read back as none.
    defaults.setValue(platform::toDisplay(s.addedFolder), RegSelectedTargetFolder);
}

int RestorePreset(UserDefaults& defaults, int count, int standardIndex)
{
    const std::int64_t d = defaults.integerForKey(RegDefaultSettings);
    // The unsigned comparison checks both ends at once: with 5 presets, 4 passes and 5 fails, and
    // -1 turns into a huge number and fails too.
    if (static_cast<std::uint64_t>(d) < static_cast<std::uint64_t>(count))
        return static_cast<int>(d);
    // Stored at once, so the next start shows "Standard" even without an OK.
    defaults.setInteger(standardIndex, RegDefaultSettings);
    return standardIndex;
}

int RestoreViewState(const UserDefaults& defaults)
{
    return defaults.integerForKey(RegViewResults) == 2 ? 0 : 1;
}

int RestoreTargetFolder(const UserDefaults& defaults, int count)
{
    const std::int64_t t = defaults.integerForKey(RegTargetFolder);
    // Only an edited file points past the list; it gets the first-start choice.
    return t <= 0 || t > count ? 0 : static_cast<int>(t - 1);
}

request::ExistingFile RestorePolicy(const UserDefaults& defaults)
{
    return request::ExistingFileFromNumber(defaults.integerForKey(RegFileExists))
        .value_or(request::ExistingFile::PromptUser);
}

request::ExistingFile PolicyAtIndex(int index)
{
    // List indices start at 0 and policy numbers at 1, so index 2 asks for number 3; IndexOfPolicy
    // is the inverse.
    return request::ExistingFileFromNumber(index + 1).value_or(request::ExistingFile::PromptUser);
}

int IndexOfPolicy(request::ExistingFile policy)
{
    return request::NumberOf(policy) - 1;
}

Path RememberedSaveFolder(const UserDefaults& defaults)
{
    const std::optional<QString> stored = defaults.valueForKey(RegUserSavePath);
    if (stored && platform::fileExistsAtPath(platform::fromDisplay(*stored)))
        return platform::fromDisplay(*stored);
    return platform::documentsDirectory();
}

void RememberSaveFolder(UserDefaults& defaults, const Path& folder)
{
    defaults.setValue(platform::toDisplay(folder), RegUserSavePath);
}

Path RememberedOpenPath(const UserDefaults& defaults)
{
    const std::optional<QString> stored = defaults.valueForKey(RegUserOpenPath);
    if (!stored || stored->isEmpty())
        return platform::documentsDirectory();
    return platform::fromDisplay(*stored);
}

void RememberOpenPath(UserDefaults& defaults, const Path& path)
{
    defaults.setValue(platform::toDisplay(path), RegUserOpenPath);
}

std::vector<Path> RememberedTargetFolders(const UserDefaults& defaults)
{
    std::vector<Path> folders;
    const std::optional<QStringList> stored = defaults.stringArrayForKey(RegAddedTargetFolders);
    if (!stored)
        return folders;
    for (const QString& entry : *stored) {
        const Path folder = platform::fromDisplay(entry);
        bool isDirectory = false;
        // A folder deleted or replaced by a file since is not offered again.
        if (folder.empty() || !platform::fileExistsAtPath(folder, &isDirectory) || !isDirectory)
            continue;
        // The first of two equal entries wins, which keeps the more recent position.
        if (std::find(folders.begin(), folders.end(), folder) != folders.end())
            continue;
        folders.push_back(folder);
        if (folders.size() == static_cast<size_t>(kMaxAddedTargetFolders))
            break;
    }
    return folders;
}

void RememberTargetFolder(UserDefaults& defaults, const Path& folder)
{
    const QString shown = platform::toDisplay(folder);
    // The folder goes to the front and its older entry is skipped below, so it is never listed
    // twice. With ten others remembered the list grows to eleven, and mid() drops the last, least
    // recent one.
    QStringList folders{shown};
    for (const Path& entry : RememberedTargetFolders(defaults)) {
        if (entry != folder)
            folders.append(platform::toDisplay(entry));
    }
    defaults.setStringArray(folders.mid(0, kMaxAddedTargetFolders), RegAddedTargetFolders);
}

void ForgetTargetFolder(UserDefaults& defaults, const Path& folder)
{
    // One write for both keys.
    UserDefaults::Batch batch(defaults);
    QStringList folders;
    for (const Path& entry : RememberedTargetFolders(defaults)) {
        if (entry != folder)
            folders.append(platform::toDisplay(entry));
    }
    defaults.setStringArray(folders, RegAddedTargetFolders);
    if (RememberedSelectedTargetFolder(defaults) == folder)
        defaults.setValue(QString(), RegSelectedTargetFolder);
}

std::optional<Path> RememberedSelectedTargetFolder(const UserDefaults& defaults)
{
    const std::optional<QString> stored = defaults.valueForKey(RegSelectedTargetFolder);
    if (!stored || stored->isEmpty())
        return std::nullopt;
    return platform::fromDisplay(*stored);
}

} // namespace choices
