#include "convert/media/ImageFormats.h"
#include "convert/media/ImageShaping.h"
#include "convert/media/MediaReaders.h"
#include "convert/media/PdfImageWriter.h"
#include "convert/media/ReaderParts.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <optional>
#include <vector>

namespace convert {

using namespace detail;

namespace {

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

MediaPages cancelledAfter(int pages)
{
    return {pages, true};
}

// A step that lets the conversion go on.
MediaPages goOn()
{
    return {};
}

// Whether a step's answer ends the conversion: a failure, or the user's cancel.
bool ends(const MediaResult& step)
{
    return !step || step->cancelled;
}

// The sentences converting one image can end with, the file named as the user knows it.
class ImageFailures
{
public:
    ImageFailures(const std::string& source, const MediaLimits& limits)
        : m_shown(files::FileName(source)), m_limits(limits)
    {
    }

    bool overPageLimit(std::int64_t width, std::int64_t height) const
    {
        return width > 0 && height > 0 && width * height > m_limits.pixelsPerPage;
    }

    platform::Failure unreadable(int error) const
    {
        return failed(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "The document “%@” cannot be read."),
                      {m_shown}, std::strerror(error));
    }
    platform::Failure damaged() const
    {
        return failed(
            QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "The image “%@” is damaged or incomplete."),
            {m_shown});
    }
    platform::Failure notAnImage() const
    {
        return failed(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "“%@” is not an image that can be read."),
                      {m_shown});
    }
    platform::Failure pageTooLarge(std::int64_t width, std::int64_t height) const
    {
        return failed(QT_TRANSLATE_NOOP("SaveAsOrlixPDF",
                                        "The image “%@” is %@ × %@ pixels, more than the "
                                        "%@ megapixels a page can have."),
                      {m_shown, std::to_string(width), std::to_string(height),
                       megapixels(m_limits.pixelsPerPage)});
    }
    platform::Failure tooManyFrames(int count) const
    {
        return failed(QT_TRANSLATE_NOOP("SaveAsOrlixPDF",
                                        "The image “%@” has %@ frames, more than the %@ pages one "
                                        "image can become."),
                      {m_shown, std::to_string(count), std::to_string(m_limits.framesPerFile)});
    }
    platform::Failure documentTooLarge() const
    {
        return failed(QT_TRANSLATE_NOOP("SaveAsOrlixPDF",
                                        "The frames of the image “%@” hold more than the %@ "
                                        "megapixels one conversion can take."),
                      {m_shown, megapixels(m_limits.pixelsPerDocument)});
    }
    platform::Failure frameUnreadable(int index, int count, std::string why) const
    {
        if (count > 1)
            return failed(
                QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Frame %@ of the image “%@” cannot be read."),
                {std::to_string(index + 1), m_shown}, std::move(why));
        return failed(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "The image “%@” cannot be read."),
                      {m_shown}, std::move(why));
    }
    platform::Failure tooLarge() const
    {
        return failed(
            QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "The image “%@” is too large to convert."),
            {m_shown});
    }
    platform::Failure notConverted(std::string why) const
    {
        return failed(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "The image “%@” could not be converted."),
                      {m_shown}, std::move(why));
    }

private:
    static std::string megapixels(std::int64_t pixels)
    {
        return QString::number(double(pixels) / 1e6, 'f', pixels % 1'000'000 == 0 ? 0 : 1)
            .toStdString();
    }

    std::string m_shown;
    MediaLimits m_limits;
};

// One image file made into a PDF's pages: a JPEG that PDF reads embedded as it is, anything
// else decoded frame by frame by Qt's image readers.
class ImageConversion
{
public:
    ImageConversion(const Bytes& file, const MediaLimits& limits, const ImageFailures& fail,
                    const CancelCheck& cancelled, const PageProgress& progress,
                    const ImageShaping& shaping)
        : m_file(file), m_fail(fail), m_cancelled(cancelled), m_progress(progress),
          m_shaping(shaping), m_limits(limits),
          m_isJpeg(file.size() > 3 && file.compare(0, 3, "\xFF\xD8\xFF") == 0),
          m_jpeg(m_isJpeg ? readJpeg(file) : JpegInfo{})
    {
        m_pdf.setSuppressWarnings(true);
        m_pdf.emptyPDF();
    }

    MediaResult into(const std::string& outPdf)
    {
        if (wasCancelled())
            return cancelledAfter(0);
        if (MediaResult refused = checkedBeforeDecoding(); ends(refused))
            return refused;
        if (embedsJpeg())
            addEmbeddedJpeg();
        else if (MediaResult decoded = addDecodedFrames(); ends(decoded))
            return decoded;
        if (wasCancelled())
            return cancelledAfter(m_pages);
        if (const platform::Expected<void> written = writePdf(m_pdf, outPdf, m_minorVersion);
            !written)
            return written.failure();
        return MediaPages{m_pages, false};
    }

private:
    bool wasCancelled() const { return m_cancelled && m_cancelled(); }

    // The bytes of an embedded JPEG are never decoded here, so the checks that a decoder would
    // make on them are made before; a short BMP is one Qt's reader would fill with blank rows.
    MediaResult checkedBeforeDecoding() const
    {
        if (m_isJpeg && (!m_jpeg.complete || scansTooShort(m_jpeg)))
            return m_fail.damaged();
        if (m_isJpeg && m_fail.overPageLimit(m_jpeg.width, m_jpeg.height))
            return m_fail.pageTooLarge(m_jpeg.width, m_jpeg.height);
        if (bmpIncomplete(m_file))
            return m_fail.damaged();
        return goOn();
    }

    PageImage jpegPage() const
    {
        return {m_jpeg.width, m_jpeg.height, m_jpeg.dpiX, m_jpeg.dpiY, m_jpeg.orientation};
    }

    // A JPEG finer than the preset's resolution is decoded and scaled down here, unless it is
    // CMYK, which Ghostscript converts as it scales.
    bool embedsJpeg() const
    {
        const bool scaledHere = m_shaping.colourDpi > 0 && m_jpeg.components != 4 &&
                                finerThanShaping(jpegPage(), m_shaping);
        return m_isJpeg && embeddable(m_jpeg) && !scaledHere;
    }

    void addEmbeddedJpeg()
    {
        const PageImage page = jpegPage();
        std::optional<Bytes> srgb;
        if (m_jpeg.components == 4 && !m_shaping.cmykProfile.empty() && jpegHere(page, m_shaping))
            srgb = cmykJpegAsSrgb(m_file, m_jpeg, m_shaping);
        if (srgb)
            addSrgbJpegPage(m_pdf, std::move(*srgb), page);
        else
            addJpegPage(m_pdf, m_file, m_jpeg);
        pageAdded(1);
    }

    void pageAdded(int total)
    {
        ++m_pages;
        if (m_progress)
            m_progress(m_pages, total);
    }

    MediaResult addDecodedFrames()
    {
        QByteArray bytes = QByteArray::fromRawData(m_file.data(), qsizetype(m_file.size()));
        CancellableBuffer buffer(&bytes, m_cancelled);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        // The page turns the image; its rows stay as they are stored.
        reader.setAutoTransform(false);
        reader.setAllocationLimit(allocationLimit(m_limits));
        if (!reader.canRead())
            return buffer.stopped() ? MediaResult(cancelledAfter(m_pages)) : m_fail.notAnImage();
        // Readers that cannot count their images hold one.
        const int count = std::max(reader.imageCount(), 1);
        if (count > m_limits.framesPerFile)
            return m_fail.tooManyFrames(count);
        const std::optional<std::pair<double, double>> pngDpi = pngDensity(m_file);
        std::optional<StoredPng> stored = pngDpi && count == 1 ? storedPng(m_file) : std::nullopt;
        for (int i = 0; i < count; ++i) {
            if (i > 0 && wasCancelled())
                return cancelledAfter(m_pages);
            QImage frame;
            if (MediaResult read = readFrame(reader, buffer, i, count, frame); ends(read))
                return read;
            PageImage page = shapedPage(frame, reader, pngDpi);
            if (!addFramePage(frame, page, stored))
                return cancelledAfter(m_pages);
            pageAdded(count);
            // Some readers move on by themselves on each read, others need the jump.
            if (i + 1 < count)
                reader.jumpToNextImage();
        }
        return goOn();
    }

    // The next frame, refused from its header before anything is decoded when it is over a
    // limit, and again from what was decoded.
    MediaResult readFrame(QImageReader& reader, const CancellableBuffer& buffer, int index,
                          int count, QImage& frame)
    {
        const QSize declared = reader.size().expandedTo(gifScreen(m_file));
        if (m_fail.overPageLimit(declared.width(), declared.height()))
            return m_fail.pageTooLarge(declared.width(), declared.height());
        if (declared.isValid() && m_pixels + std::int64_t(declared.width()) * declared.height() >
                                      m_limits.pixelsPerDocument)
            return m_fail.documentTooLarge();
        if (!reader.read(&frame) || frame.isNull())
            return buffer.stopped()
                       ? MediaResult(cancelledAfter(m_pages))
                       : m_fail.frameUnreadable(index, count, reader.errorString().toStdString());
        if (m_fail.overPageLimit(frame.width(), frame.height()))
            return m_fail.pageTooLarge(frame.width(), frame.height());
        m_pixels += std::int64_t(frame.width()) * frame.height();
        if (m_pixels > m_limits.pixelsPerDocument)
            return m_fail.documentTooLarge();
        return goOn();
    }

    // The page the frame becomes, at the resolution the file names, with the frame laid on
    // white and scaled down as the shaping asks.
    PageImage shapedPage(QImage& frame, const QImageReader& reader,
                         const std::optional<std::pair<double, double>>& pngDpi) const
    {
        const auto density = pngDpi     ? *pngDpi
                             : m_isJpeg ? std::make_pair(m_jpeg.dpiX, m_jpeg.dpiY)
                                        : frameDensity(frame);
        if (m_shaping.onWhite && frame.hasAlphaChannel())
            frame = laidOnWhite(frame);
        PageImage page{frame.width(), frame.height(), density.first, density.second,
                       m_isJpeg ? m_jpeg.orientation : exifOrientation(reader.transformation())};
        if (!isBilevel(frame))
            downsampled(frame, page, frame.isGrayscale(), m_shaping);
        return page;
    }

    // False when the user cancelled while its rows were written.
    bool addFramePage(const QImage& frame, const PageImage& page, std::optional<StoredPng>& stored)
    {
        // The reader has checked the file and found its colours; the rows it decoded are then
        // not needed.
        if (stored && std::int64_t(stored->width) == frame.width() &&
            std::int64_t(stored->height) == frame.height() &&
            !(m_shaping.eightBit && stored->depth == 16)) {
            addStoredPngPage(m_pdf, *stored, frame, page, m_minorVersion, m_shaping);
            return true;
        }
        if (isBilevel(frame)) {
            addBilevelPage(m_pdf, frame, page);
            return true;
        }
        return addPixelPage(m_pdf, frame, page, m_minorVersion, m_cancelled, m_shaping);
    }

    const Bytes& m_file;
    const ImageFailures& m_fail;
    const CancelCheck& m_cancelled;
    const PageProgress& m_progress;
    const ImageShaping& m_shaping;
    const MediaLimits& m_limits;
    const bool m_isJpeg;
    const JpegInfo m_jpeg;
    QPDF m_pdf;
    // Progressive JPEGs and ICC profiles need PDF 1.3; what pages add may raise it.
    int m_minorVersion = 3;
    int m_pages = 0;
    std::int64_t m_pixels = 0;
};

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
    const MediaLimits limits = CurrentMediaLimits();
    const ImageFailures fail(source, limits);
    int readError = 0;
    const std::optional<Bytes> file = readWholeFile(source, readError);
    if (!file)
        return fail.unreadable(readError);
    try {
        ImageConversion conversion(*file, limits, fail, cancelled, progress, shaping);
        return conversion.into(outPdf);
    } catch (const std::bad_alloc&) {
        return fail.tooLarge();
    } catch (const std::exception& e) {
        return fail.notConverted(e.what());
    }
}

} // namespace convert
