// Opening files the desktop's way. GIO reads the MIME applications rules (mimeapps.list in every
// configuration and data folder, desktop-specific lists, mimeinfo.cache) and runs an entry's
// Exec line with its field codes and quoting, as every GTK and GNOME program does.
#pragma once

#include "platform/Failure.h"

#include <string>

namespace convert {

// Opens the PDF with the desktop's application for PDFs, but never with this program: its own
// desktop entry offers it for PDFs and may even be the default. The application starts in a
// session of its own, so it outlives the converter and the dialog that waits on it. A failure
// names the file and says why.
platform::Expected<void> OpenPdf(const std::string& path);

// Opens a folder with the desktop's application for folders; false when none started.
bool OpenFolder(const std::string& folder);

// The file: URI of a path; bytes that are not UTF-8 are escaped, so the URI leads back to them.
std::string FileUri(const std::string& path);

} // namespace convert
