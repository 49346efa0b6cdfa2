// What the engine makes of a PDF's fonts, set right or named after it ran.
//
// What a reader copies from a PDF's text: the Unicode each character code of a font stands for,
// which a font's /ToUnicode map says where its glyph names cannot.
//
// Ghostscript writes that map anew from the glyph names of each font it embeds, and gets some of
// them wrong: TeX's math fonts name their angle brackets "angbracketleft" and "angbracketright",
// which it maps to "ï" and "ð", so every ⟨argument⟩ of a LaTeX manual is copied as "ïargumentð".
// It writes the ligatures of CID-keyed fonts (LuaTeX's) as broken UTF-16, "fi" read as "椀".
// A simple TrueType font without a map, read by its encoding's glyph names (MacRoman's, as Mac
// OS X writes them), it writes as WinAnsi with the same codes: "ﬁ" copied as "Þ", curly quotes as
// "Ò" and "Ó". The source's own map, or its names, knew better. So after the engine it is carried
// over from the source, character by character, wherever the result's font is the source's and its
// code stands for the same glyph.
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
// the result whose name is a font of the source, the source's Unicode for every code that names
// the same glyph in both: as the source's /ToUnicode map reads it, or where a simple font has
// none but names an encoding, as its glyph's name does (the encoding over its base encoding, read
// by the Adobe Glyph List's names). A simple font's glyphs go by their names (its /Differences, or
// the embedded Type 1 program's own encoding); a TrueType font the engine writes without them
// (or CID-keyed with one-byte codes, as for PDF/A-1) keeps the source's codes for its glyphs; a
// CID-keyed font's with the identity encoding, whose codes are its glyphs' CIDs, by their widths,
// and only while the engine reads every code it maps to one character as the source does. What the
// result's map says of other codes stays; so does a code that the source's fonts of that name read
// differently. Throws with qpdf's words when a font cannot be read.
FontsCarriedOver CarryOverFonts(QPDF& source, QPDF& result);

// A form carried over from the source (Interactive.h) keeps its fonts as the source had them,
// and a form's fonts are mostly only named: a viewer then draws and edits its fields with a font
// of its own, and the PDF breaks the preset's promise to embed fonts. So they are embedded as
// Ghostscript embeds a page's fonts, stand-ins for those this computer lacks included: it reads
// a page of ours that shows every code of each, and each form font becomes the font it made of
// that. A font with every code of its encoding is what a viewer needs to edit a field; a whole
// font file (the stand-in's hundreds of glyphs for other scripts) would be most of a small
// form's size.

// Writes to `path` a PDF of one page that shows every code of each font the form of `pdf` draws
// its fields with (the form's default resources, each field's and widget's own, and those of
// the widgets' appearances) that holds no font program and that the preset embeds: every one
// when `embedAll`, else all but the standard 14. An engine reading it embeds each as it would
// on a page of the document. Answers how many fonts it shows; with none, nothing is written.
// A font written into a resource dictionary directly is made an object of its own there.
int WriteFormFontSampler(QPDF& pdf, bool embedAll, const std::string& path);

struct FormFontsEmbedded
{
    int embedded = 0;
    // Fonts that are not one of the standard 14, embedded with a stand-in's glyphs (which the
    // user hears of as the document's other stand-ins), and fonts that are still not embedded:
    // one the engine did not embed, or one no page of ours can show (CID-keyed).
    std::vector<std::string> standIns;
    std::vector<std::string> notEmbedded;
};

// Makes each font the sampler of `pdf` showed (the same `embedAll`) the font the engine embedded
// for it in `sampled`, its PDF of the sampler; with `sampled` empty (the engine failed), names
// them all as not embedded. Each keeps its own map to Unicode. Throws with qpdf's words when
// `sampled` cannot be read.
FormFontsEmbedded EmbedSampledFormFonts(QPDF& pdf, bool embedAll, const std::string& sampled);

} // namespace convert
