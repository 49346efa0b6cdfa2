// A PDF the converter did not make (the document, or the PDF an insert extends) is read by qpdf,
// which walks page trees, chains of stream lengths and name trees by recursion: a document
// nested deeply enough ends whatever process reads it, past any exception handler. So such a PDF
// is first read in a child process, by the bounded reader installed beside the converter
// (convert/reading/ReaderProtocol.h), with bounds on its memory and time and half the stack the
// converter's own threads have, in every way the converter reads it afterwards
// (ReadAsTheConverterWould). The same library on the same bytes recurses as deeply
// in both, so when the copy came through, the converter's own reading, with twice the room,
// does too; when it did not, the document is refused before anything is written.
#pragma once

#include "platform/Failure.h"

#include <atomic>
#include <string>

namespace convert {

// The most pages a document may have: well above the longest real documents (legal
// compilations, catalogues: some thousands of pages), so that a file of pages without end
// (100,000 of a PDF keep Ghostscript busy for a quarter of an hour) is refused. A PDF is
// counted before Ghostscript starts; a PostScript document only says how many it makes by
// making them, so Ghostscript stops making them one page past the budget.
inline constexpr int kPageBudget = 25'000;

enum class ForeignPdf
{
    Document,
    InsertTarget
};

// Whether the PDF open at `fd` (read from its start; the offset is left anywhere) reads within
// bounds. qpdf's own refusals (not a PDF, a password) are not failures here: the converter's
// reading meets them the same way and says so in its words. A failure names `shownName`; a
// cancelled reading is one too, so that nothing reads the document unbounded after it. A
// document to convert is also held to a budget of pages and image pixels, so that Ghostscript
// is not kept busy for minutes by a file made for it.
platform::Expected<void> ReadsWithinBounds(int fd, ForeignPdf what, const std::string& shownName,
                                           const std::atomic<bool>& cancel);

} // namespace convert
