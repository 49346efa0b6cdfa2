// The bounded reader, save-as-orlix-pdf-read-pdf: the program the converter starts, beside
// itself, to read a PDF it did not make before it reads it itself (ForeignPdf.h). It links qpdf
// and the C++ library alone, so that it starts in milliseconds rather than in the time the
// converter's Qt libraries take to load. What both sides say to each other is here.
//
//   save-as-orlix-pdf-read-pdf [--insert-target] < document.pdf
//
// The document comes on standard input. Exit status kRead when it was read, its pages and the
// pixels on its fullest page and in all on standard output ("PAGES LARGEST ALL\n"); kRefused
// when qpdf refused it (its words on standard error); kOutOfMemory when an allocation failed
// or the reading thread could not be started. Anything else, or a signal, means that the
// reading did not come through.
#pragma once

namespace convert::reader {

inline constexpr const char* kProgram = "save-as-orlix-pdf-read-pdf";
// The document is a PDF an insert extends, read as PdfInsertion reads one.
inline constexpr const char* kInsertTargetArgument = "--insert-target";

inline constexpr int kRead = 0;
inline constexpr int kRefused = 1;
inline constexpr int kOutOfMemory = 3;

} // namespace convert::reader
