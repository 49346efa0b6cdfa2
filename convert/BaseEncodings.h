// The base encodings a simple font's /Encoding may name, as glyph names by code.
#pragma once

#include <string_view>

namespace convert {

// The glyph that `code` stands for in the base encoding named `encoding` ("/StandardEncoding",
// "/WinAnsiEncoding" or "/MacRomanEncoding"); empty for .notdef, a code out of 0 to 255, or an
// encoding not among them.
std::string_view BaseEncodingGlyph(std::string_view encoding, int code);

} // namespace convert
