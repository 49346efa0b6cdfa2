// The preset's settings as Ghostscript pdfwrite parameters, and what Ghostscript's own output
// says about how the run went.
#pragma once

#include "presets/PresetSettings.h"

#include <string>
#include <vector>

namespace convert {

struct GhostscriptJob
{
    presets::PresetSettings settings;
    std::string input;            // absolute, so it never reads as a switch or an IO device
    std::string output;           // absolute
    std::string temporaryFolder;  // Ghostscript's own, empty
    bool eps = false;             // crop to the bounding box
    std::string pdfaDefinition;   // the PostScript file that adds the output intent, for PDF/A
    std::string iccProfile;       // the sRGB profile that file reads
    std::string title;            // UTF-8, for a document that has none of its own
    bool titleAfterInput = false; // for a PDF, whose reader drops a title given before it
    int resolution = 0;           // for what must become an image (transparency under PDF/A-1)
    bool keepRotation = false;    // a PDF, whose pages keep the orientation they have
    int lastPage = 0;             // the pages after it are not made; 0 for all
};

// The whole argument vector, "gs" first.
std::vector<std::string> GhostscriptArguments(const GhostscriptJob& job);

// Whether Ghostscript converts every colour to sRGB under the preset: its own conversion, or
// PDF/A's sRGB output intent.
bool ConvertsToSrgb(const presets::PresetSettings& s);

// JPEG quantisation by a preset's quality, as Ghostscript's QFactor and as libjpeg's quality.
struct JpegLevel
{
    double qFactor = 0.76;
    bool subsampled = true; // chroma at half resolution both ways
    int quality = 62;       // libjpeg's 1 to 100 for the same tables
};
JpegLevel JpegLevelFor(const std::string& quality);

// Ghostscript's whole environment: what it needs to find programs, fonts and the user's
// language, with its temporary folder at `temporaryFolder`. -dSAFER lets a document read, write
// and delete anything in that folder, so it must be one of Ghostscript's own and hold nothing
// else; nothing of the desktop session (display, runtime folder, session bus) is passed on.
std::vector<std::string> GhostscriptEnvironment(const std::string& temporaryFolder);

// The sRGB profile Ghostscript ships, or empty.
std::string FindSrgbProfile();
// One of the colour profiles Ghostscript ships ("default_cmyk.icc"), or empty.
std::string FindGhostscriptProfile(const std::string& file);

// The PDF/A definition file's text: the output intent with the profile at `iccPath`.
std::string PdfaDefinition(const std::string& iccPath, const std::string& outputCondition);

// UTF-8 text as a PDF text string literal (UTF-16 in hex), for pdfmarks.
std::string PdfTextString(const std::string& utf8);

// A path as a PostScript string literal, every byte kept.
std::string PostScriptString(const std::string& bytes);

// The error lines of Ghostscript's output; empty when it reported none. Ghostscript can end
// with status 0 after errors, so the text decides as much as the status does.
std::string GhostscriptErrors(const std::string& standardError, const std::string& standardOutput);

} // namespace convert
