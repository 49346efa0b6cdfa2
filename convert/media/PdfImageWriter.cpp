#include "convert/media/PdfImageWriter.h"
#include "convert/media/ImageShaping.h"
#include "convert/media/ReaderParts.h"
#include "files/Paths.h"
#include "files/UniqueFd.h"

#include <QColorSpace>

#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <stdexcept>
#include <unistd.h>
#include <vector>

namespace convert::detail {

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

namespace {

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

} // namespace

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

void addSrgbJpegPage(QPDF& pdf, Bytes jpeg, const PageImage& p)
{
    QPDFObjectHandle image = imageStream(pdf, p.width, p.height, 8, name("/DeviceRGB"));
    image.replaceStreamData(std::move(jpeg), name("/DCTDecode"), QPDFObjectHandle::newNull());
    addPage(pdf, image, p);
}

namespace {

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

} // namespace

bool isSixteenBit(QImage::Format f)
{
    return f == QImage::Format_RGBX64 || f == QImage::Format_RGBA64 ||
           f == QImage::Format_RGBA64_Premultiplied || f == QImage::Format_Grayscale16;
}

namespace {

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

} // namespace

namespace {

// How a frame's samples go into the PDF: their depth, channels and soft mask, and the format its
// rows are converted to before they are split into those.
struct SampleLayout
{
    bool sixteen = false;
    bool alpha = false;
    int colours = 3;
    QImage::Format format = QImage::Format_RGBA8888;

    std::size_t bytesPerSample() const { return sixteen ? 2 : 1; }
    // Rows in `format` that are PDF's rows as they are.
    bool plainRows() const
    {
        return format == QImage::Format_RGB888 || format == QImage::Format_Grayscale8;
    }
};

SampleLayout sampleLayout(const QImage& frame, bool sixteen, bool grey)
{
    SampleLayout layout;
    layout.sixteen = sixteen;
    layout.alpha = frame.hasAlphaChannel();
    layout.colours = grey ? 1 : 3;
    // Opaque 8-bit images in a grey format or in RGB already have PDF's layout, row by row;
    // other grey ones are read from the red channel, so that no conversion weighs the channels.
    const bool greyFormat =
        frame.format() == QImage::Format_Grayscale8 || frame.format() == QImage::Format_Mono ||
        frame.format() == QImage::Format_MonoLSB || frame.format() == QImage::Format_Indexed8;
    layout.format = sixteen                       ? QImage::Format_RGBA64
                    : !layout.alpha && !grey      ? QImage::Format_RGB888
                    : !layout.alpha && greyFormat ? QImage::Format_Grayscale8
                                                  : QImage::Format_RGBA8888;
    return layout;
}

// A frame's rows split into the colour samples and the soft mask's, each compressed as its
// rows come.
class SplitRows
{
public:
    SplitRows(const SampleLayout& layout, int width)
        : m_layout(layout), m_width(width),
          m_colourRows(colourRowBytes(), std::size_t(layout.colours) * layout.bytesPerSample()),
          m_colour(colourRowBytes()), m_mask(std::size_t(width) * layout.bytesPerSample())
    {
        if (layout.alpha)
            m_maskRows.emplace(m_mask.size(), layout.bytesPerSample());
    }

    // A batch of rows in the layout's format.
    void add(const QImage& img)
    {
        for (int y = 0; y < img.height(); ++y) {
            if (m_layout.plainRows()) {
                m_colourRows.add(img.constScanLine(y));
                continue;
            }
            if (m_layout.sixteen)
                split(reinterpret_cast<const quint16*>(img.constScanLine(y)), put16);
            else
                split(img.constScanLine(y), put8);
            m_colourRows.add(m_colour.data());
            if (m_layout.alpha)
                m_maskRows->add(m_mask.data());
        }
    }

    Bytes colourStream() { return m_colourRows.finish(); }
    Bytes maskStream() { return m_maskRows->finish(); }

private:
    static void put8(unsigned char*& out, uchar v) { *out++ = v; }
    static void put16(unsigned char*& out, quint16 v)
    {
        *out++ = static_cast<unsigned char>(v >> 8);
        *out++ = static_cast<unsigned char>(v & 0xff);
    }

    std::size_t colourRowBytes() const
    {
        return std::size_t(m_width) * std::size_t(m_layout.colours) * m_layout.bytesPerSample();
    }

    // One row of four channels a pixel, the last alpha, into m_colour and m_mask.
    template <typename Sample, typename Put> void split(const Sample* row, Put put)
    {
        unsigned char* c = m_colour.data();
        unsigned char* m = m_mask.data();
        for (int x = 0; x < m_width; ++x, row += 4) {
            for (int k = 0; k < m_layout.colours; ++k)
                put(c, row[k]);
            if (m_layout.alpha)
                put(m, row[3]);
        }
    }

    SampleLayout m_layout;
    int m_width;
    PredictedRows m_colourRows;
    std::optional<PredictedRows> m_maskRows;
    std::vector<unsigned char> m_colour;
    std::vector<unsigned char> m_mask;
};

} // namespace

bool addPixelPage(QPDF& pdf, const QImage& frame, const PageImage& p, int& minorVersion,
                  const CancelCheck& cancelled, const ImageShaping& shaping)
{
    const bool sixteen = isSixteenBit(frame.format()) && !shaping.eightBit;
    const bool grey = isGrey(frame, sixteen, cancelled);
    if (cancelled && cancelled())
        return false;
    const SampleLayout layout = sampleLayout(frame, sixteen, grey);
    const int w = frame.width();
    SplitRows rows(layout, w);
    if (!forEachBatch(frame, layout.format, cancelled, [&rows](const QImage& img) {
            rows.add(img);
            return true;
        }))
        return false;

    const int bits = sixteen ? 16 : 8;
    if (sixteen)
        minorVersion = std::max(minorVersion, 5);
    if (layout.alpha)
        minorVersion = std::max(minorVersion, 4);
    QPDFObjectHandle image =
        imageStream(pdf, w, frame.height(), bits, frameColourSpace(pdf, frame, layout.colours));
    Bytes colourStream = rows.colourStream();
    if (std::optional<Bytes> jpeg =
            sixteen ? std::nullopt : smallerJpeg(frame, grey, p, shaping, colourStream.size()))
        image.replaceStreamData(std::move(*jpeg), name("/DCTDecode"), QPDFObjectHandle::newNull());
    else
        image.replaceStreamData(std::move(colourStream), name("/FlateDecode"),
                                pngPredictor(layout.colours, bits, w));
    if (layout.alpha) {
        QPDFObjectHandle smask = imageStream(pdf, w, frame.height(), bits, name("/DeviceGray"));
        smask.replaceStreamData(rows.maskStream(), name("/FlateDecode"), pngPredictor(1, bits, w));
        image.getDict().replaceKey("/SMask", smask);
    }
    addPage(pdf, image, p);
    return true;
}

// ---- Bilevel: scans and faxes, black on white, one bit a pixel -------------------------------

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

platform::Expected<void> writePdf(QPDF& pdf, const std::string& outPdf, int minorVersion)
{
    files::UniqueFd fd;
    do {
        fd.reset(::open(outPdf.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    } while (!fd && errno == EINTR);
    const auto cannotWrite = [&outPdf](std::string why) {
        return detail::failed(
            QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "The PDF cannot be written in the folder “%@”."),
            {files::FolderOf(outPdf)}, std::move(why));
    };
    if (!fd)
        return cannotWrite(std::strerror(errno));
    files::UniqueFile file(::fdopen(fd.get(), "wb"));
    if (!file)
        return cannotWrite(std::strerror(errno));
    fd.release(); // the stream closes it now
    errno = 0;
    try {
        QPDFWriter writer(pdf, "PDF", file.get(), false);
        writer.setMinimumPDFVersion("1." + std::to_string(minorVersion));
        // The image streams are compressed as they should stay; qpdf would otherwise decode
        // and compress them again, without their predictors.
        writer.setDecodeLevel(qpdf_dl_none);
        writer.write();
    } catch (const std::exception& e) {
        const int error = errno;
        return cannotWrite(error ? std::strerror(error) : e.what());
    }
    int error = 0;
    if (std::fflush(file.get()) != 0 || ::fsync(::fileno(file.get())) != 0)
        error = errno;
    if (const int closed = files::CloseChecked(file); closed != 0 && error == 0)
        error = closed;
    if (error != 0)
        return cannotWrite(std::strerror(error));
    return {};
}

} // namespace convert::detail
