// Ghostscript writes an image anew each time a page draws it through a soft mask or a
// transparency group: a picture a document shows on every page is then in the PDF as many times
// as it is shown (10 images of a conference talk became 122, doubling the file).
#pragma once

class QPDF;

namespace convert {

// Makes each image XObject of `pdf` that is another's copy, byte for byte (its data as stored,
// its dictionary once the images it refers to are shared too), that other one: every reference
// leads to the first, and the copies are left for the writer to drop. No page's look changes.
// Answers how many copies were dropped.
int ShareIdenticalImages(QPDF& pdf);

} // namespace convert
