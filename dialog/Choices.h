// The remembered choices: every key, how each value is encoded, and the rules by which the
// values are read back. Four choices are saved at OK; two paths say where panels start.
#pragma once

#include "platform/Platform.h"
#include "request/Request.h"

#include <QString>

#include <optional>
#include <vector>

namespace choices {

using platform::Path;

inline const QString RegDefaultSettings = QStringLiteral("DefaultSetting");
inline const QString RegViewResults = QStringLiteral("ViewResults");
inline const QString RegTargetFolder = QStringLiteral("TargetFolder");
inline const QString RegFileExists = QStringLiteral("FileExists");
inline const QString RegUserSavePath = QStringLiteral("UserSavePath");
// The remembered open path lives under the empty key.
inline const QString RegUserOpenPath = QString();
// The folders added with Browse, most recent first, and the one selected at the last OK. They
// sit beside "TargetFolder", which keeps its meaning (an added folder is still stored as 1), so
// a file written before they existed reads the same.
inline const QString RegAddedTargetFolders = QStringLiteral("AddedTargetFolders");
inline const QString RegSelectedTargetFolder = QStringLiteral("SelectedTargetFolder");
inline constexpr int kMaxAddedTargetFolders = 10;

// What the dialog shows, as list indices and the check box's state.
struct Selection
{
    int preset = -1;
    int viewState = 1;
    int targetFolder = 0;
    request::ExistingFile policy = request::ExistingFile::PromptUser;
    // The added folder selected in the target-folder list; empty for a fixed entry.
    Path addedFolder;
};

void SaveChoices(platform::UserDefaults& defaults, const Selection& selection);

// The preset to select among `count` entries; a stored index outside the list falls back to
// `standardIndex`, which is then stored at once.
int RestorePreset(platform::UserDefaults& defaults, int count, int standardIndex);
int RestoreViewState(const platform::UserDefaults& defaults);
int RestoreTargetFolder(const platform::UserDefaults& defaults, int count);
request::ExistingFile RestorePolicy(const platform::UserDefaults& defaults);
// The existing-file list shows the policies in the order of their numbers.
request::ExistingFile PolicyAtIndex(int index);
int IndexOfPolicy(request::ExistingFile policy);

// Where the save panel starts: the stored folder while something is there, else Documents.
Path RememberedSaveFolder(const platform::UserDefaults& defaults);
void RememberSaveFolder(platform::UserDefaults& defaults, const Path& folder);
// Where every open panel starts: the stored path unchanged, or Documents when none is stored.
Path RememberedOpenPath(const platform::UserDefaults& defaults);
void RememberOpenPath(platform::UserDefaults& defaults, const Path& path);

// The remembered added folders that are still folders, most recent first, at most ten.
std::vector<Path> RememberedTargetFolders(const platform::UserDefaults& defaults);
// Puts a folder first among the remembered ones.
void RememberTargetFolder(platform::UserDefaults& defaults, const Path& folder);
// Takes a folder off the remembered ones, and off the selection of the last OK when it was that.
void ForgetTargetFolder(platform::UserDefaults& defaults, const Path& folder);
// The added folder that was selected at the last OK, if any.
std::optional<Path> RememberedSelectedTargetFolder(const platform::UserDefaults& defaults);

} // namespace choices
