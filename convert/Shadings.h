// A PDF's smooth shadings in sRGB before Ghostscript reads it. Told to convert colours,
// Ghostscript's pdfwrite writes a shading as a shading only when its colour space is already
// the output's (RGB or grey for sRGB); every other one (CMYK, a spot colour, Lab) it draws as an
// image at its own resolution, whatever the preset's, so a gradient of a few bytes becomes a
// picture of thousands.
#pragma once

#include <string>

namespace convert {

// Writes into `output` a copy of the PDF at `path` whose shadings drawn through a function
// (function-based, axial, radial, and meshes coloured by one) in a colour space other than RGB
// or grey are sRGB shadings of the same geometry: their colours sampled from the functions,
// through a spot colour's or DeviceN's tint transform, and converted as Ghostscript converts
// them, by Little CMS from the shading's own ICC profile, else from `cmykProfile`
// (Ghostscript's default CMYK profile; empty for the plain formula). False, with nothing
// written, when no shading needs it, or when qpdf would have to repair the file (Ghostscript
// then reads it as it is).
bool WriteShadingsInSrgb(const std::string& path, const std::string& output,
                         const std::string& cmykProfile);

} // namespace convert
