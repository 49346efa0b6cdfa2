// What the engine makes of a PDF's fonts, set right or named after it ran.
//
// What a reader copies from a PDF's text: the Unicode each character code of a font stands for,
// which a font's /ToUnicode map says where its glyph names cannot.
//
// Ghostscript writes that map anew from the glyph names of each font it embeds, and gets some of
// them wrong: TeX's math fonts name their angle brackets "angbracketleft" and "angbracketright",
// which it maps to "ï" and "ð", so every ⟨argument⟩ of a LaTeX manual is copied as "ïargumentð".
// It writes the ligatures of CID-keyed fonts (LuaTeX's) as broken UTF-16, "fi" read as "椀".
// The source's own map knew better. So after the engine it is carried over from the source,
// character by character, wherever the result's font is the source's and its code stands for the
// same glyph.
#pragma once

#include <string>
#include <vector>

class QPDF;

namespace convert {

struct FontsCarriedOver
{
    int textMaps = 0; // fonts given the source's reading of their codes
    // Fonts the source names but does not hold, other than the standard 14, that the engine
    // embedded all the same: with glyphs of a font of this computer's that stands in for them,
    // which may look otherwise than the font the author chose.
    std::vector<std::string> substituted;
};

// Into `result`, the engine's reading of the PDF `source` (which is only read): for each font of
// the result whose name is a font of the source with a /ToUnicode map, the source's Unicode for
// every code that names the same glyph in both. A simple font's glyphs go by their names (its
// /Differences, or the embedded Type 1 program's own encoding); a CID-keyed font's with the
// identity encoding, whose codes are its glyphs' CIDs, by their widths, and only while the engine
// reads every code it maps to one character as the source does. What the result's map says of other
// codes stays; so does a code that the source's fonts of that name read differently. Throws with
// qpdf's words when a font cannot be read.
FontsCarriedOver CarryOverFonts(QPDF& source, QPDF& result);

} // namespace convert
