// What a PDF/A level fixes in a preset, as the converter makes it, and the sentences that tell
// the user why a control cannot be changed while it is chosen.
#pragma once

#include <QString>

#include <string>
#include <vector>

namespace companion {

// A value the level requires of an attribute.
struct Requirement
{
    const char* element;
    const char* name;
    std::string value;
};

// What a PDF/A level fixes, as the converter makes it: fonts embedded, colours in sRGB with its
// output intent, no encryption, no fast web view, and the PDF version the standard is based on.
// Nothing for part 0, no PDF/A.
std::vector<Requirement> Requirements(int part);
// Why a group's controls are fixed under PDF/A-`part`, named `level` as the list shows it;
// empty for a group it fixes nothing in.
QString ReasonFor(const QString& element, int part, const QString& level);
// The PDF/A part a conformance value stands for; 0 for none.
int PdfaPart(const std::string& conformance);

} // namespace companion
