/*
 * Finds a ZIP's central directory from the end of the file, indexes its entries by lower-cased
 * name, and unpacks single entries from that index. The constructor does all the indexing, so ok()
 * has to be asked before the entries are relied on: a bad record stops the reading but leaves the
 * earlier ones in the map. Reads go through the caller's descriptor, which must still be open when
 * read() is called.
 */
#include "files/Zip.h"

#include "files/Files.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace files {

namespace {

std::string lower(std::string s)
{
    // Only A to Z change, whatever the locale, so the bytes of non-ASCII names stay as they are.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return s;
}

} // namespace

ZipDirectory::ZipDirectory(int fd) : m_fd(fd)
{
    m_ok = readDirectory();
}

bool ZipDirectory::has(const std::string& name) const
{
    return m_entries.count(lower(name)) != 0;
}

std::optional<std::string> ZipDirectory::read(const std::string& name, std::size_t limit) const
{
    const auto it = m_entries.find(lower(name));
    // Both sizes are only claims, so they are held to the limit before any buffer is sized by
    // them.
    if (it == m_entries.end() || it->second.size > limit || it->second.compressedSize > limit)
        return std::nullopt;
    const Entry& e = it->second;
    const std::string local = ReadAt(m_fd, e.localOffset, 30);
    if (local.size() < 30 || le32(local, 0) != 0x04034b50)
        return std::nullopt;
    // The name and extra field lengths come from the local header, as its extra field may differ
    // from the directory's.
    const std::uint64_t dataAt = e.localOffset + 30 + le16(local, 26) + le16(local, 28);
    const std::string packed = ReadAt(m_fd, dataAt, e.compressedSize);
    if (packed.size() != e.compressedSize)
        return std::nullopt;
    if (e.method == 0)
        return packed;
    if (e.method != 8)
        return std::nullopt;
    std::string out(e.size, '\0');
    z_stream z{};
    // Negative window bits mean raw deflate: ZIP entries carry no zlib header or checksum.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        return std::nullopt;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    z.avail_in = uInt(packed.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    const int rc = inflate(&z, Z_FINISH);
    inflateEnd(&z);
    // Content longer than the claimed size fills the buffer before the stream ends and fails here;
    // shorter content is trimmed below.
    if (rc != Z_STREAM_END)
        return std::nullopt;
    out.resize(z.total_out);
    return out;
}

bool ZipDirectory::readDirectory()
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
    const std::string tail = ReadAt(m_fd, fileSize - tailSize, tailSize);
    if (tail.size() != tailSize)
        return false;
    std::size_t end = std::string::npos;
    // Searches backwards, so the last signature wins. A 22-byte tail starts `i` at 1 and tests
    // offset 0 alone.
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
    if (dirOffset + dirSize > fileSize || dirSize > 64u * 1024 * 1024)
        return false;
    m_directoryOffset = dirOffset;
    const std::string dir = ReadAt(m_fd, dirOffset, dirSize);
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
        const std::size_t skip = nameLen + le16(dir, at + 30) + le16(dir, at + 32);
        e.localOffset = le32(dir, at + 42);
        if (at + 46 + skip > dir.size())
            return false;
        // Of names that differ only in case, the first entry is kept.
        m_entries.emplace(lower(dir.substr(at + 46, nameLen)), e);
        at += 46 + skip;
    }
    return true;
}

} // namespace files
