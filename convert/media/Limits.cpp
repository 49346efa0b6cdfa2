/*
 * Keeps the process-wide media limits and holds a ZIP package to a set of limits before an engine
 * unpacks it. checkPackage parses the directory and hands it to inflateAll, which walks the
 * entries in file order and has inflateEntry measure each one and return its first bytes. Those
 * measurements are tested per entry, per joined part, per package and per declared image size, and
 * the first failure ends the walk. The limits reach the check as an argument, so it does not touch
 * the mutex-guarded global. packageReader is independent of the check and fetches single parts by
 * name.
 */
#include "convert/media/MediaReaders.h"
#include "convert/media/ReaderParts.h"
#include "files/Files.h"
#include "files/Zip.h"

#include <QBuffer>
#include <QImageReader>

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace convert {

namespace {

std::mutex g_limitsMutex;
MediaLimits g_limits;

} // namespace

MediaLimits CurrentMediaLimits()
{
    // The return value is copied while the lock is held, so a caller gets a consistent snapshot
    // that a later SetMediaLimits does not alter.
    std::lock_guard lock(g_limitsMutex);
    return g_limits;
}

void SetMediaLimits(const MediaLimits& limits)
{
    std::lock_guard lock(g_limitsMutex);
    g_limits = limits;
}

namespace {

using detail::PackageCheck;
using files::le16;
using files::le32;
using Entry = files::ZipDirectory::Entry;

// A head shorter than the magic does not match. The length comes from strlen, so a magic
// containing a zero byte cannot be passed here.
bool startsWith(const std::string& head, const char* magic)
{
    return head.compare(0, std::strlen(magic), magic) == 0;
}

// Enough of an entry to hold an image's header: the size of a PNG and, in nearly every file,
// of a JPEG come within it.
constexpr std::size_t kHeadBytes = 256 * 1024;

QSize imageSize(const std::string& head)
{
    // The big-endian TIFF mark has a zero as its third byte, hence the comparison with an explicit
    // length of 4. Other content yields an invalid QSize, which the caller takes as no image.
    if (!startsWith(head, "\x89PNG") && !startsWith(head, "\xFF\xD8\xFF") &&
        !startsWith(head, "II*") && head.compare(0, 4, std::string("MM\0*", 4)) != 0)
        return {};
    // fromRawData does not copy, so head must outlive the buffer and the reader. Asking for the
    // size avoids decoding the pixels.
    QByteArray bytes = QByteArray::fromRawData(head.data(), qsizetype(head.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return reader.size();
}

// A large part may be stored as pieces ("part/[0].piece" ... "part/[9].last.piece") that a
// reader joins; the limit is on the part.
std::string partName(const std::string& entry)
{
    // "a/1.page/[0].piece" gives "a/1.page", while "a/[0].png" has another suffix and comes back
    // whole.
    const std::size_t slash = entry.rfind('/');
    if (slash == std::string::npos || entry.compare(slash + 1, 1, "[") != 0)
        return entry;
    const std::size_t close = entry.find(']', slash);
    if (close == std::string::npos)
        return entry;
    const std::string suffix = entry.substr(close + 1);
    return suffix == ".piece" || suffix == ".last.piece" ? entry.substr(0, slash) : entry;
}

// size and head must arrive as zero and empty, because the deflate branch adds to them. Fine is
// returned for deflated data once the stream has reached its own end within the limit.
PackageCheck inflateEntry(int fd, const Entry& e, std::uint64_t dataAt, const MediaLimits& limits,
                          const CancelCheck& cancelled, std::uint64_t& size, std::string& head)
{
    // Only the two methods an XPS package may use; others could not be counted here.
    if (e.method == 0) {
        // Stored data is its own unpacked form, so its length is known without reading it; the
        // caller has already checked that it lies inside the file.
        size = e.compressedSize;
        head = files::ReadAt(fd, dataAt, std::size_t(std::min<std::uint64_t>(size, kHeadBytes)));
        return size > limits.bytesPerEntry ? PackageCheck::EntryTooLarge : PackageCheck::Fine;
    }
    if (e.method != 8)
        return PackageCheck::Damaged;
    z_stream z{};
    // Negative window bits select raw deflate: ZIP entries carry no zlib header or checksum
    // trailer.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        return PackageCheck::Damaged;
    std::vector<char> out(256 * 1024);
    std::uint64_t read = 0;
    std::string in;
    int rc = Z_OK;
    PackageCheck outcome = PackageCheck::Fine;
    while (rc != Z_STREAM_END) {
        // From here on, failures leave by break rather than return, so that inflateEnd frees
        // zlib's state.
        if (cancelled && cancelled()) {
            outcome = PackageCheck::Cancelled;
            break;
        }
        if (z.avail_in == 0) {
            const std::uint64_t left = e.compressedSize - read;
            if (left == 0) {
                outcome = PackageCheck::Damaged;
                break;
            }
            in =
                files::ReadAt(fd, dataAt + read, std::size_t(std::min<std::uint64_t>(left, 65536)));
            if (in.empty()) {
                outcome = PackageCheck::Damaged;
                break;
            }
            read += in.size();
            // zlib reads straight from in, which is therefore replaced only once avail_in has
            // dropped to zero.
            z.next_in = reinterpret_cast<Bytef*>(in.data());
            z.avail_in = uInt(in.size());
        }
        // The same buffer is overwritten each round, so memory stays constant however much the
        // entry unpacks to.
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = uInt(out.size());
        rc = inflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            outcome = PackageCheck::Damaged;
            break;
        }
        const std::size_t produced = out.size() - z.avail_out;
        if (head.size() < kHeadBytes)
            head.append(out.data(), std::min(produced, kHeadBytes - head.size()));
        size += produced;
        // Testing after each round stops an oversized entry at most 256 KiB past the limit,
        // whatever size its directory record claims.
        if (size > limits.bytesPerEntry) {
            outcome = PackageCheck::EntryTooLarge;
            break;
        }
    }
    inflateEnd(&z);
    return outcome;
}

// Unpacks every entry without keeping its data, counting what it really holds. The entries
// must also follow one another from the start of the file up to the directory, so that a
// reader that walks the file from its start, rather than through the directory, meets no entry
// that was not counted here.
detail::PackageReport inflateAll(const files::ZipDirectory& zip, const MediaLimits& limits,
                                 const CancelCheck& cancelled)
{
    detail::PackageReport report;
    // Sets the verdict on the shared report, so image dimensions stored just before the call are
    // returned with it.
    const auto outcome = [&report](PackageCheck check) {
        report.check = check;
        return report;
    };
    const int fd = zip.fd();
    std::vector<std::pair<const std::string*, const Entry*>> order;
    for (const auto& [name, e] : zip.entries())
        order.emplace_back(&name, &e);
    // Sorting by offset lets one running position, expected, detect overlaps. Two directory
    // records pointing at the same local header fail too, since the first moves expected past it.
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
        return a.second->localOffset < b.second->localOffset;
    });
    std::map<std::string, std::uint64_t> partSizes;
    std::uint64_t expected = 0;
    std::uint64_t total = 0;
    for (const auto& [name, e] : order) {
        if (e->localOffset < expected)
            return outcome(PackageCheck::Damaged);
        if (e->localOffset > expected) {
            const std::string gap = files::ReadAt(fd, expected, 4);
            if (gap.size() == 4 && le32(gap, 0) == 0x04034b50)
                return outcome(PackageCheck::Damaged);
        }
        const std::string local = files::ReadAt(fd, e->localOffset, 30);
        if (local.size() < 30 || le32(local, 0) != 0x04034b50)
            return outcome(PackageCheck::Damaged);
        // The name and extra field lengths come from the local header, whose extra field may
        // differ from the directory's. At offset 0 with a 10-byte name and no extra field, the
        // data starts at 40.
        const std::uint64_t dataAt = e->localOffset + 30 + le16(local, 26) + le16(local, 28);
        if (dataAt + e->compressedSize > zip.fileSize())
            return outcome(PackageCheck::Damaged);
        std::uint64_t size = 0;
        std::string head;
        const PackageCheck unpacked = inflateEntry(fd, *e, dataAt, limits, cancelled, size, head);
        if (unpacked != PackageCheck::Fine)
            return outcome(unpacked);
        if (size != e->size)
            return outcome(PackageCheck::Damaged);
        total += size;
        if (total > limits.bytesPerPackage)
            return outcome(PackageCheck::PackageTooLarge);
        // A new name starts at zero and pieces of one part add up: with the default limit of 1024
        // MiB, two pieces of 600 MiB pass singly but fail here at 1200.
        std::uint64_t& part = partSizes[partName(*name)];
        part += size;
        if (part > limits.bytesPerEntry)
            return outcome(PackageCheck::EntryTooLarge);
        // Images are drawn from whole decoded pixels, whatever their file's size.
        const QSize declared = imageSize(head);
        // Widening before the multiplication matters: 60000 by 60000 is 3.6 billion, too much for
        // a 32-bit int.
        if (declared.isValid() &&
            std::int64_t(declared.width()) * declared.height() > limits.pixelsPerPage) {
            report.imageWidth = declared.width();
            report.imageHeight = declared.height();
            return outcome(PackageCheck::ImageTooLarge);
        }
        expected = dataAt + e->compressedSize;
        if (e->flags & 0x8) {
            // A data descriptor follows, with or without its signature.
            const std::string d = files::ReadAt(fd, expected, 4);
            // The descriptor is a checksum and two sizes of 4 bytes each, 12 in all, or 16 with
            // the signature. Data ending at 1000 puts the next entry at 1012 or 1016.
            expected += d.size() == 4 && le32(d, 0) == 0x08074b50 ? 16u : 12u;
        }
    }
    // The last entry has no successor to be compared with, so its end is checked against the
    // directory instead.
    if (zip.directoryOffset() < expected)
        return outcome(PackageCheck::Damaged);
    if (zip.directoryOffset() > expected) {
        const std::string gap = files::ReadAt(fd, expected, 4);
        if (gap.size() == 4 && le32(gap, 0) == 0x04034b50)
            return outcome(PackageCheck::Damaged);
    }
    return report;
}

} // namespace

detail::PackageReport detail::checkPackage(int fd, const MediaLimits& limits,
                                           const CancelCheck& cancelled)
{
    const files::ZipDirectory zip(fd);
    if (!zip.ok())
        return {PackageCheck::Damaged};
    return inflateAll(zip, limits, cancelled);
}

detail::PartReader detail::packageReader(int fd, std::size_t limit)
{
    // std::function needs a copyable callable, so the directory is held by shared_ptr: it is
    // parsed once and copies of the reader share it. If parsing failed, each lookup returns
    // nothing.
    auto zip = std::make_shared<const files::ZipDirectory>(fd);
    return [zip, limit](const std::string& name) -> std::optional<std::string> {
        if (!zip->ok())
            return std::nullopt;
        return zip->read(name, limit);
    };
}

} // namespace convert
