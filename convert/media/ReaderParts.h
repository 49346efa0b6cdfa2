// Shared by the readers: how they fail, what they open files with and how they read packages.
#pragma once

#include "convert/media/MediaReaders.h"
#include "files/Files.h"
#include "platform/Paths.h"

#include <functional>
#include <optional>
#include <string>

namespace convert::detail {

// A reader's failure: a sentence with its places filled by `args` (the file named by its last
// component, as the user knows it; numbers as digits), and what the system or a library said.
inline platform::Failure failed(const char* pattern, std::vector<std::string> args,
                                std::string detail = {})
{
    return {pattern, std::move(args), std::move(detail)};
}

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

// Fills row `y` of a bilevel image: one bit a pixel from the most significant, 1 for black.
using BilevelRows = std::function<void(int y, unsigned char* row)>;

// The image in CCITT Group 4, as PDF's CCITTFaxDecode reads it with /K -1 (libtiff's encoder,
// the one fax machines and scanners have been checked against for decades). Nothing when it
// fails.
std::optional<std::string> EncodeCcittG4(const BilevelRows& rows, int width, int height);

} // namespace convert::detail
