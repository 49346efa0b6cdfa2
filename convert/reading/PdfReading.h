// What the converter reads of a PDF it did not make with qpdf alone, and no Qt: the bounded
// reader (ReaderProtocol.h), a program of its own, runs it on a document before the converter
// reads that document itself, and starts in the time its reading takes rather than in the time
// the converter's libraries take to load. The converter's own readings share these parts.
#pragma once

#include <cstdint>
#include <string>

class QPDF;
class QPDFPageObjectHelper;

namespace convert {

// What the PDF/A check reads: the part and conformance from the XMP metadata, and whether the
// catalogue carries an output intent with an embedded profile.
struct PdfaIdentification
{
    int part = 0;
    std::string conformance;
    bool outputIntent = false;
    std::string outputCondition;
};

// How much a PDF asks an engine to draw: its pages, and the pixels of the images its pages show
// (forms and patterns aside), on the page that has most and in all.
struct PdfSize
{
    std::int64_t pages = 0;
    std::int64_t largestPagePixels = 0;
    std::int64_t pixels = 0;
};

// Every reading the converter makes of a PDF it did not make, the file at `path`: its pages,
// objects, title, PDF/A identification and transparency; for an insert's target also its page
// labels and a page inserted and the whole file written to nowhere. Throws with qpdf's words.
// What reads a document by recursion does it here too, so this is what the bounded reader runs
// before the converter reads the document itself (ForeignPdf.h). Answers how much it draws.
PdfSize ReadAsTheConverterWould(const std::string& path, bool insertTarget);

PdfaIdentification IdentifyPdfa(QPDF& pdf);
// The XMP metadata of the catalogue, unfiltered, or empty.
std::string XmpMetadata(QPDF& pdf);
// XMP metadata without its PDF/A identification.
std::string WithoutPdfaClaim(const std::string& xmp);
// The PDF/A part a PDF's bytes claim in their metadata, 0 for none or for bytes that are no PDF.
// PDF/A keeps its metadata unfiltered, so the claim is read without reading the file as a PDF.
int ClaimedPdfaPart(const std::string& bytes);
// Whether the page's resources draw with transparency, forms and patterns inside them included.
bool DrawsWithTransparency(QPDFPageObjectHelper page);
// Has `pdf` read the file at `path` through a buffer of our own: qpdf's own reader asks the
// kernel for every few bytes it parses. Throws with qpdf's words.
void ReadBuffered(QPDF& pdf, const std::string& path);

} // namespace convert
