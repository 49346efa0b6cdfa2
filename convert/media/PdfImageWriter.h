// The pages ImageToPdf makes, written with libqpdf: each image stream compressed as it will stay
// (a JPEG's bytes, a plain PNG's rows, CCITT Group 4, or Flate over PNG's row filters), and the
// PDF written and flushed.
#pragma once

#include "convert/media/ImageFormats.h"
#include "convert/media/MediaReaders.h"

#include <QImage>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <algorithm>
#include <cstdint>
#include <new>
#include <string>

namespace convert::detail {

// A PDF name object.
QPDFObjectHandle name(const char* n);

// An image XObject of `bits` a sample in `colorSpace`, its data still to be given.
QPDFObjectHandle imageStream(QPDF& pdf, int width, int height, int bits,
                             const QPDFObjectHandle& colorSpace);

// A page sized from the image's pixels and resolution that shows `image` turned as its
// orientation says.
void addPage(QPDF& pdf, const QPDFObjectHandle& image, const PageImage& p);

// A page whose image is the JPEG file's bytes, unchanged, in the colours its profile declares.
void addJpegPage(QPDF& pdf, const Bytes& file, const JpegInfo& j);

// A page whose image is a JPEG made here in sRGB.
void addSrgbJpegPage(QPDF& pdf, Bytes jpeg, const PageImage& p);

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

// Whether the format holds 16 bits a sample.
bool isSixteenBit(QImage::Format f);

// Samples as PDF reads them: rows top to bottom, channels interleaved, 16-bit big-endian.
// Raises version to what the page needs: soft masks came with PDF 1.4, 16-bit samples with 1.5.
// Rows are converted and compressed a batch at a time, asking between batches whether the user
// cancelled; false when they did.
bool addPixelPage(QPDF& pdf, const QImage& frame, const PageImage& p, int& minorVersion,
                  const CancelCheck& cancelled, const ImageShaping& shaping);

// Whether the frame holds only black and white, as Qt's readers give 1-bit images.
bool isBilevel(const QImage& frame);

// A bilevel frame as CCITT Group 4, which PDF readers have decoded since PDF 1.0: a scanned
// page in a tenth of what Flate makes of it, and a bilevel image to Ghostscript, which then
// applies the preset's monochrome settings to it.
void addBilevelPage(QPDF& pdf, const QImage& frame, const PageImage& p);

// A page of a plain PNG's rows as they are stored, or of the JPEG the shaping makes of its frame
// when that is smaller. Raises minorVersion to 5 for 16-bit samples.
void addStoredPngPage(QPDF& pdf, StoredPng& png, const QImage& frame, const PageImage& p,
                      int& minorVersion, const ImageShaping& shaping);

// The PDF written to `outPdf`, at least version 1.minorVersion, and flushed to the disk.
platform::Expected<void> writePdf(QPDF& pdf, const std::string& outPdf, int minorVersion);

} // namespace convert::detail
