// Opening the finished PDF with the desktop's application for PDFs, but never with this program:
// its own desktop entry offers it for PDFs and may even be the default. The lookup follows the
// freedesktop MIME applications rules (mimeapps.list defaults and additions, then each
// folder's mimeinfo.cache), and the chosen entry's Exec line is run as an argument vector.
#pragma once

#include <string>
#include <vector>

namespace convert {

// The desktop entry ids offered for application/pdf, most preferred first, this program's own
// entry left out.
std::vector<std::string> PdfApplications();

// The argument vector an entry's Exec line gives for one file, or empty when it has none.
std::vector<std::string> ExecArguments(const std::string& execLine, const std::string& file);

// Starts the first application that can be started; false when there was none.
bool OpenPdf(const std::string& path);

} // namespace convert
