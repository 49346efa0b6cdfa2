// What the converter reads of a PDF with qpdf, changing nothing: its pages, whether it is
// damaged, its PDF/A identification, title, fonts, colours and images, and which pages are blank,
// show no image or draw with transparency.
#pragma once

#include "platform/Failure.h"

#include <cstdint>
#include <string>
#include <vector>

class QPDF;
class QPDFPageObjectHelper;

namespace convert {

// Whether a font's name ("Helvetica" or "/Helvetica") is one of the standard 14, which every
// reader draws, with a font of its own, where a PDF leaves it out.
bool IsStandardFont(std::string name);

// What a preset may forbid in a PDF as it is, read from what its pages draw (their contents,
// the forms and images these use, their annotations' appearances).
struct PdfTraits
{
    bool read = false; // false when something could not be read: then nothing below is known
    std::string version;
    bool encrypted = false;
    bool unembeddedFonts = false;         // a font the PDF leaves out, not one of the standard 14
    bool unembeddedStandardFonts = false; // one of the standard 14 left out
    bool otherColours = false;            // CMYK, spot colours, DeviceN or Lab anywhere
    double maxResolution = 0;             // pixels per inch of colour and grey images, as drawn
    double maxMonoResolution = 0;         // the same of bilevel images
};

// Page count of a PDF; or, when it is not a PDF qpdf can read or has no pages, that it is
// damaged, with qpdf's words.
platform::Expected<int> PdfPageCount(const std::string& path);

// Whether qpdf finds `path` damaged: it is no PDF qpdf can read, or qpdf had to repair it.
bool PdfNeedsRepair(const std::string& path);

// What the images of a PDF are, to tell whether a preset would change them.
struct ImageFacts
{
    double maxResolution = 0;     // pixels per inch on the page, the highest of any image
    double maxMonoResolution = 0; // the same of bilevel images (one bit a pixel), kept apart
    bool jpeg = false;            // some image is a JPEG
    bool other = false;           // some image is not
    bool gray = false;
    bool rgb = false;
    bool cmyk = false;
    bool alpha = false; // some image has a soft mask
};
ImageFacts ReadImageFacts(const std::string& path);

// The pages (from 1) that draw with transparency: PDF/A-1 allows none, so Ghostscript turns
// each of them into one image.
std::vector<int> PagesWithTransparency(const std::string& path);

// The title in a PDF's document information, or empty.
std::string PdfTitle(const std::string& path);

// The pages (from 1) of a PDF whose content streams paint nothing at all.
std::vector<int> BlankPdfPages(const std::string& pdf);

// The pages (from 1) of a PDF that show no image: none among their XObjects (also inside forms)
// and no inline image in their contents.
std::vector<int> PagesWithoutImages(const std::string& pdf);

// What the PDF/A check reads: the part and conformance from the XMP metadata, and whether the
// catalogue carries an output intent with an embedded profile.
struct PdfaIdentification
{
    int part = 0;
    std::string conformance;
    bool outputIntent = false;
    std::string outputCondition;
};
PdfaIdentification ReadPdfaIdentification(const std::string& path);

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
// What reads a document by recursion does it here too, so this is what a bounded child runs
// before the converter reads the document itself (ForeignPdf.h). Answers how much it draws.
PdfSize ReadAsTheConverterWould(const std::string& path, bool insertTarget);

// The same readings of a document qpdf has read already, for the steps that change it.
PdfTraits ReadTraits(QPDF& pdf);
PdfaIdentification IdentifyPdfa(QPDF& pdf);
// The XMP metadata of the catalogue, unfiltered, or empty.
std::string XmpMetadata(QPDF& pdf);
// The PDF/A part a PDF's bytes claim in their metadata, 0 for none or for bytes that are no PDF.
// PDF/A keeps its metadata unfiltered, so the claim is read without reading the file as a PDF.
int ClaimedPdfaPart(const std::string& bytes);
// XMP metadata without its PDF/A identification.
std::string WithoutPdfaClaim(const std::string& xmp);
// Whether the page's resources draw with transparency, forms and patterns inside them included.
bool DrawsWithTransparency(QPDFPageObjectHelper page);
// Has `pdf` read the file at `path` through a buffer of our own: qpdf's own reader asks the
// kernel for every few bytes it parses. Throws with qpdf's words.
void ReadBuffered(QPDF& pdf, const std::string& path);

} // namespace convert
