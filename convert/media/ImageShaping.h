// What a preset's shaping does to a page's image before it is written: laid on white, scaled
// down to the preset's resolution, or made a JPEG where that is smaller.
#pragma once

#include "convert/media/ImageFormats.h"
#include "convert/media/MediaReaders.h"

#include <QImage>

#include <cstddef>
#include <optional>

namespace convert::detail {

// The frame as it shows on a white page, its own colours and depth kept.
QImage laidOnWhite(const QImage& frame);

// Whether the shaping has a page's image made a JPEG here: not when Ghostscript will
// downsample it first.
bool jpegHere(const PageImage& p, const ImageShaping& shaping);

// Whether a page's image is finer than the shaping takes unscaled, whatever its compression: a
// JPEG within it keeps its bytes under a lossless preset too.
bool finerThanShaping(const PageImage& p, const ImageShaping& shaping);

// A CMYK JPEG as the sRGB JPEG the preset asks for: decoded by libjpeg-turbo, its colours
// converted by Little CMS from its own profile (else the shaping's), and encoded again.
// Nothing when a step fails: Ghostscript converts it then.
std::optional<Bytes> cmykJpegAsSrgb(const Bytes& file, const JpegInfo& j,
                                    const ImageShaping& shaping);

// The frame at the shaping's resolution when it is finer than the preset allows, with the
// page's resolution to match, so that the page keeps its size.
void downsampled(QImage& frame, PageImage& p, bool grey, const ImageShaping& shaping);

// The frame as the JPEG the shaping asks for, when that is smaller than `lossless` bytes: a
// palette drawing or a screenshot stays lossless, where a JPEG would be larger and blurred.
std::optional<Bytes> smallerJpeg(const QImage& frame, bool grey, const PageImage& p,
                                 const ImageShaping& shaping, std::size_t lossless);

} // namespace convert::detail
