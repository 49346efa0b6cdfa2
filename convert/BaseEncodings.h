// The base encodings a simple font's /Encoding may name, as glyph names by code.
#pragma once

#include <string>
#include <string_view>

namespace convert {

// The glyph that `code` stands for in the base encoding named `encoding` ("/StandardEncoding",
// "/WinAnsiEncoding" or "/MacRomanEncoding"); empty for .notdef, a code out of 0 to 255, or an
// encoding not among them.
std::string_view BaseEncodingGlyph(std::string_view encoding, int code);

// The characters a glyph's name stands for, as the Adobe Glyph List reads names: a suffix after
// a period is a variant's ("a.sc"), parts joined by underscores a ligature's ("f_i"), "uni"
// followed by groups of four hex digits and "u" by four to six name the characters themselves,
// and the names of the base encodings' glyphs and the common ligatures are known. Empty when any
// part is not known.
std::u32string GlyphText(std::string_view glyph);

} // namespace convert
