// What a reader moves through a PDF with: its bookmarks (the outline) and its links. Ghostscript
// keeps them as they are in most PDFs, but drops every bookmark and link that leads through a
// named destination by a GoTo action when the name stands for a bare destination array, which is
// how xdvipdfmx (XeLaTeX) writes all of them. So after the engine they are carried over from the
// source where the result lost them, page for page.
#pragma once

#include <string>

class QPDF;

namespace convert {

struct CarriedNavigation
{
    int bookmarks = 0; // outline items carried over, the outline then being the source's
    int links = 0;     // link annotations carried over
    // The result lost bookmarks or links, but its pages are not the source's one for one (other
    // sizes, another count), so nothing was carried over.
    bool lostUnmapped = false;
};

// Into `result`, the engine's reading of the PDF at `source`: the source's outline when the
// result has fewer bookmarks, and the source's links on each page where the result has fewer,
// both leading to the result's own pages. Nothing of what the result kept is doubled: what is
// carried over replaces it. `printable` marks every link for printing, as PDF/A asks, and keeps
// to the actions PDF/A allows. Throws with qpdf's words when the source cannot be read.
CarriedNavigation CarryOverNavigation(const std::string& source, QPDF& result, bool printable);

// Every named destination the outline and links of `pdf` lead through, written out as the
// page and place it names: the names stay behind when the pages are copied into another file.
void MakeDestinationsExplicit(QPDF& pdf);

// The bookmarks of `pdf`, all levels.
int OutlineItemCount(QPDF& pdf);

} // namespace convert
