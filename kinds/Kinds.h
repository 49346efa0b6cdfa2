// What kind of document a file holds, told from its content alone, never from its name: the
// kinds the converter has an engine for. The dialog asks before it hands a document over and
// the converter before it picks its engine, so the two always agree on what can be converted.
#pragma once

#include <QtGlobal>

#include <string>

namespace kinds {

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
// or OpenXPS package). A file that cannot be opened is Unknown. Paths are byte strings: names
// that are not UTF-8 work. Images are read through Qt's image readers, which want the
// application object to exist.
SourceKind DetectSourceKind(const std::string& path);
// The same without asking Qt's image readers, so that it can run before the application object
// exists: an image reads as Unknown.
SourceKind DetectDocumentKind(const std::string& path);

// The kinds that can be converted, for a sentence that tells the user why a file was refused.
inline constexpr const char* kConvertibleKinds = QT_TRANSLATE_NOOP(
    "SaveAsOrlixPDF", "These kinds of files can be converted: PDF, PostScript and EPS documents, "
                      "XPS and OpenXPS documents, and images (PNG, JPEG, TIFF, GIF, BMP, WebP "
                      "and others).");

} // namespace kinds
