// What a reader copies from a PDF's text: the Unicode each character code of a font stands for,
// which a font's /ToUnicode map says where its glyph names cannot.
//
// Ghostscript writes that map anew from the glyph names of each font it embeds, and gets some of
// them wrong: TeX's math fonts name their angle brackets "angbracketleft" and "angbracketright",
// which it maps to "ï" and "ð", so every ⟨argument⟩ of a LaTeX manual is copied as "ïargumentð".
// The source's own map knew better. So after the engine it is carried over from the source,
// character by character, wherever the result's font is the source's and its code stands for the
// same glyph.
#pragma once

#include <string>

class QPDF;

namespace convert {

// Into `result`, the engine's reading of the PDF at `source`: for each simple font of the result
// whose name is a font of the source with a /ToUnicode map, the source's Unicode for every code
// that names the same glyph in both (its /Differences, or the embedded Type 1 program's own
// encoding). What the result's map says of other codes stays. A code whose glyph is not known in
// both, or that the source's fonts of that name map differently, keeps the result's reading.
// Answers how many fonts were given the source's reading. Throws with qpdf's words when the
// source cannot be read.
int CarryOverCopiedText(const std::string& source, QPDF& result);

} // namespace convert
