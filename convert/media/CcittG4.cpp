/*
 * Compresses a black-and-white picture to CCITT Group 4 by having libtiff write a one-strip TIFF
 * into a string, then reopening that string to take out the strip's encoded bytes without decoding
 * them. The callbacks in MemoryTiff share the string and one position, and stand in for a file's
 * read, write and seek. The picture arrives row by row through a callback; a failure to open,
 * write or read back gives nothing.
 */
#include "convert/media/ReaderParts.h"

#include <tiffio.h>

#include <algorithm>
#include <cstring>

namespace convert::detail {

namespace {

// A TIFF held in memory, for libtiff's client interface: its CCITT encoder is reached only
// through a file.
struct MemoryTiff
{
    std::string bytes;
    std::size_t at = 0;

    static tmsize_t read(thandle_t h, void* data, tmsize_t size)
    {
        auto* m = static_cast<MemoryTiff*>(h);
        // The position may lie past the end, and the inner min then makes this 0; with 100 bytes,
        // position 90 and 20 asked for, it is 10.
        const std::size_t n =
            std::min(std::size_t(size), m->bytes.size() - std::min(m->at, m->bytes.size()));
        std::memcpy(data, m->bytes.data() + m->at, n);
        m->at += n;
        return tmsize_t(n);
    }
    static tmsize_t write(thandle_t h, void* data, tmsize_t size)
    {
        auto* m = static_cast<MemoryTiff*>(h);
        if (m->bytes.size() < m->at + std::size_t(size))
            m->bytes.resize(m->at + std::size_t(size));
        std::memcpy(m->bytes.data() + m->at, data, std::size_t(size));
        m->at += std::size_t(size);
        return size;
    }
    static toff_t seek(thandle_t h, toff_t offset, int whence)
    {
        auto* m = static_cast<MemoryTiff*>(h);
        const std::size_t base = whence == SEEK_CUR   ? m->at
                                 : whence == SEEK_END ? m->bytes.size()
                                                      : 0;
        m->at = base + std::size_t(offset);
        return toff_t(m->at);
    }
    static int close(thandle_t) { return 0; }
    static toff_t size(thandle_t h) { return toff_t(static_cast<MemoryTiff*>(h)->bytes.size()); }
    // Answering 0 says that nothing can be mapped, so libtiff goes through read instead.
    static int map(thandle_t, void**, toff_t*) { return 0; }
    static void unmap(thandle_t, void*, toff_t) {}

    TIFF* open(const char* mode)
    {
        at = 0;
        return TIFFClientOpen("memory", mode, this, read, write, seek, close, size, map, unmap);
    }
};

} // namespace

std::optional<std::string> EncodeCcittG4(const BilevelRows& rows, int width, int height)
{
    MemoryTiff file;
    TIFF* out = file.open("w");
    if (!out)
        return std::nullopt;
    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, std::uint32_t(width));
    TIFFSetField(out, TIFFTAG_IMAGELENGTH, std::uint32_t(height));
    TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, 1);
    // Zero is white here, so the rows must come with a set bit for black.
    TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(out, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(out, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(out, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // One strip: PDF's filter reads one stream that runs from the first row to the last.
    TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, std::uint32_t(height));
    // A row is padded to whole bytes: 10 pixels take 2. The buffer serves every row in turn, so
    // what `rows` leaves unwritten keeps the row before.
    std::vector<unsigned char> row(std::size_t(width + 7) / 8);
    bool written = true;
    for (int y = 0; y < height && written; ++y) {
        rows(y, row.data());
        written = TIFFWriteScanline(out, row.data(), std::uint32_t(y), 0) == 1;
    }
    // Closing writes the directory, without which the string could not be opened for reading.
    TIFFClose(out);
    if (!written)
        return std::nullopt;
    TIFF* in = file.open("r");
    if (!in)
        return std::nullopt;
    std::optional<std::string> strip;
    const tmsize_t size = TIFFRawStripSize(in, 0);
    if (size > 0) {
        strip.emplace(std::size_t(size), '\0');
        if (TIFFReadRawStrip(in, 0, strip->data(), size) != size)
            strip.reset();
    }
    TIFFClose(in);
    return strip;
}

} // namespace convert::detail
