// Placeholders until the destination subsystem lands.
#include "destination/Destination.h"

void CustomSavePanelDelegate::awakeFromNib() {}
// Hands the entered name back unchanged, whatever the path and the flag say, so this step neither
// renames nor rejects anything.
QString
CustomSavePanelDelegate::panelUserEnteredFilenameConfirmed(const std::optional<platform::Path>&,
                                                           const QString& filename, bool)
{
    return filename;
}
void CustomSavePanelDelegate::SetDelegateFileExists(std::int64_t policy)
{
    m_FileExists = policy;
}
std::optional<platform::Path> CustomSavePanelDelegate::GetNewFilePath() const
{
    return m_nstrNewPath;
}
QString CustomSavePanelDelegate::GetCurrentDateTimeMd5()
{
    return QString();
}

namespace destination {
void IfFileExists(Path&, int, int, const CustomSavePanelDelegate&) {}
bool IfFileExistAlert(const Path&, int, int, QWidget*)
{
    return false;
}
// Answers false for every input and writes through neither Path pointer, so both keep what the
// caller put there.
bool GetDestFilePath(Path*, const DestinationInputs&, CustomSavePanelDelegate&, Path*, QWidget*)
{
    return false;
}
} // namespace destination
