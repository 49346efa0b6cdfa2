// The save panel's delegate: when the user confirms a name, it clears the way under the
// overwrite and numeric-suffix policies, before the panel asks whether to replace the item.
#pragma once

#include "platform/Platform.h"
#include "request/Request.h"

#include <QString>

#include <optional>

class CustomSavePanelDelegate
{
public:
    // Plain initialisation: "Overwrite" and no moved-aside path.
    CustomSavePanelDelegate() = default;

    // `panelURL` is the path of the panel's current URL, or nullopt when there is no panel.
    // Answers the entered name unchanged.
    QString panelUserEnteredFilenameConfirmed(const std::optional<platform::Path>& panelURL,
                                              const QString& filename, bool okFlag);
    // No policy: the confirmed item is left where it is.
    void SetDelegateFileExists(std::optional<request::ExistingFile> policy);
    // Absent before the first confirmation, empty when the last one moved nothing.
    std::optional<platform::Path> GetNewFilePath() const;
    // MD5 of the current local date and time as "yyyy-MM-dd HH:mm:ss", in 32 lowercase hex digits.
    static QString GetCurrentDateTimeMd5();

    std::optional<request::ExistingFile> fileExistsPolicy() const { return m_FileExists; }

private:
    std::optional<request::ExistingFile> m_FileExists = request::ExistingFile::Overwrite;
    std::optional<platform::Path> m_nstrNewPath;
};
