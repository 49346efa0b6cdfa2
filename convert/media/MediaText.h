// Shared by the readers: user-facing sentences, translated, as the UTF-8 the result carries.
#pragma once

#include "convert/media/MediaToPdf.h"
#include "kinds/Kinds.h"
#include "platform/Paths.h"
#include "platform/Text.h"

#include <QStringList>

#include <functional>
#include <optional>
#include <string>

namespace convert::detail {

// The file name as the user knows it (its last component), for messages.
inline QString shownName(const std::string& path)
{
    return platform::toDisplay(platform::lastPathComponent(path));
}

inline std::string sentence(const char* key, const QStringList& args = {})
{
    return platform::format(platform::localized(key), args).toStdString();
}

using kinds::openRegularFile;

// What unpacking every entry of a ZIP package shows, counted from the data itself (the sizes
// its directory states are only a claim).
enum class PackageCheck
{
    Fine,
    EntryTooLarge,   // one entry unpacks to more than limits.bytesPerEntry
    PackageTooLarge, // all entries together to more than limits.bytesPerPackage
    ImageTooLarge,   // an image in it declares more than limits.pixelsPerPage
    Damaged,         // not a ZIP this reader can follow, data cut short, or sizes that lie
    Cancelled
};
struct PackageReport
{
    PackageCheck check = PackageCheck::Fine;
    int imageWidth = 0; // the image that is too large
    int imageHeight = 0;
};
PackageReport checkPackage(int fd, const MediaLimits& limits, const CancelCheck& cancelled);

// Reads parts of the package on `fd` by name (without a leading "/", any case), each unpacked
// to at most `limit` bytes; nothing for a part that is missing, larger or damaged. The
// descriptor must stay open while the reader is used.
using PartReader = std::function<std::optional<std::string>(const std::string& name)>;
PartReader packageReader(int fd, std::size_t limit);

} // namespace convert::detail
