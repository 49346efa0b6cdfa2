// What the converter changes in a PDF with qpdf after an engine has made the pages: write the
// file again (object streams, fast web view), make it ready for PDF/A, set its title. What only
// reads a PDF is in PdfQueries.h, inserting pages into an existing PDF in PdfInsertion.h.
#pragma once

#include "convert/PdfQueries.h"
#include "convert/Placement.h"
#include "files/UniqueFd.h"
#include "platform/Failure.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QPDF;

namespace convert {

struct RewriteOptions
{
    bool objectStreams = true; // objects compressed in object streams (PDF 1.5), or none at all
    bool linearize = false;    // fast web view
    bool pdfa = false;         // every stream's data ends with an end of line, as PDF/A asks
    // Every Flate stream inflated and compressed again at zlib's best level: slower, smaller.
    bool recompressFlate = false;
    // The preset allows PDF 1.5, which object streams need: an older file is raised to it.
    bool upToPdf15 = false;
};

// Writes into `output` a copy of the PDF at `path` made ready for PDF/A: every annotation
// marked for printing and none hidden, as PDF/A asks of each (Ghostscript drops the others,
// every link among them); and for PDF/A-1 (`pdfa1`), which allows no transparency, each page's
// resources cut to what its contents use, so that only the pages that really draw with
// transparency are turned into images (pgf puts its transparent states into every page's
// resources), and each Type 3 font whose glyphs Ghostscript would write past PDF/A-1's limits on
// numbers given a smaller glyph space. False, with nothing written, when nothing needs it, or
// when qpdf would have to repair the file (the engine then reads it as it is, and says what it
// repaired).
bool WritePdfaReady(const std::string& path, const std::string& output, bool pdfa1);

struct TitledWrite
{
    std::string title;
    // The PDF version to label it with; empty keeps the input's. MuPDF labels every file 1.7
    // whatever it holds, while what it writes from XPS is all PDF 1.4.
    std::string version;
    // zlib's fastest level for the streams qpdf compresses: MuPDF's page contents come
    // uncompressed and large (every glyph xpswrite drew as a path), and this makes them a
    // quarter of their size in a sixth of the default level's time, 25% larger than it.
    bool fastestCompression = false;
};
// Writes `input` into `output` with the title set in its document information.
platform::Expected<void> WriteWithTitle(const std::string& input, const std::string& output,
                                        const TitledWrite& how);

// The engine's PDF, read once: its checks and its writing come from the same reading, so a
// long document is parsed once, not once for each question asked of it.
class EnginePdf
{
public:
    EnginePdf();
    ~EnginePdf();
    EnginePdf(const EnginePdf&) = delete;
    EnginePdf& operator=(const EnginePdf&) = delete;
    // A failure, with qpdf's words, when it is not a PDF qpdf can read or has no pages:
    // converting `shownSource` made no pages.
    // A file not of ours (`ours` false) is read through the file rather than mapped: another
    // program that shortened it meanwhile would end the converter.
    platform::Expected<void> open(const std::string& path, const std::string& shownSource,
                                  bool ours = true);
    int pageCount() const;
    PdfaIdentification pdfaIdentification() const;
    // Shows each page whole: its crop, bleed, trim and art boxes taken away, so that a viewer
    // shows the media box. Ghostscript fits a page with a crop box to the paper but keeps the
    // crop box, scaled, which a viewer then shows smaller than the paper. False when no page
    // had any of them.
    bool showWholeMedia();
    // The title in its document information, or empty; and setting it there.
    std::string title() const;
    void setTitle(const std::string& title);
    int formFieldCount() const;
    PdfTraits traits() const;
    // Gives the document information and the XMP metadata the same `title`, and the document
    // information the dates the XMP metadata has, in the form PDF/A validators compare them in:
    // Ghostscript writes "Z00'00'", which they read as another time, and gives up on a title
    // that is not plain ASCII.
    void settlePdfaMetadata(const std::string& title);
    // Keeps every number in every content stream (pages, forms, patterns, Type 3 glyphs,
    // appearances) within PDF/A-1's limits: a real beyond ±32767 is written as the integer
    // nearest to it, which draws the same within half a unit, and an integer beyond ±2^31-1
    // as that bound. Ghostscript passes on the far coordinates of shapes a page clips away.
    // Answers how many numbers were rewritten; a failure, with qpdf's words, when a content
    // stream cannot be read, so that its numbers are not known to be within the limits.
    platform::Expected<int> keepPdfa1NumberLimits();
    // Sets right what PDF/A validators find wrong in the Type 3 fonts Ghostscript writes: an
    // encoding on a named base encoding, which PDFBox Preflight cannot read in a Type 3 font
    // and calls damaged, is written out in full, each code drawing the glyph it drew; and a
    // glyph's own width, which Ghostscript rounds, is made the one the font's widths give it.
    // Answers how many fonts were changed.
    int settleType3Fonts();
    // Writes it again into `output`. Streams are copied as the engine compressed them.
    platform::Expected<void> write(const RewriteOptions& options, TemporaryFile& output);
    // Takes out every action that would start a program, run a script, read data into a form or
    // send one to a file (Launch, JavaScript, ImportData, SubmitForm to anything but a web
    // address), wherever the document, its pages, links, form fields and outline hold one:
    // Ghostscript keeps some of them. Links to web pages and within the document stay. Answers
    // how many were taken out; the PDF must then be written from this reading. A failure, with
    // qpdf's words, names `shownSource`.
    platform::Expected<int> removeLiveActions(const std::string& shownSource);
    // The reading itself, for the steps on it that live in files of their own (Interactive.h).
    QPDF& document();

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

// Writes `output` from its start through `write`, which throws with qpdf's words; `failed` makes
// those words a failure. When both the writing and the closing fail, the closing's failure is
// told when `closingFirst`: it has the system's own error.
platform::Expected<void>
WriteInto(TemporaryFile& output, const std::function<void(FILE*)>& write,
          const std::function<platform::Failure(const std::string&)>& failed, bool closingFirst);

} // namespace convert
