#include "destination/CustomSavePanelDelegate.h"

#include "destination/SetAside.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDateTime>
#include <QLocale>

QString CustomSavePanelDelegate::panelUserEnteredFilenameConfirmed(
    const std::optional<platform::Path>& panelURL, const QString& filename, bool okFlag)
{
    // The way is cleared the same for a final and a provisional confirmation.
    Q_UNUSED(okFlag);
    if (!panelURL)
        return filename;

    m_nstrNewPath = platform::Path();
    // The panel's URL names the item, not the typed name: the panel may have completed it.
    const platform::Path& confirmed = *panelURL;
    if (!files::ItemExists(confirmed))
        return filename;

    if (m_FileExists == request::ExistingFile::NumericSuffix) {
        // Aside in the same folder, so the move is a rename and the item keeps its extension;
        // the numeric-suffix policy moves it back once the panel has closed.
        const QByteArray digest = GetCurrentDateTimeMd5().toLatin1();
        const platform::Path name = platform::Path(digest.constData(), size_t(digest.size())) +
                                    "." + files::Extension(confirmed);
        const platform::Path aside = files::Join(files::FolderOf(confirmed), name);
        m_nstrNewPath = aside;
        // Never replaces: a digest name that is already taken leaves both items where they are,
        // and the panel asks its own replace question.
        static_cast<void>(destination::MoveAsideTo({confirmed, aside}));
    } else if (m_FileExists == request::ExistingFile::Overwrite) {
        // Set aside rather than removed, and settled once the editor has ended: until the new
        // file is there, the old one is the user's only copy. A folder that carries the output
        // name is the user's and stays; the panel then asks its own replace question, and the
        // policy that meets it after the panel logs it once.
        static_cast<void>(destination::MoveAside(confirmed));
    }
    return filename;
}

void CustomSavePanelDelegate::SetDelegateFileExists(std::optional<request::ExistingFile> policy)
{
    m_FileExists = policy;
}

std::optional<platform::Path> CustomSavePanelDelegate::GetNewFilePath() const
{
    return m_nstrNewPath;
}

QString CustomSavePanelDelegate::GetCurrentDateTimeMd5()
{
    const QString now = QLocale::system().toString(QDateTime::currentDateTime(),
                                                   QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QByteArray digest = QCryptographicHash::hash(now.toUtf8(), QCryptographicHash::Md5);
    return QString::fromLatin1(digest.toHex());
}
