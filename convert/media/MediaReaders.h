// The converter's readers for what Ghostscript does not read: images (Qt's image readers,
// JPEG bytes embedded as they are) and the checks around XPS / OpenXPS, which MuPDF draws in a
// confined child process; and the limits they hold an input to. Which reader a file goes to is
// its kind (kinds/Kinds.h). ImageToPdf writes a complete PDF to a path the caller chose (a file
// in the converter's private folder); after a failure or a cancel that file may hold a partial
// PDF, which the caller removes. The XPS checks write nothing: they read the package and say
// whether an engine may unpack it and what its pages draw.
#pragma once

#include "platform/Failure.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace convert {

// Polled between pages and between batches of rows within a page; true when the user has cancelled.
using CancelCheck = std::function<bool()>;
// Called after each page with the page number (from 1) and the total when it is known, or 0.
using PageProgress = std::function<void(int page, int total)>;

// What a reader made: its pages, or none because the user cancelled.
struct MediaPages
{
    int pages = 0;
    bool cancelled = false;
};
// The pages made, or why they could not be.
using MediaResult = platform::Expected<MediaPages>;

// What one input may cost, so that a small file cannot claim the machine's memory or hours of
// its time. A file over a limit is refused with a sentence that names the limit.
struct MediaLimits
{
    // 250 megapixels a page: above every camera sold (the largest single shots are 100-200
    // megapixels) and an A4 page scanned at 1200 dpi (140 megapixels), while a decoded page of
    // 8-bit samples stays near 1 GB.
    std::int64_t pixelsPerPage = 250'000'000;
    // 4 gigapixels in all: 450 colour A4 pages scanned at 300 dpi, or 16 pages at the limit.
    std::int64_t pixelsPerDocument = 4'000'000'000;
    // 2,000 frames: a long multi-page scan or fax; an animation is refused rather than becoming
    // a book.
    int framesPerFile = 2000;
    // XPS parts are unpacked in memory: a page or font is a few megabytes, a large scanned
    // image a few hundred.
    std::uint64_t bytesPerEntry = 1024ull * 1024 * 1024;
    std::uint64_t bytesPerPackage = 2048ull * 1024 * 1024;
};

// The limits in force; the defaults unless SetMediaLimits changed them for this process.
MediaLimits CurrentMediaLimits();
void SetMediaLimits(const MediaLimits& limits);

// What the pages are made ready for, when a preset will work on them further.
struct ImageShaping
{
    // Transparency laid on white rather than kept as a soft mask (PDF/A-1 allows none).
    bool onWhite = false;
    // Samples of 16 bits brought to 8. Ghostscript's pdfwrite cannot downsample, re-encode or
    // convert them: it draws such an image as one rectangle per pixel, or loses it.
    bool eightBit = false;
    // A decoded image becomes a JPEG of this quality (libjpeg's 1 to 100) where that is smaller
    // than its lossless form; 0 keeps every image lossless.
    int jpegQuality = 0;
    bool chromaSubsampled = false;
    // Images finer than this many pixels per inch stay lossless, for Ghostscript to downsample
    // before it compresses them once; 0 for no bound.
    double jpegUpToDpi = 0;
    // Colour and grey images finer than jpegUpToDpi are scaled down to these resolutions here
    // (smoothly, or by picking pixels with `subsample`); 0 leaves that to Ghostscript.
    double colourDpi = 0;
    double greyDpi = 0;
    bool subsample = false;
    // With a JPEG quality: CMYK JPEGs become sRGB ones, their colours converted from their own
    // profile, else from the CMYK profile in this file. Empty leaves them as they are.
    std::string cmykProfile;
};

// One page per image or frame, each sized from the image's own resolution (72 dpi when it has
// none). A JPEG's bytes become the image stream unchanged; other images go in losslessly.
// Transparency becomes a soft mask unless `shaping` lays it on white.
MediaResult ImageToPdf(const std::string& source, const std::string& outPdf,
                       const CancelCheck& cancelled = {}, const PageProgress& progress = {},
                       const ImageShaping& shaping = {});

// For each page ImageToPdf makes of `source`, in order: whether it shows anything on a white
// page (a pixel neither white nor fully transparent). Empty when the file cannot be read.
std::vector<bool> ImagePagesWithInk(const std::string& source);

// The XPS package held to the limits before an engine unpacks it: it is unpacked once here,
// counting what it really holds. A value when it is within them, otherwise a sentence.
MediaResult CheckXpsPackage(const std::string& source, const CancelCheck& cancelled = {});

// For each page of each fixed document of the package, in order: whether its markup draws
// anything visible (a Path with a geometry and a brush that shows, Glyphs with characters and a
// Fill that shows). Empty when the package's structure cannot be followed.
std::vector<bool> XpsPagesWithContent(const std::string& source);

} // namespace convert
