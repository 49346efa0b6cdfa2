// The one rule for a name beside a taken one, which the dialog shows before OK and the
// converter follows when it places the PDF: the number goes after the whole stem, so
// "Scan(3).pdf" is followed by "Scan(3)(1).pdf", never by someone else's "Scan(4).pdf".
#pragma once

#include <string>

namespace files {

// `path` itself for 0, else its folder/stem(n).extension: "Report.pdf" → "Report(2).pdf".
std::string NumberedName(const std::string& path, unsigned n);
// The first of NumberedName(path, 0), (path, 1), … under which no directory entry lies (a
// dangling symbolic link holds its name too).
std::string FirstFreeNumberedName(const std::string& path);

} // namespace files
