#include "convert/media/MediaReaders.h"
#include "convert/media/ReaderParts.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImage>
#include <QImageReader>
#include <QPainter>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <lcms2.h>
#include <turbojpeg.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace convert {

namespace {

using Bytes = std::string;

std::uint32_t be16(const Bytes& s, std::size_t at)
{
    return std::uint32_t(std::uint8_t(s[at])) << 8 | std::uint8_t(s[at + 1]);
}

std::uint32_t be32(const Bytes& s, std::size_t at)
{
    return be16(s, at) << 16 | be16(s, at + 2);
}

std::optional<Bytes> readWholeFile(const std::string& path, int& error)
{
    const int fd = files::OpenRegularFile(path);
    if (fd < 0) {
        error = errno ? errno : ENOENT;
        return std::nullopt;
    }
    Bytes data;
    struct stat st
    {
    };
    if (::fstat(fd, &st) == 0 && st.st_size > 0)
        data.reserve(std::size_t(st.st_size));
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = errno;
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        data.append(chunk, std::size_t(n));
    }
    ::close(fd);
    return data;
}

// ---- JPEG: what the PDF needs to know about the stream it embeds as it is ----------------------

struct JpegInfo
{
    bool complete = false; // every segment present, up to the end-of-image marker
    int sof = -1;          // the frame marker: C0 baseline, C1 extended, C2 progressive, ...
    int precision = 0;
    int width = 0;
    int height = 0;
    int components = 0;
    bool adobe = false;
    Bytes iccProfile; // from the APP2 chunks, in their order; empty when absent or incomplete
    double dpiX = 0;
    double dpiY = 0;
    int orientation = 1;         // Exif's: how the stored rows are turned or mirrored on show
    std::uint64_t scanBytes = 0; // entropy-coded data in all scans
};

// Resolution and orientation in an Exif block (a TIFF header and its first directory).
void readExif(const Bytes& tiff, JpegInfo& info)
{
    if (tiff.size() < 8)
        return;
    const bool little = tiff.compare(0, 2, "II") == 0;
    if (!little && tiff.compare(0, 2, "MM") != 0)
        return;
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
    if (x <= 0 || y <= 0 || (unit != 2 && unit != 3))
        return;
    const double scale = unit == 3 ? 2.54 : 1.0;
    info.dpiX = x * scale;
    info.dpiY = y * scale;
}

// Walks the marker segments and skips the entropy-coded data of each scan, so that a file cut
// short is noticed here rather than by whoever opens the PDF.
JpegInfo readJpeg(const Bytes& d)
{
    JpegInfo info;
    bool jfifDensity = false;
    double exifX = 0, exifY = 0;
    bool scanned = false;
    std::vector<Bytes> iccChunks;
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
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue;
        if (pos + 2 > n)
            return info;
        const std::size_t length = be16(d, pos);
        if (length < 2 || pos + length > n)
            return info;
        const Bytes seg = d.substr(pos + 2, length - 2);
        pos += length;
        const bool isSof =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (isSof && seg.size() >= 6) {
            info.sof = marker;
            info.precision = std::uint8_t(seg[0]);
            info.height = int(be16(seg, 1));
            info.width = int(be16(seg, 3));
            info.components = std::uint8_t(seg[5]);
        } else if (marker == 0xE0 && seg.size() >= 12 &&
                   seg.compare(0, 5, Bytes("JFIF\0", 5)) == 0) {
            const int units = std::uint8_t(seg[7]);
            const double x = be16(seg, 8), y = be16(seg, 10);
            if ((units == 1 || units == 2) && x > 0 && y > 0) {
                jfifDensity = true;
                info.dpiX = units == 2 ? x * 2.54 : x;
                info.dpiY = units == 2 ? y * 2.54 : y;
            }
        } else if (marker == 0xE1 && seg.size() > 6 &&
                   seg.compare(0, 6, Bytes("Exif\0\0", 6)) == 0) {
            JpegInfo exif;
            readExif(seg.substr(6), exif);
            exifX = exif.dpiX;
            exifY = exif.dpiY;
            info.orientation = exif.orientation;
        } else if (marker == 0xE2 && seg.size() > 14 &&
                   seg.compare(0, 12, Bytes("ICC_PROFILE\0", 12)) == 0) {
            const int index = std::uint8_t(seg[12]);
            const int count = std::uint8_t(seg[13]);
            if (index >= 1 && index <= count) {
                iccChunks.resize(std::size_t(count));
                iccChunks[std::size_t(index - 1)] = seg.substr(14);
            }
        } else if (marker == 0xEE && seg.size() >= 5 && seg.compare(0, 5, "Adobe") == 0) {
            info.adobe = true;
        } else if (marker == 0xDA) {
            if (info.sof < 0)
                return info;
            scanned = true;
            // Entropy-coded data ends at the first marker that is neither a stuffed zero
            // nor a restart marker.
            const std::size_t scanStart = pos;
            for (;;) {
                const std::size_t ff = d.find('\xFF', pos);
                if (ff == Bytes::npos || ff + 1 >= n)
                    return info;
                const int next = std::uint8_t(d[ff + 1]);
                if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
                    pos = ff + 2;
                    continue;
                }
                pos = ff;
                break;
            }
            info.scanBytes += pos - scanStart;
        }
    }
    for (const Bytes& chunk : iccChunks) {
        if (chunk.empty()) {
            info.iccProfile.clear();
            break;
        }
        info.iccProfile += chunk;
    }
    if (!jfifDensity && exifX > 0) {
        info.dpiX = exifX;
        info.dpiY = exifY;
    }
    return info;
}

// Huffman coding spends at least one bit on each 8x8 block of the full-resolution component
// (its DC difference, in the first scan that carries it), so a frame whose scans hold fewer
// bytes than that lacks most of its picture: a header that claims a size its data never fills.
// Arithmetic coding can do with less and is left to the decoder.
bool scansTooShort(const JpegInfo& j)
{
    const bool huffman = j.sof >= 0xC0 && j.sof <= 0xC7 && j.sof != 0xC4;
    if (!huffman || j.width <= 0 || j.height <= 0)
        return false;
    const std::uint64_t blocks =
        ((std::uint64_t(j.width) + 7) / 8) * ((std::uint64_t(j.height) + 7) / 8);
    return j.scanBytes * 8 < blocks;
}

// What PDF's DCTDecode reads everywhere: Huffman-coded 8-bit baseline, extended or progressive
// frames in grey, RGB or CMYK. Anything else is decoded and stored losslessly instead.
bool embeddable(const JpegInfo& j)
{
    return (j.sof == 0xC0 || j.sof == 0xC1 || j.sof == 0xC2) && j.precision == 8 && j.width > 0 &&
           j.height > 0 && (j.components == 1 || j.components == 3 || j.components == 4);
}

// ---- BMP: Qt's reader leaves the rows a short file lacks blank and reports success ------------

std::uint32_t le16(const Bytes& s, std::size_t at)
{
    return std::uint8_t(s[at]) | std::uint32_t(std::uint8_t(s[at + 1])) << 8;
}

std::uint32_t le32(const Bytes& s, std::size_t at)
{
    return le16(s, at) | le16(s, at + 2) << 16;
}

// Whether a Windows bitmap lacks pixel data its header promises: rows cut off, or a
// run-length stream that stops before its end-of-bitmap code.
bool bmpIncomplete(const Bytes& d)
{
    if (d.size() < 30 || d.compare(0, 2, "BM") != 0)
        return false;
    const std::uint64_t offset = le32(d, 10);
    const std::uint32_t header = le32(d, 14);
    std::int64_t width = 0, height = 0;
    std::uint32_t bits = 0, compression = 0;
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
    height = height < 0 ? -height : height;
    // Sizes the reader refuses by itself are left to it.
    if (width <= 0 || height <= 0 || bits == 0 || bits > 64)
        return false;
    if (compression == 0 || compression == 3 || compression == 6) {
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
            const std::size_t bytes = compression == 1 ? value : (value + 1) / 2;
            pos += bytes + (bytes & 1);
        }
        return true;
    }
    return false;
}

// ---- GIF: every frame is drawn on the whole logical screen, which Qt's reader does not report
// as the image's size before it has decoded the first frame.

QSize gifScreen(const Bytes& d)
{
    if (d.size() < 10 || (d.compare(0, 6, "GIF87a") != 0 && d.compare(0, 6, "GIF89a") != 0))
        return {};
    return {int(le16(d, 6)), int(le16(d, 8))};
}

// ---- The PDF ----------------------------------------------------------------------------------

struct PageImage
{
    int width = 0;
    int height = 0;
    double dpiX = 0;
    double dpiY = 0;
    int orientation = 1; // Exif's numbering, 1 to 8
};

// Exif's orientation of an image whose reader reports how to show it.
int exifOrientation(QImageIOHandler::Transformations t)
{
    switch (int(t)) {
    case QImageIOHandler::TransformationMirror:
        return 2;
    case QImageIOHandler::TransformationRotate180:
        return 3;
    case QImageIOHandler::TransformationFlip:
        return 4;
    case QImageIOHandler::TransformationFlipAndRotate90:
        return 5;
    case QImageIOHandler::TransformationRotate90:
        return 6;
    case QImageIOHandler::TransformationMirrorAndRotate90:
        return 7;
    case QImageIOHandler::TransformationRotate270:
        return 8;
    default:
        return 1;
    }
}

QPDFObjectHandle name(const char* n)
{
    return QPDFObjectHandle::newName(n);
}

QPDFObjectHandle imageStream(QPDF& pdf, int width, int height, int bits,
                             const QPDFObjectHandle& colorSpace)
{
    QPDFObjectHandle image = pdf.newStream();
    QPDFObjectHandle dict = image.getDict();
    dict.replaceKey("/Type", name("/XObject"));
    dict.replaceKey("/Subtype", name("/Image"));
    dict.replaceKey("/Width", QPDFObjectHandle::newInteger(width));
    dict.replaceKey("/Height", QPDFObjectHandle::newInteger(height));
    dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(bits));
    dict.replaceKey("/ColorSpace", colorSpace);
    return image;
}

void addPage(QPDF& pdf, const QPDFObjectHandle& image, const PageImage& p)
{
    const auto points = [](int pixels, double dpi) {
        return pixels * 72.0 / (dpi > 0 ? dpi : 72.0);
    };
    // The page as the image shows: turned a quarter for Exif's orientations 5 to 8.
    const bool across = p.orientation >= 5;
    const double w = across ? points(p.height, p.dpiY) : points(p.width, p.dpiX);
    const double h = across ? points(p.width, p.dpiX) : points(p.height, p.dpiY);
    const auto real = [](double v) { return QPDFObjectHandle::newReal(v, 4); };
    // The matrix that puts the stored rows where Exif says: they pass through as they are,
    // and the page turns or mirrors them (the first row at the top, right, bottom or left).
    const double m[8][6] = {{w, 0, 0, h, 0, 0},  {-w, 0, 0, h, w, 0},  {-w, 0, 0, -h, w, h},
                            {w, 0, 0, -h, 0, h}, {0, -h, -w, 0, w, h}, {0, -h, w, 0, 0, h},
                            {0, h, w, 0, 0, 0},  {0, h, -w, 0, w, 0}};
    const double* cm = m[std::clamp(p.orientation, 1, 8) - 1];
    std::string matrix;
    for (int i = 0; i < 6; ++i)
        matrix += real(cm[i]).unparse() + " ";

    QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
    xobjects.replaceKey("/Im0", image);
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/XObject", xobjects);

    const std::string content = "q " + matrix + "cm /Im0 Do Q\n";
    QPDFObjectHandle page = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
    page.replaceKey("/Type", name("/Page"));
    QPDFObjectHandle box = QPDFObjectHandle::newArray();
    box.appendItem(QPDFObjectHandle::newInteger(0));
    box.appendItem(QPDFObjectHandle::newInteger(0));
    box.appendItem(real(w));
    box.appendItem(real(h));
    page.replaceKey("/MediaBox", box);
    page.replaceKey("/Resources", resources);
    page.replaceKey("/Contents", pdf.newStream(content));
    QPDFPageDocumentHelper(pdf).addPage(page, false);
}

// Keeps the colours a file declares rather than reading its samples as plain device colours.
// A profile for another number of components than the samples have is ignored.
QPDFObjectHandle withProfile(QPDF& pdf, const QPDFObjectHandle& device, const Bytes& icc,
                             int components)
{
    if (icc.size() < 20)
        return device;
    const Bytes signature = icc.substr(16, 4);
    const int profileComponents = signature == "GRAY"   ? 1
                                  : signature == "RGB " ? 3
                                  : signature == "CMYK" ? 4
                                                        : 0;
    if (profileComponents != components)
        return device;
    QPDFObjectHandle profile = pdf.newStream(icc);
    profile.getDict().replaceKey("/N", QPDFObjectHandle::newInteger(components));
    profile.getDict().replaceKey("/Alternate", device);
    QPDFObjectHandle space = QPDFObjectHandle::newArray();
    space.appendItem(name("/ICCBased"));
    space.appendItem(profile);
    return space;
}

void addJpegPage(QPDF& pdf, const Bytes& file, const JpegInfo& j)
{
    const char* space = j.components == 1   ? "/DeviceGray"
                        : j.components == 3 ? "/DeviceRGB"
                                            : "/DeviceCMYK";
    QPDFObjectHandle image = imageStream(pdf, j.width, j.height, 8,
                                         withProfile(pdf, name(space), j.iccProfile, j.components));
    if (j.components == 4 && j.adobe) {
        // Adobe's applications write CMYK JPEGs inverted and say so with their APP14 marker.
        QPDFObjectHandle decode = QPDFObjectHandle::newArray();
        for (int i = 0; i < 4; ++i) {
            decode.appendItem(QPDFObjectHandle::newInteger(1));
            decode.appendItem(QPDFObjectHandle::newInteger(0));
        }
        image.getDict().replaceKey("/Decode", decode);
    }
    image.replaceStreamData(file, name("/DCTDecode"), QPDFObjectHandle::newNull());
    addPage(pdf, image, {j.width, j.height, j.dpiX, j.dpiY, j.orientation});
}

// Compresses as the rows come, so that a page never exists uncompressed a second time. The
// rows are filtered (PredictedRows), and zlib's strategy for filtered data, with its largest
// window state, is what PNG encoders use: a few per cent smaller than the default.
class Deflater
{
public:
    Deflater()
    {
        if (deflateInit2(&m_z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15, 9, Z_FILTERED) != Z_OK)
            throw std::runtime_error("compression failed");
    }
    ~Deflater() { deflateEnd(&m_z); }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    void add(const Bytes& data) { run(data.data(), data.size(), Z_NO_FLUSH); }
    Bytes finish()
    {
        run(nullptr, 0, Z_FINISH);
        return std::move(m_out);
    }

private:
    void run(const char* data, std::size_t size, int flush)
    {
        m_z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        m_z.avail_in = uInt(size);
        char chunk[65536];
        for (;;) {
            m_z.next_out = reinterpret_cast<Bytef*>(chunk);
            m_z.avail_out = sizeof chunk;
            const int rc = deflate(&m_z, flush);
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
                throw std::runtime_error("compression failed");
            m_out.append(chunk, sizeof chunk - m_z.avail_out);
            if (flush == Z_FINISH ? rc == Z_STREAM_END : m_z.avail_in == 0 && m_z.avail_out != 0)
                break;
        }
    }

    z_stream m_z{};
    Bytes m_out;
};

// PNG's row filters, which PDF reads as /Predictor 15: each row is stored as its difference
// from what its neighbours predict, the filter chosen row by row as PNG encoders choose it (the
// smallest sum of absolute differences). Flate then finds the repetition that photographs and
// gradients hide from it: without them the file is a quarter larger than the PNG it came from.
class PredictedRows
{
public:
    PredictedRows(std::size_t rowBytes, std::size_t pixelBytes)
        : m_rowBytes(rowBytes), m_pixelBytes(pixelBytes), m_previous(rowBytes, 0),
          m_trial(rowBytes + 1, 0), m_best(rowBytes + 1, 0)
    {
    }

    void add(const unsigned char* row)
    {
        std::uint64_t bestCost = std::numeric_limits<std::uint64_t>::max();
        for (unsigned char filter = 0; filter < 5; ++filter) {
            const std::uint64_t cost = apply(filter, row, bestCost);
            if (cost < bestCost) {
                bestCost = cost;
                std::swap(m_trial, m_best);
            }
        }
        m_pending.append(reinterpret_cast<const char*>(m_best.data()), m_best.size());
        std::memcpy(m_previous.data(), row, m_rowBytes);
        if (m_pending.size() >= (std::size_t(1) << 18)) {
            m_deflater.add(m_pending);
            m_pending.clear();
        }
    }

    Bytes finish()
    {
        m_deflater.add(m_pending);
        m_pending.clear();
        return m_deflater.finish();
    }

private:
    static int paeth(int a, int b, int c)
    {
        const int p = a + b - c;
        const int pa = std::abs(p - a);
        const int pb = std::abs(p - b);
        const int pc = std::abs(p - c);
        return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
    }

    // The row under one filter into m_trial, and its cost; gives up once the cost reaches
    // `limit`, the best so far.
    std::uint64_t apply(unsigned char filter, const unsigned char* row, std::uint64_t limit)
    {
        unsigned char* out = m_trial.data();
        out[0] = filter;
        const unsigned char* up = m_previous.data();
        const std::size_t bpp = m_pixelBytes;
        std::uint64_t cost = 0;
        for (std::size_t i = 0; i < m_rowBytes; ++i) {
            const int a = i >= bpp ? row[i - bpp] : 0;
            const int b = up[i];
            int predicted = 0;
            switch (filter) {
            case 1:
                predicted = a;
                break;
            case 2:
                predicted = b;
                break;
            case 3:
                predicted = (a + b) / 2;
                break;
            case 4:
                predicted = paeth(a, b, i >= bpp ? up[i - bpp] : 0);
                break;
            default:
                break;
            }
            const auto v = static_cast<unsigned char>(row[i] - predicted);
            out[i + 1] = v;
            cost += v < 128 ? v : 256u - v;
            if (cost >= limit)
                return cost;
        }
        return cost;
    }

    std::size_t m_rowBytes;
    std::size_t m_pixelBytes;
    std::vector<unsigned char> m_previous;
    std::vector<unsigned char> m_trial;
    std::vector<unsigned char> m_best;
    Bytes m_pending;
    Deflater m_deflater;
};

// What a reader needs to undo PredictedRows, or the rows of a PNG file.
QPDFObjectHandle pngPredictor(int colours, int bits, int columns)
{
    QPDFObjectHandle parms = QPDFObjectHandle::newDictionary();
    parms.replaceKey("/Predictor", QPDFObjectHandle::newInteger(15));
    parms.replaceKey("/Colors", QPDFObjectHandle::newInteger(colours));
    parms.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(bits));
    parms.replaceKey("/Columns", QPDFObjectHandle::newInteger(columns));
    return parms;
}

// Rows of the frame a batch at a time, in `format`: a megapixel or so, a fraction of a second's
// work even for the largest page. False when the user cancelled.
template <typename Rows>
bool forEachBatch(const QImage& frame, QImage::Format format, const CancelCheck& cancelled,
                  Rows rows)
{
    const int w = frame.width();
    const int h = frame.height();
    const int batch = std::max(1, int(std::min<std::int64_t>(h, (1 << 20) / std::max(w, 1))));
    for (int top = 0; top < h; top += batch) {
        if (cancelled && cancelled())
            return false;
        const QImage img = frame.copy(0, top, w, std::min(batch, h - top)).convertToFormat(format);
        if (img.isNull())
            throw std::bad_alloc();
        if (!rows(img))
            break;
    }
    return true;
}

bool isSixteenBit(QImage::Format f)
{
    return f == QImage::Format_RGBX64 || f == QImage::Format_RGBA64 ||
           f == QImage::Format_RGBA64_Premultiplied || f == QImage::Format_Grayscale16;
}

// Whether one channel holds every pixel exactly. Readers widen some grey images to RGB (PNG's
// grey with alpha, WebP, which has no grey mode of its own): those stay grey.
bool isGrey(const QImage& frame, bool sixteen, const CancelCheck& cancelled)
{
    switch (frame.format()) {
    case QImage::Format_Grayscale8:
    case QImage::Format_Grayscale16:
        return true;
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
    case QImage::Format_Indexed8:
        return frame.isGrayscale();
    default:
        break;
    }
    bool grey = true;
    forEachBatch(frame, sixteen ? QImage::Format_RGBA64 : QImage::Format_RGBA8888, cancelled,
                 [&](const QImage& img) {
                     for (int y = 0; y < img.height() && grey; ++y) {
                         if (sixteen) {
                             const auto* p = reinterpret_cast<const quint16*>(img.constScanLine(y));
                             for (int x = 0; x < img.width() && grey; ++x, p += 4)
                                 grey = p[0] == p[1] && p[1] == p[2];
                         } else {
                             const uchar* p = img.constScanLine(y);
                             for (int x = 0; x < img.width() && grey; ++x, p += 4)
                                 grey = p[0] == p[1] && p[1] == p[2];
                         }
                     }
                     return grey;
                 });
    return grey;
}

// The colour space the reader found in the file, over the device space for `colours`.
QPDFObjectHandle frameColourSpace(QPDF& pdf, const QImage& frame, int colours)
{
    const QByteArray icc = frame.colorSpace().isValid() && frame.colorSpace() != QColorSpace::SRgb
                               ? frame.colorSpace().iccProfile()
                               : QByteArray();
    return withProfile(pdf, name(colours == 1 ? "/DeviceGray" : "/DeviceRGB"), icc.toStdString(),
                       colours);
}

// The frame as it shows on a white page, its own colours and depth kept.
QImage laidOnWhite(const QImage& frame)
{
    QImage flat(frame.size(),
                isSixteenBit(frame.format()) ? QImage::Format_RGBX64 : QImage::Format_RGB32);
    if (flat.isNull())
        throw std::bad_alloc();
    flat.fill(Qt::white);
    flat.setColorSpace(frame.colorSpace());
    QPainter painter(&flat);
    painter.drawImage(0, 0, frame);
    painter.end();
    return flat;
}

// Samples as PDF reads them: rows top to bottom, channels interleaved, 16-bit big-endian.
// Raises version to what the page needs: soft masks came with PDF 1.4, 16-bit samples with 1.5.
// Rows are converted and compressed a batch at a time, asking between batches whether the user
// cancelled; false when they did.
// Whether the shaping has a page's image made a JPEG here: not when Ghostscript will
// downsample it first.
bool jpegHere(const PageImage& p, const ImageShaping& shaping)
{
    const double dpi = std::max(p.dpiX > 0 ? p.dpiX : 72.0, p.dpiY > 0 ? p.dpiY : 72.0);
    return shaping.jpegQuality > 0 && (shaping.jpegUpToDpi <= 0 || dpi <= shaping.jpegUpToDpi);
}

// Whether a page's image is finer than the shaping takes unscaled, whatever its compression: a
// JPEG within it keeps its bytes under a lossless preset too.
bool finerThanShaping(const PageImage& p, const ImageShaping& shaping)
{
    const double dpi = std::max(p.dpiX > 0 ? p.dpiX : 72.0, p.dpiY > 0 ? p.dpiY : 72.0);
    return shaping.jpegUpToDpi > 0 && dpi > shaping.jpegUpToDpi;
}

// Rows of 8-bit samples as a JPEG of the shaping's quality and chroma sampling; empty when
// libjpeg-turbo fails.
Bytes encodeJpeg(const unsigned char* rows, int width, int pitch, int height, bool grey,
                 const ImageShaping& shaping)
{
    tjhandle encoder = tjInitCompress();
    if (!encoder)
        return {};
    unsigned char* out = nullptr;
    unsigned long size = 0;
    const int sampling = grey ? TJSAMP_GRAY : shaping.chromaSubsampled ? TJSAMP_420 : TJSAMP_444;
    Bytes jpeg;
    if (tjCompress2(encoder, rows, width, pitch, height, grey ? TJPF_GRAY : TJPF_RGB, &out, &size,
                    sampling, shaping.jpegQuality, 0) == 0)
        jpeg.assign(reinterpret_cast<const char*>(out), std::size_t(size));
    tjFree(out);
    tjDestroy(encoder);
    return jpeg;
}

// A CMYK JPEG as the sRGB JPEG the preset asks for: decoded by libjpeg-turbo, its colours
// converted by Little CMS from its own profile (else the shaping's), and encoded again.
// Nothing when a step fails: Ghostscript converts it then.
std::optional<Bytes> cmykJpegAsSrgb(const Bytes& file, const JpegInfo& j,
                                    const ImageShaping& shaping)
{
    Bytes profile = j.iccProfile;
    if (profile.size() < 20 || profile.compare(16, 4, "CMYK") != 0) {
        int error = 0;
        profile = readWholeFile(shaping.cmykProfile, error).value_or(Bytes());
    }
    const std::size_t pixels = std::size_t(j.width) * std::size_t(j.height);
    std::vector<unsigned char> cmyk(pixels * 4);
    tjhandle decoder = tjInitDecompress();
    if (!decoder)
        return std::nullopt;
    const int rc = tjDecompress2(decoder, reinterpret_cast<const unsigned char*>(file.data()),
                                 static_cast<unsigned long>(file.size()), cmyk.data(), j.width, 0,
                                 j.height, TJPF_CMYK, 0);
    tjDestroy(decoder);
    if (rc != 0 || profile.empty())
        return std::nullopt;
    // Adobe's inverted samples, which the page otherwise undoes with its Decode array.
    if (j.adobe)
        for (unsigned char& v : cmyk)
            v = static_cast<unsigned char>(255 - v);
    cmsHPROFILE in = cmsOpenProfileFromMem(profile.data(), cmsUInt32Number(profile.size()));
    cmsHPROFILE out = cmsCreate_sRGBProfile();
    cmsHTRANSFORM transform =
        in && out ? cmsCreateTransform(in, TYPE_CMYK_8, out, TYPE_RGB_8, INTENT_PERCEPTUAL, 0)
                  : nullptr;
    std::vector<unsigned char> rgb;
    if (transform) {
        rgb.resize(pixels * 3);
        cmsDoTransform(transform, cmyk.data(), rgb.data(), cmsUInt32Number(pixels));
        cmsDeleteTransform(transform);
    }
    if (in)
        cmsCloseProfile(in);
    if (out)
        cmsCloseProfile(out);
    if (rgb.empty())
        return std::nullopt;
    Bytes jpeg = encodeJpeg(rgb.data(), j.width, j.width * 3, j.height, false, shaping);
    if (jpeg.empty())
        return std::nullopt;
    return jpeg;
}

// The frame at the shaping's resolution when it is finer than the preset allows, with the
// page's resolution to match, so that the page keeps its size.
void downsampled(QImage& frame, PageImage& p, bool grey, const ImageShaping& shaping)
{
    const double target = grey ? shaping.greyDpi : shaping.colourDpi;
    const double dpiX = p.dpiX > 0 ? p.dpiX : 72.0;
    const double dpiY = p.dpiY > 0 ? p.dpiY : 72.0;
    if (target <= 0 || shaping.jpegUpToDpi <= 0 || std::max(dpiX, dpiY) <= shaping.jpegUpToDpi)
        return;
    const int w = std::max(1, int(std::lround(frame.width() * target / dpiX)));
    const int h = std::max(1, int(std::lround(frame.height() * target / dpiY)));
    QImage scaled =
        frame.scaled(w, h, Qt::IgnoreAspectRatio,
                     shaping.subsample ? Qt::FastTransformation : Qt::SmoothTransformation);
    if (scaled.isNull())
        throw std::bad_alloc();
    p.dpiX = dpiX * w / frame.width();
    p.dpiY = dpiY * h / frame.height();
    p.width = w;
    p.height = h;
    frame = std::move(scaled);
}

// The frame as the JPEG the shaping asks for, when that is smaller than `lossless` bytes: a
// palette drawing or a screenshot stays lossless, where a JPEG would be larger and blurred.
std::optional<Bytes> smallerJpeg(const QImage& frame, bool grey, const PageImage& p,
                                 const ImageShaping& shaping, std::size_t lossless)
{
    if (!jpegHere(p, shaping))
        return std::nullopt;
    const QImage img =
        frame.convertToFormat(grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    if (img.isNull())
        throw std::bad_alloc();
    Bytes jpeg = encodeJpeg(img.constBits(), img.width(), int(img.bytesPerLine()), img.height(),
                            grey, shaping);
    if (jpeg.empty() || jpeg.size() >= lossless)
        return std::nullopt;
    return jpeg;
}

bool addPixelPage(QPDF& pdf, const QImage& frame, const PageImage& p, int& minorVersion,
                  const CancelCheck& cancelled, const ImageShaping& shaping)
{
    const bool sixteen = isSixteenBit(frame.format()) && !shaping.eightBit;
    const bool alpha = frame.hasAlphaChannel();
    const bool grey = isGrey(frame, sixteen, cancelled);
    if (cancelled && cancelled())
        return false;
    const int w = frame.width();
    const int h = frame.height();
    const int colours = grey ? 1 : 3;
    const std::size_t bytesPerSample = sixteen ? 2 : 1;

    // Opaque 8-bit images in a grey format or in RGB already have PDF's layout, row by row;
    // other grey ones are read from the red channel, so that no conversion weighs the channels.
    const bool greyFormat =
        frame.format() == QImage::Format_Grayscale8 || frame.format() == QImage::Format_Mono ||
        frame.format() == QImage::Format_MonoLSB || frame.format() == QImage::Format_Indexed8;
    const QImage::Format format = sixteen                ? QImage::Format_RGBA64
                                  : !alpha && !grey      ? QImage::Format_RGB888
                                  : !alpha && greyFormat ? QImage::Format_Grayscale8
                                                         : QImage::Format_RGBA8888;
    const bool plainRows = format == QImage::Format_RGB888 || format == QImage::Format_Grayscale8;
    const auto put16 = [](unsigned char*& out, quint16 v) {
        *out++ = static_cast<unsigned char>(v >> 8);
        *out++ = static_cast<unsigned char>(v & 0xff);
    };
    const std::size_t colourRowBytes = std::size_t(w) * std::size_t(colours) * bytesPerSample;
    const std::size_t maskRowBytes = std::size_t(w) * bytesPerSample;
    PredictedRows colourRows(colourRowBytes, std::size_t(colours) * bytesPerSample);
    std::optional<PredictedRows> maskRows;
    if (alpha)
        maskRows.emplace(maskRowBytes, bytesPerSample);
    std::vector<unsigned char> colour(colourRowBytes);
    std::vector<unsigned char> mask(maskRowBytes);
    const bool done = forEachBatch(frame, format, cancelled, [&](const QImage& img) {
        for (int y = 0; y < img.height(); ++y) {
            if (plainRows) {
                colourRows.add(img.constScanLine(y));
                continue;
            }
            unsigned char* c = colour.data();
            unsigned char* m = mask.data();
            if (sixteen) {
                const auto* row = reinterpret_cast<const quint16*>(img.constScanLine(y));
                for (int x = 0; x < w; ++x, row += 4) {
                    for (int k = 0; k < colours; ++k)
                        put16(c, row[k]);
                    if (alpha)
                        put16(m, row[3]);
                }
            } else {
                const uchar* row = img.constScanLine(y);
                for (int x = 0; x < w; ++x, row += 4) {
                    for (int k = 0; k < colours; ++k)
                        *c++ = row[k];
                    if (alpha)
                        *m++ = row[3];
                }
            }
            colourRows.add(colour.data());
            if (alpha)
                maskRows->add(mask.data());
        }
        return true;
    });
    if (!done)
        return false;

    const QPDFObjectHandle space = frameColourSpace(pdf, frame, colours);
    const int bits = sixteen ? 16 : 8;
    if (sixteen)
        minorVersion = std::max(minorVersion, 5);
    if (alpha)
        minorVersion = std::max(minorVersion, 4);
    QPDFObjectHandle image = imageStream(pdf, w, h, bits, space);
    Bytes rows = colourRows.finish();
    if (std::optional<Bytes> jpeg =
            sixteen ? std::nullopt : smallerJpeg(frame, grey, p, shaping, rows.size()))
        image.replaceStreamData(std::move(*jpeg), name("/DCTDecode"), QPDFObjectHandle::newNull());
    else
        image.replaceStreamData(std::move(rows), name("/FlateDecode"),
                                pngPredictor(colours, bits, w));
    if (alpha) {
        QPDFObjectHandle smask = imageStream(pdf, w, h, bits, name("/DeviceGray"));
        smask.replaceStreamData(maskRows->finish(), name("/FlateDecode"), pngPredictor(1, bits, w));
        image.getDict().replaceKey("/SMask", smask);
    }
    addPage(pdf, image, p);
    return true;
}

// ---- Bilevel: scans and faxes, black on white, one bit a pixel -------------------------------

// Whether the frame holds only black and white, as Qt's readers give 1-bit images.
bool isBilevel(const QImage& frame)
{
    if (frame.format() != QImage::Format_Mono && frame.format() != QImage::Format_MonoLSB)
        return false;
    const QList<QRgb> table = frame.colorTable();
    const auto blackOrWhite = [](QRgb c) {
        return qAlpha(c) == 255 && ((c & 0xffffff) == 0 || (c & 0xffffff) == 0xffffff);
    };
    return table.size() == 2 && blackOrWhite(table[0]) && blackOrWhite(table[1]) &&
           table[0] != table[1];
}

// A bilevel frame as CCITT Group 4, which PDF readers have decoded since PDF 1.0: a scanned
// page in a tenth of what Flate makes of it, and a bilevel image to Ghostscript, which then
// applies the preset's monochrome settings to it.
void addBilevelPage(QPDF& pdf, const QImage& frame, const PageImage& p)
{
    const QImage mono = frame.convertToFormat(QImage::Format_Mono);
    const bool oneIsBlack = (mono.colorTable().at(1) & 0xffffff) == 0;
    const int w = mono.width();
    const int h = mono.height();
    const std::size_t rowBytes = std::size_t(w + 7) / 8;
    const std::optional<Bytes> g4 = detail::EncodeCcittG4(
        [&](int y, unsigned char* row) {
            const uchar* line = mono.constScanLine(y);
            for (std::size_t i = 0; i < rowBytes; ++i)
                row[i] = oneIsBlack ? line[i] : uchar(~line[i]);
        },
        w, h);
    if (!g4)
        throw std::runtime_error("CCITT Group 4 encoding failed");
    QPDFObjectHandle image = imageStream(pdf, w, h, 1, name("/DeviceGray"));
    QPDFObjectHandle parms = QPDFObjectHandle::newDictionary();
    parms.replaceKey("/K", QPDFObjectHandle::newInteger(-1));
    parms.replaceKey("/Columns", QPDFObjectHandle::newInteger(w));
    parms.replaceKey("/Rows", QPDFObjectHandle::newInteger(h));
    image.replaceStreamData(*g4, name("/CCITTFaxDecode"), parms);
    addPage(pdf, image, p);
}

// ---- PNG: a plain PNG's compressed rows are what PDF's Flate with PNG predictors reads, so
// they go into the PDF as they are, neither decoded nor compressed again.

struct StoredPng
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int depth = 0;
    int colourType = 0; // 0 grey, 2 RGB, 3 palette
    Bytes rows;         // the zlib stream of the IDAT chunks, joined
    Bytes palette;      // red, green, blue of each entry
};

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
            const std::size_t n = std::min<std::size_t>(rows.size() - fed, 1u << 30);
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(rows.data() + fed));
            z.avail_in = uInt(n);
            fed += n;
        }
        z.next_out = chunk;
        z.avail_out = sizeof chunk;
        rc = inflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            ok = false;
            break;
        }
        const std::size_t got = sizeof chunk - z.avail_out;
        if (produced + got > expected) {
            ok = false;
            break;
        }
        // The filter byte that starts each row.
        for (std::uint64_t at = (stride - produced % stride) % stride; at < got; at += stride) {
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
    inflateEnd(&z);
    return ok;
}

// The rows of a PNG that PDF can take as they are: not interlaced, grey, RGB or palette without
// transparency, every chunk whole. Anything else is decoded and stored with PredictedRows.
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
            png.rows.append(d, data, length);
        } else if (type == "IEND") {
            ended = true;
            break;
        } else if (type == "tRNS" || type == "acTL" || (type[0] >= 'A' && type[0] <= 'Z')) {
            // Transparency, an animation, or a critical chunk of unknown meaning.
            return std::nullopt;
        }
        if (type != "IDAT" && !png.rows.empty())
            dataDone = true;
        pos += 12 + length;
    }
    if (!ended || png.rows.empty() || interlace != 0 || png.width == 0 || png.height == 0 ||
        png.width > 0x7fffffff || png.height > 0x7fffffff)
        return std::nullopt;
    const int depth = png.depth;
    int channels = 1;
    switch (png.colourType) {
    case 0:
        if (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16)
            return std::nullopt;
        break;
    case 2:
        if (depth != 8 && depth != 16)
            return std::nullopt;
        channels = 3;
        break;
    case 3:
        if ((depth != 1 && depth != 2 && depth != 4 && depth != 8) || png.palette.empty() ||
            png.palette.size() % 3 != 0 || png.palette.size() / 3 > (std::size_t(1) << depth))
            return std::nullopt;
        break;
    default:
        return std::nullopt;
    }
    const std::uint64_t rowBytes =
        (std::uint64_t(png.width) * std::uint64_t(channels) * std::uint64_t(depth) + 7) / 8;
    if (!rowsComplete(png.rows, rowBytes, png.height))
        return std::nullopt;
    return png;
}

void addStoredPngPage(QPDF& pdf, StoredPng& png, const QImage& frame, const PageImage& p,
                      int& minorVersion, const ImageShaping& shaping)
{
    const bool grey = png.colourType == 0;
    if (std::optional<Bytes> jpeg = png.depth == 16 && !shaping.eightBit
                                        ? std::nullopt
                                        : smallerJpeg(frame, grey, p, shaping, png.rows.size())) {
        QPDFObjectHandle image = imageStream(pdf, frame.width(), frame.height(), 8,
                                             frameColourSpace(pdf, frame, grey ? 1 : 3));
        image.replaceStreamData(std::move(*jpeg), name("/DCTDecode"), QPDFObjectHandle::newNull());
        addPage(pdf, image, p);
        return;
    }
    const bool palette = png.colourType == 3;
    const int colours = png.colourType == 2 ? 3 : 1;
    QPDFObjectHandle space = frameColourSpace(pdf, frame, palette ? 3 : colours);
    if (palette) {
        QPDFObjectHandle indexed = QPDFObjectHandle::newArray();
        indexed.appendItem(name("/Indexed"));
        indexed.appendItem(space);
        indexed.appendItem(QPDFObjectHandle::newInteger(std::int64_t(png.palette.size() / 3) - 1));
        indexed.appendItem(QPDFObjectHandle::newString(png.palette));
        space = indexed;
    }
    if (png.depth == 16)
        minorVersion = std::max(minorVersion, 5);
    const int w = int(png.width);
    QPDFObjectHandle image = imageStream(pdf, w, int(png.height), png.depth, space);
    image.replaceStreamData(std::move(png.rows), name("/FlateDecode"),
                            pngPredictor(colours, png.depth, w));
    addPage(pdf, image, p);
}

// Per-metre resolutions cannot hold a whole number of dots per inch: 300 dpi is stored as 11811
// and reads back as 299.9994. Writers meant the whole number, and the page should say so.
double perMetreToDpi(double perMetre)
{
    const double dpi = perMetre * 0.0254;
    return std::abs(dpi - std::round(dpi)) < 0.05 ? std::round(dpi) : dpi;
}

// A PNG's own pHYs chunk: Qt cannot say whether a file named no resolution at all.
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

// The resolution a reader left in the image, or 0 where it only left QImage's default.
std::pair<double, double> frameDensity(const QImage& img)
{
    static const QImage blank(1, 1, QImage::Format_RGB32);
    if (img.dotsPerMeterX() <= 0 || img.dotsPerMeterY() <= 0 ||
        (img.dotsPerMeterX() == blank.dotsPerMeterX() &&
         img.dotsPerMeterY() == blank.dotsPerMeterY()))
        return {0.0, 0.0};
    return {perMetreToDpi(img.dotsPerMeterX()), perMetreToDpi(img.dotsPerMeterY())};
}

// The file as the image readers see it. Decoders read it a few kilobytes at a time while they
// decode, so a cancel is noticed within a frame: the next read fails and the decoder stops.
class CancellableBuffer : public QBuffer
{
public:
    CancellableBuffer(QByteArray* bytes, const CancelCheck& cancelled)
        : QBuffer(bytes), m_cancelled(cancelled)
    {
    }
    bool stopped() const { return m_stopped; }

protected:
    qint64 readData(char* data, qint64 size) override
    {
        if (m_cancelled && m_cancelled()) {
            m_stopped = true;
            return -1;
        }
        return QBuffer::readData(data, size);
    }

private:
    const CancelCheck& m_cancelled;
    bool m_stopped = false;
};

MediaResult writePdf(QPDF& pdf, const std::string& outPdf, int minorVersion)
{
    int fd;
    do {
        fd = ::open(outPdf.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    const auto cannotWrite = [&outPdf](std::string why) {
        return detail::failed(
            QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "The PDF cannot be written in the folder “%@”."),
            {files::FolderOf(outPdf)}, std::move(why));
    };
    if (fd < 0)
        return cannotWrite(std::strerror(errno));
    FILE* file = ::fdopen(fd, "wb");
    if (!file) {
        const int error = errno;
        ::close(fd);
        return cannotWrite(std::strerror(error));
    }
    errno = 0;
    try {
        QPDFWriter writer(pdf, "PDF", file, false);
        writer.setMinimumPDFVersion("1." + std::to_string(minorVersion));
        // The image streams are compressed as they should stay; qpdf would otherwise decode
        // and compress them again, without their predictors.
        writer.setDecodeLevel(qpdf_dl_none);
        writer.write();
    } catch (const std::exception& e) {
        const int error = errno;
        std::fclose(file);
        return cannotWrite(error ? std::strerror(error) : e.what());
    }
    int error = 0;
    if (std::fflush(file) != 0 || ::fsync(::fileno(file)) != 0)
        error = errno;
    if (std::fclose(file) != 0 && error == 0)
        error = errno;
    if (error != 0)
        return cannotWrite(std::strerror(error));
    return {};
}

// Megabytes for QImageReader: room for a page at the limit in 16-bit RGBA, the widest format a
// reader makes; a reader whose header understates what it allocates is stopped there.
int allocationLimit(const MediaLimits& limits)
{
    return int(std::min<std::int64_t>(limits.pixelsPerPage * 8 / (1024 * 1024) + 1, 1 << 30));
}

// Whether the frame shows anything on a white page.
bool showsInk(const QImage& frame)
{
    bool ink = false;
    forEachBatch(frame, QImage::Format_ARGB32, {}, [&](const QImage& img) {
        for (int y = 0; y < img.height() && !ink; ++y) {
            const auto* p = reinterpret_cast<const QRgb*>(img.constScanLine(y));
            for (int x = 0; x < img.width() && !ink; ++x)
                ink = qAlpha(p[x]) != 0 && (p[x] & 0xffffff) != 0xffffff;
        }
        return !ink;
    });
    return ink;
}

} // namespace

std::vector<bool> ImagePagesWithInk(const std::string& source)
{
    int error = 0;
    const std::optional<Bytes> file = readWholeFile(source, error);
    if (!file)
        return {};
    QByteArray bytes = QByteArray::fromRawData(file->data(), qsizetype(file->size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(allocationLimit(CurrentMediaLimits()));
    std::vector<bool> pages;
    const int count = std::max(reader.imageCount(), 1);
    for (int i = 0; i < count; ++i) {
        QImage frame;
        if (!reader.read(&frame) || frame.isNull())
            break;
        pages.push_back(showsInk(frame));
        if (i + 1 < count)
            reader.jumpToNextImage();
    }
    return pages;
}

MediaResult ImageToPdf(const std::string& source, const std::string& outPdf,
                       const CancelCheck& cancelled, const PageProgress& progress,
                       const ImageShaping& shaping)
{
    const std::string shown = files::FileName(source);
    int readError = 0;
    const std::optional<Bytes> file = readWholeFile(source, readError);
    if (!file)
        return detail::failed(
            QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "The document “%@” cannot be read."), {shown},
            std::strerror(readError));
    const auto damaged = [&shown] {
        return detail::failed(
            QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "The image “%@” is damaged or incomplete."),
            {shown});
    };
    const MediaLimits limits = CurrentMediaLimits();
    const auto megapixels = [](std::int64_t pixels) {
        return QString::number(double(pixels) / 1e6, 'f', pixels % 1'000'000 == 0 ? 0 : 1)
            .toStdString();
    };
    const auto pageTooLarge = [&](std::int64_t width, std::int64_t height) {
        return detail::failed(QT_TRANSLATE_NOOP("SaveAsOrlixPDF",
                                                "The image “%@” is %@ × %@ pixels, more than the "
                                                "%@ megapixels a page can have."),
                              {shown, std::to_string(width), std::to_string(height),
                               megapixels(limits.pixelsPerPage)});
    };
    const auto overPageLimit = [&](std::int64_t width, std::int64_t height) {
        return width > 0 && height > 0 && width * height > limits.pixelsPerPage;
    };

    MediaResult result;
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.emptyPDF();
        // Progressive JPEGs and ICC profiles need PDF 1.3; what pages add may raise it.
        int minorVersion = 3;
        if (cancelled && cancelled()) {
            result.cancelled = true;
            return result;
        }

        const bool jpeg = file->size() > 3 && file->compare(0, 3, "\xFF\xD8\xFF") == 0;
        const JpegInfo jpegInfo = jpeg ? readJpeg(*file) : JpegInfo{};
        // The bytes of an embedded JPEG are never decoded here, so the checks that a decoder
        // would make on them are made before.
        if (jpeg && (!jpegInfo.complete || scansTooShort(jpegInfo)))
            return damaged();
        if (jpeg && overPageLimit(jpegInfo.width, jpegInfo.height))
            return pageTooLarge(jpegInfo.width, jpegInfo.height);
        if (bmpIncomplete(*file))
            return damaged();
        // A JPEG finer than the preset's resolution is decoded and scaled down here, unless it
        // is CMYK, which Ghostscript converts as it scales.
        const PageImage asStored{jpegInfo.width, jpegInfo.height, jpegInfo.dpiX, jpegInfo.dpiY,
                                 jpegInfo.orientation};
        const bool scaledHere = shaping.colourDpi > 0 && jpegInfo.components != 4 &&
                                finerThanShaping(asStored, shaping);
        if (jpeg && embeddable(jpegInfo) && !scaledHere) {
            const PageImage page{jpegInfo.width, jpegInfo.height, jpegInfo.dpiX, jpegInfo.dpiY,
                                 jpegInfo.orientation};
            std::optional<Bytes> srgb;
            if (jpegInfo.components == 4 && !shaping.cmykProfile.empty() && jpegHere(page, shaping))
                srgb = cmykJpegAsSrgb(*file, jpegInfo, shaping);
            if (srgb) {
                QPDFObjectHandle image =
                    imageStream(pdf, jpegInfo.width, jpegInfo.height, 8, name("/DeviceRGB"));
                image.replaceStreamData(std::move(*srgb), name("/DCTDecode"),
                                        QPDFObjectHandle::newNull());
                addPage(pdf, image, page);
            } else {
                addJpegPage(pdf, *file, jpegInfo);
            }
            result.pages = 1;
            if (progress)
                progress(1, 1);
        } else {
            QByteArray bytes = QByteArray::fromRawData(file->data(), qsizetype(file->size()));
            CancellableBuffer buffer(&bytes, cancelled);
            buffer.open(QIODevice::ReadOnly);
            QImageReader reader(&buffer);
            // The page turns the image; its rows stay as they are stored.
            reader.setAutoTransform(false);
            reader.setAllocationLimit(allocationLimit(limits));
            if (!reader.canRead() && buffer.stopped()) {
                result.cancelled = true;
                return result;
            }
            if (!reader.canRead())
                return detail::failed(
                    QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "“%@” is not an image that can be read."),
                    {shown});
            const auto png = pngDensity(*file);
            std::optional<StoredPng> stored = png ? storedPng(*file) : std::nullopt;
            // Readers that cannot count their images hold one.
            const int count = std::max(reader.imageCount(), 1);
            if (count > limits.framesPerFile)
                return detail::failed(
                    QT_TRANSLATE_NOOP("SaveAsOrlixPDF",
                                      "The image “%@” has %@ frames, more than the %@ pages one "
                                      "image can become."),
                    {shown, std::to_string(count), std::to_string(limits.framesPerFile)});
            const auto documentTooLarge = [&] {
                return detail::failed(
                    QT_TRANSLATE_NOOP("SaveAsOrlixPDF",
                                      "The frames of the image “%@” hold more than the %@ "
                                      "megapixels one conversion can take."),
                    {shown, megapixels(limits.pixelsPerDocument)});
            };
            std::int64_t totalPixels = 0;
            for (int i = 0; i < count; ++i) {
                if (i > 0 && cancelled && cancelled()) {
                    result.cancelled = true;
                    return result;
                }
                // Refused from the header, before anything is decoded.
                const QSize declared = reader.size().expandedTo(gifScreen(*file));
                if (overPageLimit(declared.width(), declared.height()))
                    return pageTooLarge(declared.width(), declared.height());
                if (declared.isValid() &&
                    totalPixels + std::int64_t(declared.width()) * declared.height() >
                        limits.pixelsPerDocument)
                    return documentTooLarge();
                QImage frame;
                if (!reader.read(&frame) || frame.isNull()) {
                    if (buffer.stopped()) {
                        result.cancelled = true;
                        return result;
                    }
                    std::string why = reader.errorString().toStdString();
                    if (count > 1)
                        return detail::failed(
                            QT_TRANSLATE_NOOP("SaveAsOrlixPDF",
                                              "Frame %@ of the image “%@” cannot be read."),
                            {std::to_string(i + 1), shown}, std::move(why));
                    return detail::failed(
                        QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "The image “%@” cannot be read."),
                        {shown}, std::move(why));
                }
                if (overPageLimit(frame.width(), frame.height()))
                    return pageTooLarge(frame.width(), frame.height());
                totalPixels += std::int64_t(frame.width()) * frame.height();
                if (totalPixels > limits.pixelsPerDocument)
                    return documentTooLarge();
                const auto density = png    ? *png
                                     : jpeg ? std::make_pair(jpegInfo.dpiX, jpegInfo.dpiY)
                                            : frameDensity(frame);
                if (shaping.onWhite && frame.hasAlphaChannel())
                    frame = laidOnWhite(frame);
                PageImage page{frame.width(), frame.height(), density.first, density.second,
                               jpeg ? jpegInfo.orientation
                                    : exifOrientation(reader.transformation())};
                if (!isBilevel(frame))
                    downsampled(frame, page, frame.isGrayscale(), shaping);
                // The reader has checked the file and found its colours; the rows it
                // decoded are then not needed.
                if (stored && count == 1 && std::int64_t(stored->width) == frame.width() &&
                    std::int64_t(stored->height) == frame.height() &&
                    !(shaping.eightBit && stored->depth == 16)) {
                    addStoredPngPage(pdf, *stored, frame, page, minorVersion, shaping);
                } else if (isBilevel(frame)) {
                    addBilevelPage(pdf, frame, page);
                } else if (!addPixelPage(pdf, frame, page, minorVersion, cancelled, shaping)) {
                    result.cancelled = true;
                    return result;
                }
                result.pages = i + 1;
                if (progress)
                    progress(i + 1, count);
                // Some readers move on by themselves on each read, others need the jump.
                if (i + 1 < count)
                    reader.jumpToNextImage();
            }
        }
        if (cancelled && cancelled()) {
            result.cancelled = true;
            return result;
        }
        const MediaResult written = writePdf(pdf, outPdf, minorVersion);
        if (!written.failure.pattern.empty())
            return written;
    } catch (const std::bad_alloc&) {
        return detail::failed(
            QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "The image “%@” is too large to convert."),
            {shown});
    } catch (const std::exception& e) {
        return detail::failed(
            QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "The image “%@” could not be converted."), {shown},
            e.what());
    }
    result.ok = true;
    return result;
}

} // namespace convert
