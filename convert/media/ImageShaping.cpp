/*
 * Shapes a page's image for the PDF: flattens transparency, lowers resolution and tries JPEG
 * compression. A decoded frame is flattened and then scaled; downsampled() rewrites the page's
 * size and resolution, and jpegHere() judges by that resolution whether a JPEG is tried. A CMYK
 * JPEG takes its own path through cmykJpegAsSrgb(), which shares encodeJpeg() with smallerJpeg().
 * An empty optional means no JPEG was made and the caller uses another form, while a QImage that
 * comes back null throws std::bad_alloc.
 */
#include "convert/media/ImageShaping.h"
#include "convert/media/PdfImageWriter.h"

#include <QColorSpace>
#include <QPainter>

#include <lcms2.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace convert::detail {

QImage laidOnWhite(const QImage& frame)
{
    QImage flat(frame.size(),
                isSixteenBit(frame.format()) ? QImage::Format_RGBX64 : QImage::Format_RGB32);
    if (flat.isNull())
        throw std::bad_alloc();
    // A new QImage's pixels are uninitialised, so the white must be there before the frame is
    // blended over it.
    flat.fill(Qt::white);
    flat.setColorSpace(frame.colorSpace());
    QPainter painter(&flat);
    painter.drawImage(0, 0, frame);
    painter.end();
    return flat;
}

bool jpegHere(const PageImage& p, const ImageShaping& shaping)
{
    // The finer axis decides, and an axis without a resolution counts as 72 dpi: 300 by 150 is
    // judged as 300.
    const double dpi = std::max(p.dpiX > 0 ? p.dpiX : 72.0, p.dpiY > 0 ? p.dpiY : 72.0);
    // A jpegUpToDpi of 0 or less sets no upper limit.
    return shaping.jpegQuality > 0 && (shaping.jpegUpToDpi <= 0 || dpi <= shaping.jpegUpToDpi);
}

bool finerThanShaping(const PageImage& p, const ImageShaping& shaping)
{
    const double dpi = std::max(p.dpiX > 0 ? p.dpiX : 72.0, p.dpiY > 0 ? p.dpiY : 72.0);
    return shaping.jpegUpToDpi > 0 && dpi > shaping.jpegUpToDpi;
}

namespace {

// Rows of 8-bit samples as a JPEG of the shaping's quality and chroma sampling; empty when
// libjpeg-turbo fails.
Bytes encodeJpeg(const unsigned char* rows, int width, int pitch, int height, bool grey,
                 const ImageShaping& shaping)
{
    tjhandle encoder = tjInitCompress();
    if (!encoder)
        return {};
    // Starting from null makes libjpeg-turbo allocate the output itself, which is why tjFree
    // releases it.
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

} // namespace

std::optional<Bytes> cmykJpegAsSrgb(const Bytes& file, const JpegInfo& j,
                                    const ImageShaping& shaping)
{
    Bytes profile = j.iccProfile;
    // Bytes 16 to 19 of an ICC header name its colour space; a profile for anything but CMYK
    // cannot describe these samples.
    if (profile.size() < 20 || profile.compare(16, 4, "CMYK") != 0) {
        int error = 0;
        profile = readWholeFile(shaping.cmykProfile, error).value_or(Bytes());
    }
    const std::size_t pixels = std::size_t(j.width) * std::size_t(j.height);
    std::vector<unsigned char> cmyk(pixels * 4);
    tjhandle decoder = tjInitDecompress();
    if (!decoder)
        return std::nullopt;
    // The pitch of 0 means rows packed without padding, matching the four bytes per pixel
    // allocated above.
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
    // Stays empty when no transform could be made, so both profiles are closed before that failure
    // is returned.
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

void downsampled(QImage& frame, PageImage& p, bool grey, const ImageShaping& shaping)
{
    const double target = grey ? shaping.greyDpi : shaping.colourDpi;
    const double dpiX = p.dpiX > 0 ? p.dpiX : 72.0;
    const double dpiY = p.dpiY > 0 ? p.dpiY : 72.0;
    // The threshold is jpegUpToDpi, not the target: with a target of 150 and a threshold of 225, a
    // 200 dpi image is left alone.
    if (target <= 0 || shaping.jpegUpToDpi <= 0 || std::max(dpiX, dpiY) <= shaping.jpegUpToDpi)
        return;
    const int w = std::max(1, int(std::lround(frame.width() * target / dpiX)));
    const int h = std::max(1, int(std::lround(frame.height() * target / dpiY)));
    QImage scaled =
        frame.scaled(w, h, Qt::IgnoreAspectRatio,
                     shaping.subsample ? Qt::FastTransformation : Qt::SmoothTransformation);
    if (scaled.isNull())
        throw std::bad_alloc();
    // Uses the rounded size, and the old frame's before it is replaced: 1001 pixels at 300 dpi
    // become 501 at about 150.15, still 3.34 inches.
    p.dpiX = dpiX * w / frame.width();
    p.dpiY = dpiY * h / frame.height();
    p.width = w;
    p.height = h;
    frame = std::move(scaled);
}

std::optional<Bytes> smallerJpeg(const QImage& frame, bool grey, const PageImage& p,
                                 const ImageShaping& shaping, std::size_t lossless)
{
    if (!jpegHere(p, shaping))
        return std::nullopt;
    const QImage img =
        frame.convertToFormat(grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    if (img.isNull())
        throw std::bad_alloc();
    // QImage pads rows to four bytes, so the pitch must come from bytesPerLine: five RGB pixels
    // take 16 bytes, not 15.
    Bytes jpeg = encodeJpeg(img.constBits(), img.width(), int(img.bytesPerLine()), img.height(),
                            grey, shaping);
    if (jpeg.empty() || jpeg.size() >= lossless)
        return std::nullopt;
    return jpeg;
}

} // namespace convert::detail
