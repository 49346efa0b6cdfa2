// What a reader acts on in a PDF: its bookmarks (the outline), its links and its form fields.
//
// Ghostscript keeps bookmarks and links as they are in most PDFs, but drops every one that leads
// through a named destination by a GoTo action when the name stands for a bare destination
// array, which is how xdvipdfmx (XeLaTeX) writes all of them. So after the engine they are
// carried over from the source where the result lost them, page for page.
#pragma once

#include "presets/PresetSettings.h"

#include <string>

class QPDF;

namespace convert {

struct CarriedNavigation
{
    int bookmarks = 0; // outline items carried over, the outline then being the source's
    int links = 0;     // link annotations carried over
    // Bookmarks and links carried over without their action, one the PDF cannot keep (a program
    // started, a script, another file, a viewer command PDF/A does not allow): they are there,
    // but do nothing.
    int actionsLeftOut = 0;
    // Files, sounds and films attached to the document that the PDF/A made does not allow (PDF/A-1
    // no files, PDF/A-2 files that are not PDF/A): taken out of the result, attached to a page
    // or to the document itself.
    int attachmentsLeftOut = 0;
    // The files attached to the document itself, which the engine dropped, were carried over.
    bool attachments = false;
    // The result lost bookmarks or links, or changed its outline, but its pages are not the
    // source's one for one (other sizes, another count), so nothing was carried over.
    bool lostUnmapped = false;
};

// Into `result`, the engine's reading of the PDF `source` (a reading that is the caller's own:
// its named destinations are resolved in it): the source's outline when the result's is not the
// same tree (fewer bookmarks, others nested, some that lead nowhere), and the source's links on
// each page where the result has fewer, both leading to the result's own pages. Nothing of what
// the result kept is doubled: what is carried over replaces it. Under PDF/A (`pdfaPart` above 0)
// every link is marked for printing and keeps to the actions PDF/A allows; a link or bookmark
// whose action it cannot keep stays, without it. Under PDF/A-1 the files attached to the
// document itself, which the engine drops, are counted as left out; otherwise they are carried
// over (for PDF/A-2 and -3 to be kept to what they allow, by LeaveOutWhatPdfaForbids). A popup
// is linked again to the note it shows, which the engine unlinks. Throws with qpdf's words when
// a part of the source cannot be read.
CarriedNavigation CarryOverNavigation(QPDF& source, QPDF& result, int pdfaPart);

struct PdfaLeftOut
{
    int actions = 0;     // links and bookmarks that stay without their action
    int attachments = 0; // files, sounds and films taken out
};

// Takes out of `pdf` what the part `pdfaPart` of PDF/A does not allow in what the engine kept:
// the actions of links and bookmarks it does not allow (they stay, doing nothing), sounds and
// films, and attached files, on pages and in the document's own list, that the part does not
// allow (part 1 none, part 2 only PDF/A files, whose metadata claims part 1 or 2), each with its
// popup; notes get the flags part 1 asks for. Under part 3 every attached file is described as it
// asks (both names, its relationship to the document, its type, its date) and listed in the
// catalogue's /AF. It needs nothing of the source, so a result is made what it claims to be even
// when the source could not be read again.
PdfaLeftOut LeaveOutWhatPdfaForbids(QPDF& pdf, int pdfaPart);

// Every named destination the outline and links of `pdf` lead through, written out as the
// page and place it names: the names stay behind when the pages are copied into another file.
void MakeDestinationsExplicit(QPDF& pdf);

// The bookmarks of `pdf`, all levels.
int OutlineItemCount(QPDF& pdf);

// The link annotations on the pages of `pdf`.
int LinkCount(QPDF& pdf);

// Ghostscript draws a form's fields onto the pages, where they can no longer be filled in. Under
// a preset that allows a form (all but PDF/A-1) and keeps the pages' size, so that each page maps
// onto the source's, it is handed the document without its fields instead, and they are carried
// over to its result afterwards, with their values and appearances. A signed form is not: its
// signature would not hold for the rewritten file.
bool FormStaysFillable(const presets::PresetSettings& settings);

// Writes into `output` a copy of the PDF at `path` without its form: no widget annotations on
// its pages and no /AcroForm. False, with nothing written, when it has no form fields, is signed,
// or qpdf would have to repair it (the engine then reads it as it is).
bool WriteWithoutForm(const std::string& path, const std::string& output);

// Into `result`, the engine's reading of the PDF at `source` written without its form: the
// source's form fields and their widgets, each on its page. `printable` marks the widgets for
// printing and asks no viewer to draw them anew, as PDF/A asks. Answers how many fields were
// carried over; nothing when the pages do not map one to one. Throws with qpdf's words when the
// source cannot be read.
int CarryOverForm(const std::string& source, QPDF& result, bool printable);

} // namespace convert
