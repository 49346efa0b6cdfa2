/*
 * Examines JPEG, BMP, GIF and PNG files held whole in memory, to learn their size, resolution or
 * orientation, whether they are cut short, and whether a JPEG's or PNG's compressed data can go
 * into a PDF as stored. The readers check lengths before they read a field, as the small
 * byte-order helpers check nothing themselves. readJpeg fills a JpegInfo that scansTooShort and
 * embeddable then judge, while storedPng hands back the compressed rows only after inflating them
 * once as a test. Resolutions come out in dots per inch.
 */
#include "convert/media/ImageFormats.h"

#include "files/Files.h"
#include "files/UniqueFd.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace convert::detail {

namespace {

std::uint32_t be16(const Bytes& s, std::size_t at)
{
    // The cast to an unsigned byte comes first: char may be signed, and a byte such as 0xFF would
    // otherwise spread its sign over the upper bits. The caller makes sure that both bytes exist.
    return std::uint32_t(std::uint8_t(s[at])) << 8 | std::uint8_t(s[at + 1]);
}

std::uint32_t be32(const Bytes& s, std::size_t at)
{
    return be16(s, at) << 16 | be16(s, at + 2);
}

} // namespace

std::optional<Bytes> readWholeFile(const std::string& path, int& error)
{
    const files::UniqueFd fd(files::OpenRegularFile(path));
    if (!fd) {
        error = errno ? errno : ENOENT;
        return std::nullopt;
    }
    Bytes data;
    struct stat st
    {
    };
    // The size only spares regrowth; the loop reads until the end of the file, so one that reports
    // 0 is still read whole.
    if (::fstat(fd.get(), &st) == 0 && st.st_size > 0)
        data.reserve(std::size_t(st.st_size));
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = errno;
            return std::nullopt;
        }
        if (n == 0)
            break;
        data.append(chunk, std::size_t(n));
    }
    return data;
}

// ---- JPEG: what the PDF needs to know about the stream it embeds as it is ----------------------

namespace {

// Resolution and orientation in an Exif block (a TIFF header and its first directory).
void readExif(const Bytes& tiff, JpegInfo& info)
{
    if (tiff.size() < 8)
        return;
    const bool little = tiff.compare(0, 2, "II") == 0;
    if (!little && tiff.compare(0, 2, "MM") != 0)
        return;
    // Offsets come from the file, so a read past the block gives 0 instead of failing; a zero
    // denominator then gives a resolution of 0, which is refused below.
    const auto u16 = [&](std::size_t at) -> std::uint32_t {
        if (at + 2 > tiff.size())
            return 0;
        return little ? std::uint8_t(tiff[at]) | std::uint32_t(std::uint8_t(tiff[at + 1])) << 8
                      : be16(tiff, at);
    };
    const auto u32 = [&](std::size_t at) -> std::uint32_t {
        if (at + 4 > tiff.size())
            return 0;
        return little ? u16(at) | u16(at + 2) << 16 : be32(tiff, at);
    };
    const auto rational = [&](std::size_t offset) -> double {
        const std::uint32_t den = u32(offset + 4);
        return den ? double(u32(offset)) / den : 0.0;
    };
    const std::size_t ifd = u32(4);
    const std::uint32_t count = u16(ifd);
    double x = 0, y = 0;
    std::uint32_t unit = 2; // inches, the Exif default
    for (std::uint32_t i = 0; i < count; ++i) {
        // Entries of 12 bytes follow a 2-byte count: tag, type, number of values, and a 4-byte
        // value or offset at 8. With the directory at 8, entry 1 starts at 8 + 2 + 12 = 22.
        const std::size_t entry = ifd + 2 + 12 * std::size_t(i);
        if (entry + 12 > tiff.size())
            break;
        switch (u16(entry)) {
        case 0x011A:
            x = rational(u32(entry + 8));
            break;
        case 0x011B:
            y = rational(u32(entry + 8));
            break;
        case 0x0128:
            unit = u16(entry + 8);
            break;
        case 0x0112:
            if (const std::uint32_t o = u16(entry + 8); o >= 1 && o <= 8)
                info.orientation = int(o);
            break;
        default:
            break;
        }
    }
    // The orientation is already stored by now, so it survives a missing resolution. Unit 2 is
    // inches and 3 centimetres: 118 dots per centimetre become 299.72 per inch.
    if (x <= 0 || y <= 0 || (unit != 2 && unit != 3))
        return;
    const double scale = unit == 3 ? 2.54 : 1.0;
    info.dpiX = x * scale;
    info.dpiY = y * scale;
}

} // namespace

namespace {

// What the segments say besides the frame, settled once all are read: JFIF's density wins over
// Exif's, and an ICC profile counts only when all of its chunks came.
struct JpegExtras
{
    bool jfifDensity = false;
    double exifX = 0;
    double exifY = 0;
    std::vector<Bytes> iccChunks;
};

bool isFrameMarker(int marker)
{
    // The three codes left out lie in the same range but are Huffman tables, a reserved code and
    // arithmetic coding conditions.
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// A marker segment other than a scan's header: the frame, JFIF's or Exif's resolution, a chunk
// of the ICC profile, or Adobe's marker.
void readSegment(int marker, const Bytes& seg, JpegInfo& info, JpegExtras& extras)
{
    if (isFrameMarker(marker) && seg.size() >= 6) {
        info.sof = marker;
        info.precision = std::uint8_t(seg[0]);
        info.height = int(be16(seg, 1));
        info.width = int(be16(seg, 3));
        info.components = std::uint8_t(seg[5]);
    } else if (marker == 0xE0 && seg.size() >= 12 && seg.compare(0, 5, Bytes("JFIF\0", 5)) == 0) {
        const int units = std::uint8_t(seg[7]);
        const double x = be16(seg, 8), y = be16(seg, 10);
        // Unit 0 gives only the shape of a pixel, not a resolution, so it leaves Exif's to be
        // used.
        if ((units == 1 || units == 2) && x > 0 && y > 0) {
            extras.jfifDensity = true;
            info.dpiX = units == 2 ? x * 2.54 : x;
            info.dpiY = units == 2 ? y * 2.54 : y;
        }
    } else if (marker == 0xE1 && seg.size() > 6 && seg.compare(0, 6, Bytes("Exif\0\0", 6)) == 0) {
        // Read into a JpegInfo of its own, since JFIF's density may already be in `info` and must
        // not be overwritten.
        JpegInfo exif;
        readExif(seg.substr(6), exif);
        extras.exifX = exif.dpiX;
        extras.exifY = exif.dpiY;
        info.orientation = exif.orientation;
    } else if (marker == 0xE2 && seg.size() > 14 &&
               seg.compare(0, 12, Bytes("ICC_PROFILE\0", 12)) == 0) {
        const int index = std::uint8_t(seg[12]);
        const int count = std::uint8_t(seg[13]);
        if (index >= 1 && index <= count) {
            // Chunks are numbered from 1 and may come in any order; a slot still empty at the end
            // marks one that never came.
            extras.iccChunks.resize(std::size_t(count));
            extras.iccChunks[std::size_t(index - 1)] = seg.substr(14);
        }
    } else if (marker == 0xEE && seg.size() >= 5 && seg.compare(0, 5, "Adobe") == 0) {
        info.adobe = true;
    }
}

// Where the entropy-coded data that starts at `pos` ends: at the first marker that is neither a
// stuffed zero nor a restart marker. npos when the file ends first.
std::size_t scanEnd(const Bytes& d, std::size_t pos)
{
    for (;;) {
        const std::size_t ff = d.find('\xFF', pos);
        if (ff == Bytes::npos || ff + 1 >= d.size())
            return Bytes::npos;
        const int next = std::uint8_t(d[ff + 1]);
        // A stuffed zero or a restart marker is skipped as a pair. 0xFF followed by 0xFF ends the
        // data here, and readJpeg then skips the fill bytes.
        if (next != 0x00 && (next < 0xD0 || next > 0xD7))
            return ff;
        pos = ff + 2;
    }
}

void settle(JpegInfo& info, const JpegExtras& extras)
{
    for (const Bytes& chunk : extras.iccChunks) {
        // One missing chunk drops the whole profile, as the pieces left would not form a valid
        // one.
        if (chunk.empty()) {
            info.iccProfile.clear();
            break;
        }
        info.iccProfile += chunk;
    }
    if (!extras.jfifDensity && extras.exifX > 0) {
        info.dpiX = extras.exifX;
        info.dpiY = extras.exifY;
    }
}

} // namespace

// Steps from marker to marker, past the two bytes of the start marker. Broken structure returns at
// once with what was read so far, before settle, so the Exif resolution and the ICC profile are
// then left out. `complete` is set only at the end marker, and is true only after a frame and a
// scan.
JpegInfo readJpeg(const Bytes& d)
{
    JpegInfo info;
    JpegExtras extras;
    bool scanned = false;
    std::size_t pos = 2;
    const std::size_t n = d.size();
    while (pos < n) {
        if (std::uint8_t(d[pos]) != 0xFF)
            return info;
        while (pos < n && std::uint8_t(d[pos]) == 0xFF)
            ++pos;
        if (pos >= n)
            return info;
        const int marker = std::uint8_t(d[pos++]);
        if (marker == 0xD9) {
            info.complete = scanned && info.sof >= 0;
            break;
        }
        // These markers stand alone, with no length after them.
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue;
        if (pos + 2 > n)
            return info;
        const std::size_t length = be16(d, pos);
        if (length < 2 || pos + length > n)
            return info;
        const Bytes seg = d.substr(pos + 2, length - 2);
        pos += length;
        if (marker != 0xDA) {
            readSegment(marker, seg, info, extras);
            continue;
        }
        // `pos` is now past the scan's header, at its coded data. A scan before any frame ends the
        // reading.
        const std::size_t end = info.sof < 0 ? Bytes::npos : scanEnd(d, pos);
        if (end == Bytes::npos)
            return info;
        scanned = true;
        info.scanBytes += end - pos;
        pos = end;
    }
    settle(info, extras);
    return info;
}

bool scansTooShort(const JpegInfo& j)
{
    const bool huffman = j.sof >= 0xC0 && j.sof <= 0xC7 && j.sof != 0xC4;
    if (!huffman || j.width <= 0 || j.height <= 0)
        return false;
    // A Huffman code takes at least one bit, so fewer bits than 8 by 8 blocks means missing data;
    // arithmetic coding can take less and is not judged. 800 by 600 pixels make 100 * 75 = 7500
    // blocks: 937 bytes (7496 bits) are too short, 938 are not.
    const std::uint64_t blocks =
        ((std::uint64_t(j.width) + 7) / 8) * ((std::uint64_t(j.height) + 7) / 8);
    return j.scanBytes * 8 < blocks;
}

bool embeddable(const JpegInfo& j)
{
    return (j.sof == 0xC0 || j.sof == 0xC1 || j.sof == 0xC2) && j.precision == 8 && j.width > 0 &&
           j.height > 0 && (j.components == 1 || j.components == 3 || j.components == 4);
}

// ---- BMP: Qt's reader leaves the rows a short file lacks blank and reports success ------------

namespace {

std::uint32_t le16(const Bytes& s, std::size_t at)
{
    return std::uint8_t(s[at]) | std::uint32_t(std::uint8_t(s[at + 1])) << 8;
}

std::uint32_t le32(const Bytes& s, std::size_t at)
{
    return le16(s, at) | le16(s, at + 2) << 16;
}

} // namespace

bool bmpIncomplete(const Bytes& d)
{
    if (d.size() < 30 || d.compare(0, 2, "BM") != 0)
        return false;
    const std::uint64_t offset = le32(d, 10);
    const std::uint32_t header = le32(d, 14);
    std::int64_t width = 0, height = 0;
    std::uint32_t bits = 0, compression = 0;
    // The 12-byte header is the old one with 16-bit sizes and no compression field, so
    // `compression` stays 0.
    if (header == 12) {
        width = le16(d, 18);
        height = std::int16_t(le16(d, 20));
        bits = le16(d, 24);
    } else if (header >= 40 && d.size() >= 14 + 20) {
        width = std::int32_t(le32(d, 18));
        height = std::int32_t(le32(d, 22));
        bits = le16(d, 28);
        compression = le32(d, 30);
    } else {
        return true;
    }
    if (offset > d.size())
        return true;
    // A negative height means rows stored from the top down; 64 bits hold even the negated -2^31.
    height = height < 0 ? -height : height;
    // Sizes the reader refuses by itself are left to it.
    if (width <= 0 || height <= 0 || bits == 0 || bits > 64)
        return false;
    if (compression == 0 || compression == 3 || compression == 6) {
        // Rows are padded to 4 bytes: 10 pixels of 24 bits are 240 bits, so 32 bytes. With 10 such
        // rows and 319 bytes left, 319 / 10 = 31 is less than 32 and the file is short; with 320
        // it is not.
        const std::uint64_t rowBytes = ((std::uint64_t(width) * bits + 31) / 32) * 4;
        // rowBytes * height > what follows the offset, without the product overflowing.
        return rowBytes > (d.size() - offset) / std::uint64_t(height);
    }
    if (compression == 1 || compression == 2) {
        // Pairs of a count and a value; a zero count escapes: end of line, end of bitmap, a
        // jump, or a run of literal pixels padded to a 16-bit boundary.
        std::size_t pos = std::size_t(offset);
        while (pos + 2 <= d.size()) {
            const std::uint32_t count = std::uint8_t(d[pos]);
            const std::uint32_t value = std::uint8_t(d[pos + 1]);
            pos += 2;
            if (count != 0 || value == 0)
                continue;
            if (value == 1)
                return false;
            if (value == 2) {
                pos += 2;
                continue;
            }
            // Depth 8 takes one byte a pixel and depth 4 half of one: 5 literal pixels are 5 bytes
            // padded to 6, or 3 padded to 4.
            const std::size_t bytes = compression == 1 ? value : (value + 1) / 2;
            pos += bytes + (bytes & 1);
        }
        // The data ran out before an end of bitmap, perhaps within a literal run that took `pos`
        // past the end.
        return true;
    }
    return false;
}

// ---- GIF ---------------------------------------------------------------------------------------

QSize gifScreen(const Bytes& d)
{
    if (d.size() < 10 || (d.compare(0, 6, "GIF87a") != 0 && d.compare(0, 6, "GIF89a") != 0))
        return {};
    // The size of the logical screen, which follows the signature; a single frame may be smaller.
    return {int(le16(d, 6)), int(le16(d, 8))};
}

// ---- PNG ---------------------------------------------------------------------------------------

namespace {

// Inflates the rows, keeping nothing, to be sure they are exactly what the header promises:
// every row there with a filter PDF knows, nothing missing or left over.
bool rowsComplete(const Bytes& rows, std::uint64_t rowBytes, std::uint64_t height)
{
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return false;
    const std::uint64_t stride = rowBytes + 1;
    const std::uint64_t expected = stride * height;
    std::uint64_t produced = 0;
    std::size_t fed = 0;
    unsigned char chunk[65536];
    int rc = Z_OK;
    bool ok = true;
    while (ok && rc != Z_STREAM_END) {
        if (z.avail_in == 0 && fed < rows.size()) {
            // zlib counts its input in a 32-bit uInt, so larger data goes in by pieces of at most
            // 1 GiB.
            const std::size_t n = std::min<std::size_t>(rows.size() - fed, 1u << 30);
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(rows.data() + fed));
            z.avail_in = uInt(n);
            fed += n;
        }
        z.next_out = chunk;
        z.avail_out = sizeof chunk;
        rc = inflate(&z, Z_NO_FLUSH);
        // Input that runs out early also ends here, as inflate answers Z_BUF_ERROR when it can
        // make no progress.
        if (rc != Z_OK && rc != Z_STREAM_END) {
            ok = false;
            break;
        }
        const std::size_t got = sizeof chunk - z.avail_out;
        // Stopping here keeps a small stream that inflates to far more than promised from being
        // run to its end.
        if (produced + got > expected) {
            ok = false;
            break;
        }
        // The filter byte that starts each row.
        for (std::uint64_t at = (stride - produced % stride) % stride; at < got; at += stride) {
            // `at` goes on from the chunks before: with a stride of 101 and 65536 bytes produced,
            // 88 bytes of a row are done and the next filter byte is at 13. The outer modulo turns
            // a full stride into 0 when a chunk starts with a row.
            if (chunk[at] > 4) {
                ok = false;
                break;
            }
        }
        produced += got;
        if (rc == Z_OK && got == 0 && z.avail_in == 0 && fed == rows.size())
            ok = false; // the stream stops before its end
    }
    ok = ok && rc == Z_STREAM_END && z.avail_in == 0 && fed == rows.size() && produced == expected;
    // Failures in the loop leave it rather than return, so zlib's state is freed here on each of
    // them.
    inflateEnd(&z);
    return ok;
}

// The channels of a PNG's samples, or 0 for a colour type and depth PDF cannot take as they are.
int storedChannels(const StoredPng& png)
{
    const int depth = png.depth;
    switch (png.colourType) {
    case 0:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16 ? 1 : 0;
    case 2:
        return depth == 8 || depth == 16 ? 3 : 0;
    case 3:
        // A palette is whole RGB triples, no more than the depth can index: 16 of them, 48 bytes,
        // at depth 4.
        if ((depth != 1 && depth != 2 && depth != 4 && depth != 8) || png.palette.empty() ||
            png.palette.size() % 3 != 0 || png.palette.size() / 3 > (std::size_t(1) << depth))
            return 0;
        return 1;
    default:
        return 0;
    }
}

} // namespace

std::optional<StoredPng> storedPng(const Bytes& d)
{
    if (d.size() < 8 || d.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0)
        return std::nullopt;
    StoredPng png;
    bool header = false;
    bool ended = false;
    bool dataDone = false;
    int interlace = 0;
    std::size_t pos = 8;
    while (pos + 12 <= d.size()) {
        const std::size_t length = be32(d, pos);
        if (length > d.size() - pos - 12)
            return std::nullopt;
        const Bytes type = d.substr(pos + 4, 4);
        const uLong crc =
            crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(d.data() + pos + 4),
                  uInt(length + 4));
        if (crc != be32(d, pos + 8 + length))
            return std::nullopt;
        const std::size_t data = pos + 8;
        if (!header && type != "IHDR")
            return std::nullopt;
        if (type == "IHDR") {
            if (header || length != 13)
                return std::nullopt;
            header = true;
            png.width = be32(d, data);
            png.height = be32(d, data + 4);
            png.depth = std::uint8_t(d[data + 8]);
            png.colourType = std::uint8_t(d[data + 9]);
            // Compression and filter method: PNG has only one of each.
            if (d[data + 10] != 0 || d[data + 11] != 0)
                return std::nullopt;
            interlace = std::uint8_t(d[data + 12]);
        } else if (type == "PLTE") {
            png.palette = d.substr(data, length);
        } else if (type == "IDAT") {
            if (dataDone)
                return std::nullopt;
            // The IDAT chunks are one zlib stream cut at arbitrary places, so they are joined
            // before inflating.
            png.rows.append(d, data, length);
        } else if (type == "IEND") {
            ended = true;
            break;
        } else if (type == "tRNS" || type == "acTL" || (type[0] >= 'A' && type[0] <= 'Z')) {
            // Transparency, an animation, or a critical chunk of unknown meaning.
            return std::nullopt;
        }
        // IDAT chunks must follow each other directly; the first other chunk after them closes the
        // data, and a later IDAT is refused.
        if (type != "IDAT" && !png.rows.empty())
            dataDone = true;
        pos += 12 + length;
    }
    // Interlaced rows come in seven passes, an order PDF's filter does not know.
    if (!ended || png.rows.empty() || interlace != 0 || png.width == 0 || png.height == 0 ||
        png.width > 0x7fffffff || png.height > 0x7fffffff)
        return std::nullopt;
    const int channels = storedChannels(png);
    if (channels == 0)
        return std::nullopt;
    // Rows are rounded up to whole bytes: 9 pixels of 1 bit take 2.
    const std::uint64_t rowBytes =
        (std::uint64_t(png.width) * std::uint64_t(channels) * std::uint64_t(png.depth) + 7) / 8;
    if (!rowsComplete(png.rows, rowBytes, png.height))
        return std::nullopt;
    return png;
}

namespace {

// Per-metre resolutions cannot hold a whole number of dots per inch: 300 dpi is stored as 11811
// and reads back as 299.9994. Writers meant the whole number, and the page should say so.
double perMetreToDpi(double perMetre)
{
    const double dpi = perMetre * 0.0254;
    // Whole dots per metre are 0.0254 dpi apart, so rounding shifts a value by at most 0.0127,
    // well within 0.05. 2835 gives 72.009 and becomes 72; 1000 gives 25.4 and stays.
    return std::abs(dpi - std::round(dpi)) < 0.05 ? std::round(dpi) : dpi;
}

} // namespace

// Nothing means that the data is no PNG; a PNG without a usable density answers two zeros.
std::optional<std::pair<double, double>> pngDensity(const Bytes& d)
{
    if (d.size() < 8 || d.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0)
        return std::nullopt;
    std::size_t pos = 8;
    while (pos + 12 <= d.size()) {
        const std::size_t length = be32(d, pos);
        const Bytes type = d.substr(pos + 4, 4);
        if (type == "pHYs" && length >= 9 && pos + 8 + 9 <= d.size()) {
            const double x = be32(d, pos + 8), y = be32(d, pos + 12);
            // Unit 1 is the metre; any other gives only the ratio of the sides.
            if (std::uint8_t(d[pos + 16]) == 1 && x > 0 && y > 0)
                return std::make_pair(perMetreToDpi(x), perMetreToDpi(y));
            return std::make_pair(0.0, 0.0);
        }
        if (type == "IDAT" || type == "IEND")
            break;
        pos += 12 + length;
    }
    return std::make_pair(0.0, 0.0);
}

std::pair<double, double> frameDensity(const QImage& img)
{
    // Qt gives a new image a default density, so one equal to it in both directions is taken as
    // not stated by the file.
    static const QImage blank(1, 1, QImage::Format_RGB32);
    if (img.dotsPerMeterX() <= 0 || img.dotsPerMeterY() <= 0 ||
        (img.dotsPerMeterX() == blank.dotsPerMeterX() &&
         img.dotsPerMeterY() == blank.dotsPerMeterY()))
        return {0.0, 0.0};
    return {perMetreToDpi(img.dotsPerMeterX()), perMetreToDpi(img.dotsPerMeterY())};
}

} // namespace convert::detail
