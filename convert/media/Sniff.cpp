/*
 * Tells from a file's own bytes whether it is a PDF, PostScript, EPS, XPS or an image, and holds
 * the media limits behind a mutex. Detection opens the path as a regular file, reads the first
 * kilobyte and compares signatures; ZIP files are then looked into, and what remains unknown can
 * be offered to Qt's image readers. ZipDirectory does the package work: its constructor parses the
 * central directory, after which entries can be looked up, unpacked singly or all counted against
 * the limits. It borrows its descriptor, which has to stay open as long as the object or a reader
 * made by packageReader is in use.
 */
#include "convert/media/MediaText.h"
#include "convert/media/MediaToPdf.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QXmlStreamReader>

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace convert {

namespace {

// Held for every read and write of g_limits, so a reader never sees a half-assigned set of limits.
std::mutex g_limitsMutex;
MediaLimits g_limits;

} // namespace

// The returned copy is made before the lock is released, and a later SetMediaLimits does not alter
// a copy already taken.
MediaLimits CurrentMediaLimits()
{
    std::lock_guard lock(g_limitsMutex);
    return g_limits;
}

void SetMediaLimits(const MediaLimits& limits)
{
    std::lock_guard lock(g_limitsMutex);
    g_limits = limits;
}

namespace detail {

// Returns a descriptor the caller must close, or -1 with errno set, also when the path opens but
// is no regular file.
int openRegularFile(const std::string& path)
{
    int fd;
    do {
        // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO, and
        // O_NOCTTY keeps a terminal from becoming the controlling one. Neither affects later reads
        // of a regular file.
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -1;
    struct stat st
    {
    };
    int error = 0;
    // Asks the descriptor, not the path, so the file checked is the one opened even if the path is
    // replaced meanwhile.
    if (::fstat(fd, &st) != 0)
        error = errno;
    else if (!S_ISREG(st.st_mode))
        error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    if (error != 0) {
        ::close(fd);
        // Set after close, which may itself change errno.
        errno = error;
        return -1;
    }
    return fd;
}

} // namespace detail

namespace {

// Owns a descriptor and closes it on scope exit; a negative one, from a failed open, is held but
// not closed. Copying is disabled because two owners would close the same number twice.
class Fd
{
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Reads exactly size bytes at offset, or fewer at the end of the file; empty on error.
std::string readAt(int fd, std::uint64_t offset, std::size_t size)
{
    // The whole buffer is allocated before anything is read, so callers bound `size` first.
    std::string out(size, '\0');
    std::size_t done = 0;
    while (done < size) {
        // pread leaves the descriptor's own position alone, so users of one descriptor do not
        // disturb each other. It may return less than asked, hence the loop.
        const ssize_t n = ::pread(fd, out.data() + done, size - done, off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += std::size_t(n);
    }
    // Whatever was read before the end or an error is kept; callers compare the length with what
    // they asked for.
    out.resize(done);
    return out;
}

// The caller guarantees that at + 1 is inside the string. The casts stop a char of 0x80 or more
// from being sign-extended: bytes 50 4B give 0x4B50.
std::uint32_t le16(const std::string& s, std::size_t at)
{
    return std::uint8_t(s[at]) | std::uint32_t(std::uint8_t(s[at + 1])) << 8;
}

// Needs four bytes from `at`. Bytes 50 4B 03 04 give 0x4B50 | 0x0403 << 16 = 0x04034B50, the local
// header signature as compared below.
std::uint32_t le32(const std::string& s, std::size_t at)
{
    return le16(s, at) | le16(s, at + 2) << 16;
}

// False when head is shorter than magic. The length comes from strlen, so a magic containing a
// zero byte cannot be tested here; imageSize compares "MM\0*" with an explicit length for that
// reason.
bool startsWith(const std::string& head, const char* magic)
{
    return head.compare(0, std::strlen(magic), magic) == 0;
}

// Changes ASCII letters only, whatever the locale, and leaves the bytes of UTF-8 sequences as they
// are. Keys and lookups both pass through it, which makes names match in any case.
std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return s;
}

// The few parts of a ZIP archive that tell an XPS package from any other ZIP: the names of
// its entries and, on request, one small entry's content.
class ZipDirectory
{
public:
    // readDirectory runs in the body, not in the initialiser list: it fills m_entries, which is
    // declared after m_ok and would not be constructed yet.
    explicit ZipDirectory(int fd) : m_fd(fd) { m_ok = readDirectory(); }
    bool ok() const { return m_ok; }

    bool has(const std::string& name) const { return m_entries.count(lower(name)) != 0; }

    // Unpacks one entry into memory. Nothing comes back when it is missing, over `limit` in either
    // size, cut short or packed by a method other than stored (0) or deflate (8).
    std::optional<std::string> read(const std::string& name, std::size_t limit) const
    {
        const auto it = m_entries.find(lower(name));
        // Both stated sizes are checked because both are allocated below, one for the packed bytes
        // and one for the result.
        if (it == m_entries.end() || it->second.size > limit || it->second.compressedSize > limit)
            return std::nullopt;
        const Entry& e = it->second;
        const std::string local = readAt(m_fd, e.localOffset, 30);
        if (local.size() < 30 || le32(local, 0) != 0x04034b50)
            return std::nullopt;
        // The name and extra field lengths come from the local header, as its extra field may
        // differ from the directory's. With offset 100, an 11-byte name and no extra field, the
        // data starts at 141.
        const std::uint64_t dataAt = e.localOffset + 30 + le16(local, 26) + le16(local, 28);
        const std::string packed = readAt(m_fd, dataAt, e.compressedSize);
        if (packed.size() != e.compressedSize)
            return std::nullopt;
        if (e.method == 0)
            return packed;
        if (e.method != 8)
            return std::nullopt;
        std::string out(e.size, '\0');
        z_stream z{};
        // Negative window bits select raw deflate: ZIP entries carry no zlib header or checksum
        // trailer.
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
            return std::nullopt;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
        z.avail_in = uInt(packed.size());
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = uInt(out.size());
        // A single call must reach the end of the stream. Data that unpacks to more than the
        // stated size runs out of room and is refused; data that unpacks to less is trimmed to
        // total_out.
        const int rc = inflate(&z, Z_FINISH);
        inflateEnd(&z);
        if (rc != Z_STREAM_END)
            return std::nullopt;
        out.resize(z.total_out);
        return out;
    }

    // Unpacks every entry without keeping its data, counting what it really holds. The
    // entries must also follow one another from the start of the file up to the directory, so
    // that a reader that walks the file from its start, rather than through the directory,
    // meets no entry that was not counted here.
    detail::PackageReport inflateAll(const MediaLimits& limits, const CancelCheck& cancelled) const
    {
        using detail::PackageCheck;
        detail::PackageReport report;
        // Captures report by reference, so an image size stored in it beforehand is returned along
        // with the verdict.
        const auto outcome = [&report](PackageCheck check) {
            report.check = check;
            return report;
        };
        std::vector<std::pair<const std::string*, const Entry*>> order;
        for (const auto& [name, e] : m_entries)
            order.emplace_back(&name, &e);
        // The map is ordered by name, while the walk below needs the entries in the order they lie
        // in the file.
        std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
            return a.second->localOffset < b.second->localOffset;
        });
        // A large part may be stored as pieces ("part/[0].piece" ... "part/[9].last.piece")
        // that a reader joins; the limit is on the part.
        std::map<std::string, std::uint64_t> partSizes;
        // Where the previous entry ended, and so the earliest place the next may start.
        std::uint64_t expected = 0;
        std::uint64_t total = 0;
        for (const auto& [name, e] : order) {
            // Overlapping entries end here. Two directory records that point at the same local
            // header, for example, would have the second start before `expected`.
            if (e->localOffset < expected)
                return outcome(PackageCheck::Damaged);
            // Bytes between entries are tolerated unless they begin with a local header signature,
            // which would be an entry the directory does not list.
            if (e->localOffset > expected) {
                const std::string gap = readAt(m_fd, expected, 4);
                if (gap.size() == 4 && le32(gap, 0) == 0x04034b50)
                    return outcome(PackageCheck::Damaged);
            }
            const std::string local = readAt(m_fd, e->localOffset, 30);
            if (local.size() < 30 || le32(local, 0) != 0x04034b50)
                return outcome(PackageCheck::Damaged);
            const std::uint64_t dataAt = e->localOffset + 30 + le16(local, 26) + le16(local, 28);
            // Offsets and sizes come from 32-bit fields and are added in 64 bits, so the sum
            // cannot wrap past this check.
            if (dataAt + e->compressedSize > m_fileSize)
                return outcome(PackageCheck::Damaged);
            std::uint64_t size = 0;
            std::string head;
            const PackageCheck unpacked = inflateEntry(*e, dataAt, limits, cancelled, size, head);
            if (unpacked != PackageCheck::Fine)
                return outcome(unpacked);
            // The count from the data must equal the directory's figure, since other readers may
            // rely on the stated one.
            if (size != e->size)
                return outcome(PackageCheck::Damaged);
            total += size;
            if (total > limits.bytesPerPackage)
                return outcome(PackageCheck::PackageTooLarge);
            // Pieces of one part add up under one key: with a limit of 100, pieces of 60 and 50
            // pass singly but bring the part to 110, which is EntryTooLarge.
            std::uint64_t& part = partSizes[partName(*name)];
            part += size;
            if (part > limits.bytesPerEntry)
                return outcome(PackageCheck::EntryTooLarge);
            // Images are drawn from whole decoded pixels, whatever their file's size.
            const QSize declared = imageSize(head);
            // Multiplied in 64 bits, as 65536 by 65536 already overflows an int. An entry that is
            // not a recognised image gives an invalid size and skips the test.
            if (declared.isValid() &&
                std::int64_t(declared.width()) * declared.height() > limits.pixelsPerPage) {
                report.imageWidth = declared.width();
                report.imageHeight = declared.height();
                return outcome(PackageCheck::ImageTooLarge);
            }
            expected = dataAt + e->compressedSize;
            // Bit 3 of the flags. The descriptor is a CRC and two sizes, 12 bytes, or 16 with the
            // signature in front; `expected` has to pass it or the gap test would look in the
            // wrong place.
            if (e->flags & 0x8) {
                // A data descriptor follows, with or without its signature.
                const std::string d = readAt(m_fd, expected, 4);
                expected += d.size() == 4 && le32(d, 0) == 0x08074b50 ? 16 : 12;
            }
        }
        // The last entry has to end before the directory begins, and the gap there gets the same
        // test as those between entries.
        if (m_directoryOffset < expected)
            return outcome(PackageCheck::Damaged);
        if (m_directoryOffset > expected) {
            const std::string gap = readAt(m_fd, expected, 4);
            if (gap.size() == 4 && le32(gap, 0) == 0x04034b50)
                return outcome(PackageCheck::Damaged);
        }
        return report;
    }

private:
    // An entry as the central directory states it. The sizes are claims until inflateAll has
    // compared them with the data.
    struct Entry
    {
        std::uint32_t flags = 0;
        std::uint32_t method = 0;
        std::uint64_t compressedSize = 0;
        std::uint64_t size = 0;
        std::uint64_t localOffset = 0;
    };

    // Counts one entry's unpacked bytes into `size` and keeps its first kHeadBytes in `head` for
    // imageSize. Both must come in empty, as they are added to.
    detail::PackageCheck inflateEntry(const Entry& e, std::uint64_t dataAt,
                                      const MediaLimits& limits, const CancelCheck& cancelled,
                                      std::uint64_t& size, std::string& head) const
    {
        using detail::PackageCheck;
        // Only the two methods an XPS package may use; others could not be counted here.
        if (e.method == 0) {
            // Stored data is its own unpacked form, so its length is known without reading it;
            // only the head is fetched. The caller still compares this with the stated size.
            size = e.compressedSize;
            head = readAt(m_fd, dataAt, std::size_t(std::min<std::uint64_t>(size, kHeadBytes)));
            return size > limits.bytesPerEntry ? PackageCheck::EntryTooLarge : PackageCheck::Fine;
        }
        if (e.method != 8)
            return PackageCheck::Damaged;
        z_stream z{};
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
            return PackageCheck::Damaged;
        // Reused for every round, so memory stays the same however much the entry unpacks to.
        std::vector<char> out(256 * 1024);
        std::uint64_t read = 0;
        std::string in;
        int rc = Z_OK;
        PackageCheck outcome = PackageCheck::Fine;
        while (rc != Z_STREAM_END) {
            // Asked once a round, that is at most 256 KiB of output apart. Leaving by break rather
            // than return lets inflateEnd below free zlib's state.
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
                in = readAt(m_fd, dataAt + read, std::size_t(std::min<std::uint64_t>(left, 65536)));
                if (in.empty()) {
                    outcome = PackageCheck::Damaged;
                    break;
                }
                read += in.size();
                z.next_in = reinterpret_cast<Bytef*>(in.data());
                z.avail_in = uInt(in.size());
            }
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
            // Tested after each round, so unpacking stops no more than one buffer past the limit.
            if (size > limits.bytesPerEntry) {
                outcome = PackageCheck::EntryTooLarge;
                break;
            }
        }
        inflateEnd(&z);
        return outcome;
    }

    // The part an entry belongs to: "pages/1.fpage/[0].piece" gives "pages/1.fpage". Other names,
    // and a piece with no folder before it, come back unchanged.
    static std::string partName(const std::string& entry)
    {
        const std::size_t slash = entry.rfind('/');
        if (slash == std::string::npos || entry.compare(slash + 1, 1, "[") != 0)
            return entry;
        const std::size_t close = entry.find(']', slash);
        if (close == std::string::npos)
            return entry;
        const std::string suffix = entry.substr(close + 1);
        return suffix == ".piece" || suffix == ".last.piece" ? entry.substr(0, slash) : entry;
    }

    // Enough of an entry to hold an image's header: the size of a PNG and, in nearly every
    // file, of a JPEG come within it.
    static constexpr std::size_t kHeadBytes = 256 * 1024;

    // The size an image header declares, without decoding pixels. Only data with a PNG, JPEG or
    // TIFF signature reaches Qt; anything else gives an invalid size.
    static QSize imageSize(const std::string& head)
    {
        if (!startsWith(head, "\x89PNG") && !startsWith(head, "\xFF\xD8\xFF") &&
            !startsWith(head, "II*") && head.compare(0, 4, std::string("MM\0*", 4)) != 0)
            return {};
        // Wraps head's bytes without copying them, so head has to outlive the buffer and the
        // reader, as it does here.
        QByteArray bytes = QByteArray::fromRawData(head.data(), qsizetype(head.size()));
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        return reader.size();
    }

    // Finds the end record, then reads the directory it points to into m_entries. False for a
    // record that is missing, out of bounds or malformed; entries read before the failure may
    // remain, so callers check ok() first.
    bool readDirectory()
    {
        struct stat st
        {
        };
        if (::fstat(m_fd, &st) != 0 || st.st_size < 22)
            return false;
        // The end record sits in the last 22 bytes plus a comment of up to 64 KiB.
        const std::uint64_t fileSize = std::uint64_t(st.st_size);
        m_fileSize = fileSize;
        const std::uint64_t tailSize = std::min<std::uint64_t>(fileSize, 22 + 0xffff);
        const std::string tail = readAt(m_fd, fileSize - tailSize, tailSize);
        if (tail.size() != tailSize)
            return false;
        std::size_t end = std::string::npos;
        // Searches backwards so that the record nearest the end wins. The first index tried is
        // size - 22, the last place a whole record fits; a 22-byte file tries only 0.
        for (std::size_t i = tail.size() - 22 + 1; i-- > 0;) {
            if (le32(tail, i) == 0x06054b50) {
                end = i;
                break;
            }
        }
        if (end == std::string::npos)
            return false;
        const std::uint32_t count = le16(tail, end + 10);
        const std::uint64_t dirSize = le32(tail, end + 12);
        const std::uint64_t dirOffset = le32(tail, end + 16);
        // Keeps the directory inside the file and bounds the allocation for it at 64 MiB.
        if (dirOffset + dirSize > fileSize || dirSize > 64u * 1024 * 1024)
            return false;
        m_directoryOffset = dirOffset;
        const std::string dir = readAt(m_fd, dirOffset, dirSize);
        if (dir.size() != dirSize)
            return false;
        std::size_t at = 0;
        for (std::uint32_t i = 0; i < count; ++i) {
            if (at + 46 > dir.size() || le32(dir, at) != 0x02014b50)
                return false;
            Entry e;
            e.flags = le16(dir, at + 8);
            e.method = le16(dir, at + 10);
            e.compressedSize = le32(dir, at + 20);
            e.size = le32(dir, at + 24);
            const std::size_t nameLen = le16(dir, at + 28);
            // Name, extra field and comment follow the 46 fixed bytes; their lengths together lead
            // to the next record.
            const std::size_t skip = nameLen + le16(dir, at + 30) + le16(dir, at + 32);
            e.localOffset = le32(dir, at + 42);
            if (at + 46 + skip > dir.size())
                return false;
            // emplace keeps the first of two names that are equal once lowered. The dropped one is
            // not walked by inflateAll, and its local header counts as an unlisted entry if it
            // starts right where a walked one ends.
            m_entries.emplace(lower(dir.substr(at + 46, nameLen)), e);
            at += 46 + skip;
        }
        return true;
    }

    int m_fd;
    std::uint64_t m_fileSize = 0;
    std::uint64_t m_directoryOffset = 0;
    bool m_ok = false;
    std::map<std::string, Entry> m_entries;
};

} // namespace

detail::PackageReport detail::checkPackage(int fd, const MediaLimits& limits,
                                           const CancelCheck& cancelled)
{
    const ZipDirectory zip(fd);
    if (!zip.ok())
        return {PackageCheck::Damaged};
    return zip.inflateAll(limits, cancelled);
}

// The directory is parsed once, and copies of the returned function share it. A package that
// cannot be parsed still yields a function, one that finds nothing.
detail::PartReader detail::packageReader(int fd, std::size_t limit)
{
    auto zip = std::make_shared<const ZipDirectory>(fd);
    return [zip, limit](const std::string& name) -> std::optional<std::string> {
        if (!zip->ok())
            return std::nullopt;
        return zip->read(name, limit);
    };
}

namespace {

// An XPS or OpenXPS package names its fixed document sequence in the package relationships
// (the "fixedrepresentation" type); older writers rely on the conventional part name alone.
bool isXpsPackage(int fd)
{
    // Looks for the conventional part name first, as that needs no unpacking, and only then parses
    // the relationships.
    const ZipDirectory zip(fd);
    if (!zip.ok())
        return false;
    if (zip.has("FixedDocumentSequence.fdseq"))
        return true;
    const auto rels = zip.read("_rels/.rels", 1024 * 1024);
    if (!rels)
        return false;
    QXmlStreamReader xml(QByteArray::fromStdString(*rels));
    // A syntax error also makes atEnd() true, so damaged XML ends the loop and the answer is
    // false.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement ||
            xml.name() != QLatin1String("Relationship"))
            continue;
        const auto attrs = xml.attributes();
        // Only the end of the type is compared, because XPS and OpenXPS put different namespaces
        // before it.
        if (!attrs.value(QLatin1String("Type")).endsWith(QLatin1String("/fixedrepresentation")))
            continue;
        QString target = attrs.value(QLatin1String("Target")).toString();
        // Targets may be absolute, as in "/Documents/a.fdseq", while ZIP entry names have no
        // leading slash.
        while (target.startsWith(QLatin1Char('/')))
            target.remove(0, 1);
        if (zip.has(target.toStdString()))
            return true;
    }
    return false;
}

// Only the first line counts: the text after its first space must begin with "EPSF-". A head
// without a line break is taken whole.
bool isEpsFirstLine(const std::string& head)
{
    // "%!PS-Adobe-3.0 EPSF-3.0": the version digits vary, the EPSF token is what counts.
    const std::size_t eol = head.find_first_of("\r\n");
    const std::string line = head.substr(0, eol);
    if (!startsWith(line, "%!PS-Adobe-"))
        return false;
    const std::size_t space = line.find(' ');
    return space != std::string::npos && line.compare(space + 1, 5, "EPSF-") == 0;
}

bool isImage(int fd)
{
    QFile file;
    // The handle stays with the caller's Fd, which closes it; QFile closing it too would be a
    // double close.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        return false;
    QImageReader reader(&file);
    return reader.canRead();
}

} // namespace

namespace {

// The second signature is the end record, with which an archive that has no entries begins.
bool isZip(const std::string& head)
{
    return startsWith(head, "PK\x03\x04") || startsWith(head, "PK\x05\x06");
}

// The order of the tests matters, since "%PDF-" is searched for anywhere in the head and could
// turn up in files the earlier signatures settle.
SourceKind documentKind(int fd, const std::string& head)
{
    if (head.size() >= 4 && startsWith(head, "\xC5\xD0\xD3\xC6"))
        return SourceKind::Eps;
    if (startsWith(head, "%!"))
        return isEpsFirstLine(head) ? SourceKind::Eps : SourceKind::PostScript;
    // A ZIP is told by its own magic first: a stored entry may well hold "%PDF-" early on.
    if (isZip(head))
        return isXpsPackage(fd) ? SourceKind::Xps : SourceKind::Unknown;
    // Readers accept a PDF header after some leading bytes, within the first kilobyte.
    if (head.find("%PDF-") != std::string::npos)
        return SourceKind::Pdf;
    return SourceKind::Unknown;
}

} // namespace

// Leaves images out: they come back as Unknown, without Qt's readers being tried.
SourceKind DetectDocumentKind(const std::string& path)
{
    const Fd fd(detail::openRegularFile(path));
    if (fd.get() < 0)
        return SourceKind::Unknown;
    return documentKind(fd.get(), readAt(fd.get(), 0, 1024));
}

SourceKind DetectSourceKind(const std::string& path)
{
    const Fd fd(detail::openRegularFile(path));
    if (fd.get() < 0)
        return SourceKind::Unknown;
    const std::string head = readAt(fd.get(), 0, 1024);
    const SourceKind kind = documentKind(fd.get(), head);
    // Image readers are tried last, and not on a ZIP: one that is no XPS package stays Unknown
    // even if an installed Qt plugin could read it.
    if (kind == SourceKind::Unknown && !isZip(head) && !head.empty() && isImage(fd.get()))
        return SourceKind::Image;
    return kind;
}

} // namespace convert
