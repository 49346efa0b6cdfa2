// What the converter reads of a PDF with qpdf, changing nothing: its pages, whether it is
// damaged, its PDF/A identification, title, fonts, colours and images, and which pages are blank,
// show no image or draw with transparency.
#pragma once

#include "convert/reading/PdfReading.h"
#include "platform/Failure.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class QPDF;
class QPDFObjectHandle;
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

// The glyph names, without their slash, that an encoding's /Differences gives codes 0 to 255.
std::map<int, std::string> EncodingDifferences(QPDFObjectHandle encoding);

// Reads the PDF at `path`, lets `change` change it and, when it did, writes it to `output` for
// the engine, its objects as they were (nothing decoded, object streams kept). False when
// nothing changed, or when qpdf warned or failed: the engine then reads the source itself.
bool WriteChangedCopy(const std::string& path, const std::string& output,
                      const std::function<bool(QPDF&)>& change);

// The PDF/A identification of the PDF at `path`, or none when it cannot be read.
PdfaIdentification ReadPdfaIdentification(const std::string& path);

// The same readings of a document qpdf has read already, for the steps that change it.
PdfTraits ReadTraits(QPDF& pdf);

} // namespace convert
