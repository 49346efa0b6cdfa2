#include "convert/media/MediaText.h"
#include "convert/media/MediaToPdf.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImage>
#include <QImageReader>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fcntl.h>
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

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

MediaResult failure(std::string error)
{
    MediaResult r;
    r.error = std::move(error);
    return r;
}

std::optional<Bytes> readWholeFile(const std::string& path, int& error)
{
    const int fd = detail::openRegularFile(path);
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
};

// Resolution in an Exif block (a TIFF header and its first directory).
void readExifDensity(const Bytes& tiff, JpegInfo& info)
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
            readExifDensity(seg.substr(6), exif);
            exifX = exif.dpiX;
            exifY = exif.dpiY;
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

// What PDF's DCTDecode reads everywhere: Huffman-coded 8-bit baseline, extended or progressive
// frames in grey, RGB or CMYK. Anything else is decoded and stored losslessly instead.
bool embeddable(const JpegInfo& j)
{
    return (j.sof == 0xC0 || j.sof == 0xC1 || j.sof == 0xC2) && j.precision == 8 && j.width > 0 &&
           j.height > 0 && (j.components == 1 || j.components == 3 || j.components == 4);
}

// ---- The PDF ----------------------------------------------------------------------------------

struct PageImage
{
    int width = 0;
    int height = 0;
    double dpiX = 0;
    double dpiY = 0;
};

QPDFObjectHandle name(const char* n)
{
    return QPDFObjectHandle::newName(n);
}

Bytes deflate(const Bytes& raw)
{
    uLongf size = compressBound(uLong(raw.size()));
    Bytes out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                  reinterpret_cast<const Bytef*>(raw.data()), uLong(raw.size()),
                  Z_DEFAULT_COMPRESSION) != Z_OK)
        throw std::runtime_error("compression failed");
    out.resize(size);
    return out;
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
    const double w = points(p.width, p.dpiX);
    const double h = points(p.height, p.dpiY);
    const auto real = [](double v) { return QPDFObjectHandle::newReal(v, 4); };

    QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
    xobjects.replaceKey("/Im0", image);
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/XObject", xobjects);

    const std::string content =
        "q " + real(w).unparse() + " 0 0 " + real(h).unparse() + " 0 0 cm /Im0 Do Q\n";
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
    addPage(pdf, image, {j.width, j.height, j.dpiX, j.dpiY});
}

bool isSixteenBit(QImage::Format f)
{
    return f == QImage::Format_RGBX64 || f == QImage::Format_RGBA64 ||
           f == QImage::Format_RGBA64_Premultiplied || f == QImage::Format_Grayscale16;
}

bool isGrey(const QImage& img)
{
    switch (img.format()) {
    case QImage::Format_Grayscale8:
    case QImage::Format_Grayscale16:
        return true;
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
    case QImage::Format_Indexed8:
        return img.isGrayscale();
    default:
        return false;
    }
}

// Samples as PDF reads them: rows top to bottom, channels interleaved, 16-bit big-endian.
// Raises version to what the page needs: soft masks came with PDF 1.4, 16-bit samples with 1.5.
void addPixelPage(QPDF& pdf, const QImage& frame, const PageImage& p, int& minorVersion)
{
    const bool sixteen = isSixteenBit(frame.format());
    const bool alpha = frame.hasAlphaChannel();
    const bool grey = isGrey(frame);
    const int w = frame.width();
    const int h = frame.height();
    const int colours = grey ? 1 : 3;
    const int bytesPerSample = sixteen ? 2 : 1;

    // Opaque 8-bit images already have PDF's layout, row by row.
    const bool plainRows = !sixteen && !alpha;
    const QImage img = sixteen     ? frame.convertToFormat(QImage::Format_RGBA64)
                       : plainRows ? frame.convertToFormat(grey ? QImage::Format_Grayscale8
                                                                : QImage::Format_RGB888)
                                   : frame.convertToFormat(QImage::Format_RGBA8888);
    Bytes colour(std::size_t(w) * h * colours * bytesPerSample, '\0');
    Bytes mask(alpha ? std::size_t(w) * h * bytesPerSample : 0, '\0');
    char* c = colour.data();
    char* m = mask.data();
    const auto put16 = [](char*& out, quint16 v) {
        *out++ = char(v >> 8);
        *out++ = char(v & 0xff);
    };
    for (int y = 0; y < h; ++y) {
        if (sixteen) {
            const auto* row = reinterpret_cast<const quint16*>(img.constScanLine(y));
            for (int x = 0; x < w; ++x, row += 4) {
                for (int k = 0; k < colours; ++k)
                    put16(c, row[k]);
                if (alpha)
                    put16(m, row[3]);
            }
        } else if (plainRows) {
            std::memcpy(c, img.constScanLine(y), std::size_t(w) * colours);
            c += std::size_t(w) * colours;
        } else {
            const uchar* row = img.constScanLine(y);
            for (int x = 0; x < w; ++x, row += 4) {
                for (int k = 0; k < colours; ++k)
                    *c++ = char(row[k]);
                if (alpha)
                    *m++ = char(row[3]);
            }
        }
    }

    const QByteArray icc = frame.colorSpace().isValid() && frame.colorSpace() != QColorSpace::SRgb
                               ? frame.colorSpace().iccProfile()
                               : QByteArray();
    const QPDFObjectHandle space =
        withProfile(pdf, name(grey ? "/DeviceGray" : "/DeviceRGB"), icc.toStdString(), colours);
    if (sixteen)
        minorVersion = std::max(minorVersion, 5);
    if (alpha)
        minorVersion = std::max(minorVersion, 4);
    QPDFObjectHandle image = imageStream(pdf, w, h, sixteen ? 16 : 8, space);
    image.replaceStreamData(deflate(colour), name("/FlateDecode"), QPDFObjectHandle::newNull());
    if (alpha) {
        QPDFObjectHandle smask = imageStream(pdf, w, h, sixteen ? 16 : 8, name("/DeviceGray"));
        smask.replaceStreamData(deflate(mask), name("/FlateDecode"), QPDFObjectHandle::newNull());
        image.getDict().replaceKey("/SMask", smask);
    }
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

MediaResult writePdf(QPDF& pdf, const std::string& outPdf, int minorVersion)
{
    int fd;
    do {
        fd = ::open(outPdf.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    const auto cannotWrite = [](const QString& why) {
        return failure(detail::sentence(
            QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "The PDF file cannot be written: %@"), {why}));
    };
    if (fd < 0)
        return cannotWrite(errnoText(errno));
    FILE* file = ::fdopen(fd, "wb");
    if (!file) {
        const int error = errno;
        ::close(fd);
        return cannotWrite(errnoText(error));
    }
    errno = 0;
    try {
        QPDFWriter writer(pdf, "PDF", file, false);
        writer.setMinimumPDFVersion("1." + std::to_string(minorVersion));
        writer.write();
    } catch (const std::exception& e) {
        const int error = errno;
        std::fclose(file);
        return cannotWrite(error ? errnoText(error) : QString::fromUtf8(e.what()));
    }
    int error = 0;
    if (std::fflush(file) != 0 || ::fsync(::fileno(file)) != 0)
        error = errno;
    if (std::fclose(file) != 0 && error == 0)
        error = errno;
    if (error != 0)
        return cannotWrite(errnoText(error));
    return {};
}

} // namespace

MediaResult ImageToPdf(const std::string& source, const std::string& outPdf,
                       const CancelCheck& cancelled, const PageProgress& progress)
{
    const QString shown = detail::shownName(source);
    int readError = 0;
    const std::optional<Bytes> file = readWholeFile(source, readError);
    if (!file)
        return failure(
            detail::sentence(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "%@ cannot be opened: %@"),
                             {shown, errnoText(readError)}));
    const auto damaged = [&shown] {
        return failure(detail::sentence(
            QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "The image %@ is damaged or incomplete."),
            {shown}));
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
        if (jpeg && !jpegInfo.complete)
            return damaged();
        if (jpeg && embeddable(jpegInfo)) {
            addJpegPage(pdf, *file, jpegInfo);
            result.pages = 1;
            if (progress)
                progress(1, 1);
        } else {
            QByteArray bytes = QByteArray::fromRawData(file->data(), qsizetype(file->size()));
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::ReadOnly);
            QImageReader reader(&buffer);
            // A page of a few thousand pixels square decodes to more than Qt's default limit.
            reader.setAllocationLimit(1024);
            if (!reader.canRead())
                return failure(detail::sentence(
                    QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "%@ is not an image that can be read."),
                    {shown}));
            const auto png = pngDensity(*file);
            // Readers that cannot count their images hold one.
            const int count = std::max(reader.imageCount(), 1);
            for (int i = 0; i < count; ++i) {
                if (i > 0 && cancelled && cancelled()) {
                    result.cancelled = true;
                    return result;
                }
                QImage frame;
                if (!reader.read(&frame) || frame.isNull()) {
                    const QString why = reader.errorString();
                    if (count > 1)
                        return failure(detail::sentence(
                            QT_TRANSLATE_NOOP("SaveAsOrlixPDF",
                                              "Frame %@ of the image %@ cannot be read: %@"),
                            {QString::number(i + 1), shown, why}));
                    return failure(detail::sentence(
                        QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "The image %@ cannot be read: %@"),
                        {shown, why}));
                }
                const auto density = png ? *png : frameDensity(frame);
                addPixelPage(pdf, frame,
                             {frame.width(), frame.height(), density.first, density.second},
                             minorVersion);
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
        if (!written.error.empty())
            return written;
    } catch (const std::bad_alloc&) {
        return failure(detail::sentence(
            QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "The image %@ is too large to convert."), {shown}));
    } catch (const std::exception& e) {
        return failure(detail::sentence(
            QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "The image %@ cannot be converted: %@"),
            {shown, QString::fromUtf8(e.what())}));
    }
    result.ok = true;
    return result;
}

} // namespace convert
