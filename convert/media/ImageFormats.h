// What image files' own bytes say, read beside Qt's image readers: a JPEG stream embedded as it
// is, a plain PNG's rows stored as they are, the pixel data a short BMP lacks, a GIF's screen,
// and the resolutions Qt does not report.
#pragma once

#include <QImage>
#include <QSize>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace convert::detail {

using Bytes = std::string;

// The whole of a regular file; nothing, with `error` set, when it cannot be read.
std::optional<Bytes> readWholeFile(const std::string& path, int& error);

// What the PDF needs to know about a JPEG stream it embeds as it is.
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

// Walks the marker segments and skips the entropy-coded data of each scan, so that a file cut
// short is noticed here rather than by whoever opens the PDF.
JpegInfo readJpeg(const Bytes& d);

// Huffman coding spends at least one bit on each 8x8 block of the full-resolution component
// (its DC difference, in the first scan that carries it), so a frame whose scans hold fewer
// bytes than that lacks most of its picture: a header that claims a size its data never fills.
// Arithmetic coding can do with less and is left to the decoder.
bool scansTooShort(const JpegInfo& j);

// What PDF's DCTDecode reads everywhere: Huffman-coded 8-bit baseline, extended or progressive
// frames in grey, RGB or CMYK. Anything else is decoded and stored losslessly instead.
bool embeddable(const JpegInfo& j);

// Whether a Windows bitmap lacks pixel data its header promises: rows cut off, or a
// run-length stream that stops before its end-of-bitmap code.
bool bmpIncomplete(const Bytes& d);

// Every frame of a GIF is drawn on its whole logical screen, which Qt's reader does not report
// as the image's size before it has decoded the first frame.
QSize gifScreen(const Bytes& d);

// A page's image as it is stored: its pixels, its resolution (0 where the file names none) and
// Exif's orientation, which the page applies.
struct PageImage
{
    int width = 0;
    int height = 0;
    double dpiX = 0;
    double dpiY = 0;
    int orientation = 1; // Exif's numbering, 1 to 8
};

// A plain PNG's compressed rows are what PDF's Flate with PNG predictors reads, so they go into
// the PDF as they are, neither decoded nor compressed again.
struct StoredPng
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int depth = 0;
    int colourType = 0; // 0 grey, 2 RGB, 3 palette
    Bytes rows;         // the zlib stream of the IDAT chunks, joined
    Bytes palette;      // red, green, blue of each entry
};

// The rows of a PNG that PDF can take as they are: not interlaced, grey, RGB or palette without
// transparency, every chunk whole. Anything else is decoded and stored with PredictedRows.
std::optional<StoredPng> storedPng(const Bytes& d);

// A PNG's own pHYs chunk: Qt cannot say whether a file named no resolution at all.
std::optional<std::pair<double, double>> pngDensity(const Bytes& d);

// The resolution a reader left in the image, or 0 where it only left QImage's default.
std::pair<double, double> frameDensity(const QImage& img);

} // namespace convert::detail
