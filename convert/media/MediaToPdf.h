// The converter's readers for what Ghostscript does not read: XPS / OpenXPS (libgxps) and
// images (Qt's image readers, JPEG bytes embedded as they are), plus the sniffing that picks
// an engine from a file's content. Each writes a complete PDF to a path the caller chose (a
// temporary file beside the destination); the caller owns moving it into place. After a
// failure or a cancel the file may hold a partial PDF, which the caller removes.
#pragma once

#include <functional>
#include <string>

namespace convert {

enum class SourceKind
{
    Unknown,
    PostScript,
    Eps,
    Pdf,
    Xps,
    Image
};

// Decided from the file's first bytes (and, for ZIP containers, the entries that make an XPS
// or OpenXPS package), never from the name. A file that cannot be opened is Unknown. Paths
// are byte strings: names that are not UTF-8 work.
SourceKind DetectSourceKind(const std::string& path);
// The same without asking Qt's image readers, so that it can run before the application object
// exists: an image reads as Unknown.
SourceKind DetectDocumentKind(const std::string& path);

// Polled between pages; true when the user has cancelled.
using CancelCheck = std::function<bool()>;
// Called after each page with the page number (from 1) and the total when it is known, or 0.
using PageProgress = std::function<void(int page, int total)>;

struct MediaResult
{
    bool ok = false;
    bool cancelled = false;
    int pages = 0;
    std::string error; // a sentence for the user when !ok and !cancelled
};

// One page per image or frame, each sized from the image's own resolution (72 dpi when it has
// none). A JPEG's bytes become the image stream unchanged; other images go in losslessly.
MediaResult ImageToPdf(const std::string& source, const std::string& outPdf,
                       const CancelCheck& cancelled = {}, const PageProgress& progress = {});

// Every page of every fixed document of the package, in order.
MediaResult XpsToPdf(const std::string& source, const std::string& outPdf,
                     const CancelCheck& cancelled = {}, const PageProgress& progress = {});

} // namespace convert
