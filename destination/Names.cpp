// What the output is called, and whether a path can travel in the editor's request at all.
#include "destination/Destination.h"

#include "request/Request.h"

namespace destination {

Path OutputBaseName(const Path& sourcePath)
{
    // The result carries neither folder nor "pdf" extension; callers add both.
    // FirstFreeNumberedName also passes it an output path, so "Report.pdf" gives "Report" before a
    // number is added.
    return files::Stem(sourcePath);
}

// GetDestFilePath calls this once the name is final, numbering included, and before ClearTheWay,
// so a refused path leaves the existing file in place.
bool CheckRequestPath(const Path& path, QWidget* parent)
{
    const QString shownName = platform::toDisplay(files::FileName(path));
    platform::AlertRequest alert;
    alert.style = platform::AlertStyle::Warning;
    alert.acceptButton = platform::localized(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "OK"));
    // The request is split at its key texts; a ";" or "=" alone is harmless.
    const std::string_view key = request::KeyTextIn(path);
    // The length is measured on the path's own bytes, not on shownName, whose QString counts
    // UTF-16 units: in UTF-8 "é.pdf" is 6 bytes but 5 units.
    const Path name = files::FileName(path);
    const long limit = platform::maximumNameLength(files::FolderOf(path));
    // The key text is looked for in the whole path, so a folder's name can cause the refusal too.
    // When both checks fail, only this one is reported.
    if (!key.empty()) {
        alert.messageText = platform::format(
            platform::localized(QT_TRANSLATE_NOOP(
                "SaveAsOrlixPDF", "The path of %@ cannot be handed to Orlix PDF Editor.")),
            {platform::toDisplay(path)});
        alert.informativeText = platform::format(
            platform::localized(QT_TRANSLATE_NOOP(
                "SaveAsOrlixPDF", "It contains \"%@\", which the editor would take for the start "
                                  "of another setting. Rename the file or its folder so that "
                                  "these characters do not follow each other.")),
            {QString::fromLatin1(key.data(), static_cast<qsizetype>(key.size()))});
    } else if (static_cast<long>(name.size()) > limit) {
        alert.messageText = platform::format(
            platform::localized(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "The name %@ is too long.")),
            {shownName});
        alert.informativeText = platform::format(
            platform::localized(QT_TRANSLATE_NOOP(
                "SaveAsOrlixPDF",
                "File names in this folder can have at most %@ bytes. Choose a shorter name.")),
            {QString::number(limit)});
    } else {
        // The alert prepared above is dropped unshown.
        return true;
    }
    platform::runAlert(alert, parent);
    return false;
}

} // namespace destination
