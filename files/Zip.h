// The directory of a ZIP archive, as far as telling an XPS package from any other ZIP and
// checking its entries need it: the names of its entries, where each lies, and one small entry's
// content on request.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace files {

inline std::uint32_t le16(const std::string& s, std::size_t at)
{
    return std::uint8_t(s[at]) | std::uint32_t(std::uint8_t(s[at + 1])) << 8;
}

inline std::uint32_t le32(const std::string& s, std::size_t at)
{
    return le16(s, at) | le16(s, at + 2) << 16;
}

class ZipDirectory
{
public:
    struct Entry
    {
        std::uint32_t flags = 0;
        std::uint32_t method = 0;
        std::uint64_t compressedSize = 0;
        std::uint64_t size = 0;
        std::uint64_t localOffset = 0;
    };

    // Reads the directory of the archive open on fd; the caller keeps fd open and owns it.
    explicit ZipDirectory(int fd);
    bool ok() const { return m_ok; }

    // Entry names are compared without regard to ASCII case, as XPS part names are.
    bool has(const std::string& name) const;
    // An entry's content when it is stored or deflated and at most `limit` bytes either way.
    std::optional<std::string> read(const std::string& name, std::size_t limit) const;

    // Keyed by the lower-cased name. The sizes are what the directory claims, nothing more.
    const std::map<std::string, Entry>& entries() const { return m_entries; }
    int fd() const { return m_fd; }
    std::uint64_t fileSize() const { return m_fileSize; }
    std::uint64_t directoryOffset() const { return m_directoryOffset; }

private:
    bool readDirectory();

    int m_fd;
    std::uint64_t m_fileSize = 0;
    std::uint64_t m_directoryOffset = 0;
    bool m_ok = false;
    std::map<std::string, Entry> m_entries;
};

} // namespace files
