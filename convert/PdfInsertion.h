// Inserting the converted pages into an existing PDF with qpdf.
#pragma once

#include "convert/Placement.h"
#include "files/UniqueFd.h"
#include "platform/Failure.h"

#include <memory>
#include <string>

class QPDF;

namespace convert {

class EnginePdf;

// Inserting pages into an existing PDF, in two steps so that the existing file can be read
// while the new pages are still being made: load() reads and checks it (every object parsed,
// so that writing later is only writing), insert() writes it with the pages of `added` before
// (or after) its own pages. The existing pages are copied as they are.
class PdfInsertion
{
public:
    PdfInsertion();
    ~PdfInsertion();
    PdfInsertion(const PdfInsertion&) = delete;
    PdfInsertion& operator=(const PdfInsertion&) = delete;
    // Reads the stream (closed afterwards) of the file `name`. A failure, with qpdf's words,
    // when it is not a PDF qpdf can read, or when qpdf had to repair it: writing it out would
    // replace the user's file with qpdf's guess at it.
    platform::Expected<void> load(files::UniqueFile existing, const std::string& name);
    int pageCount() const;
    // The PDF/A part the existing file claims, 0 for none; and taking that claim away, for a
    // file that will no longer conform once other pages are in it.
    int pdfaPart() const;
    void dropPdfaClaim();
    // Writes the whole file into `output`, its pages copied from the reading `added` already
    // made, which stays open until then.
    platform::Expected<void> insert(EnginePdf& added, bool before, TemporaryFile& output);

private:
    void labelPages(QPDF& added, bool before, int basePages, int addedPages);

    struct Impl;
    std::unique_ptr<Impl> m;
    std::string m_name;
};

} // namespace convert
