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
