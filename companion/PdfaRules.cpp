/*
 * Lists the attribute values a PDF/A part fixes and words the reason for each group, for the
 * editor to apply and show.
 */
#include "companion/PdfaRules.h"

#include "platform/Text.h"
#include "presets/PresetSettings.h"

#include <QLatin1String>

namespace companion {

// The editor releases its controls by walking the list for part 1, so the attributes must be the
// same for each part; only the values may differ.
std::vector<Requirement> Requirements(int part)
{
    if (part <= 0)
        return {};
    // Part 1 gives "1.4"; parts 2 and 3 both give "1.7".
    return {{"General", "Compatibility", part == 1 ? "1.4" : "1.7"},
            {"General", "Optimize", "false"},
            {"Fonts", "EmbedAll", "true"},
            {"Color", "Conversion", "sRGB"},
            {"Color", "OutputIntent", "sRGB IEC61966-2.1"},
            {"Security", "Encrypt", "false"}};
}

QString ReasonFor(const QString& element, int part, const QString& level)
{
    const char* text = nullptr;
    if (element == QLatin1String("General"))
        text = part == 1 ? QT_TRANSLATE_NOOP(
                               "SaveAsOrlixPDF",
                               "Some settings are fixed because %@ is based on PDF 1.4 and is not "
                               "optimised for fast web view.")
                         : QT_TRANSLATE_NOOP(
                               "SaveAsOrlixPDF",
                               "Some settings are fixed because %@ is based on PDF 1.7 and is not "
                               "optimised for fast web view.");
    else if (element == QLatin1String("Fonts"))
        text = QT_TRANSLATE_NOOP(
            "SaveAsOrlixPDF",
            "Some settings are fixed because %@ requires every font to be embedded.");
    else if (element == QLatin1String("Color"))
        text = QT_TRANSLATE_NOOP(
            "SaveAsOrlixPDF",
            "Some settings are fixed because %@ requires colours in sRGB and an sRGB "
            "output intent.");
    else if (element == QLatin1String("Security"))
        text = QT_TRANSLATE_NOOP("SaveAsOrlixPDF",
                                 "Some settings are fixed because %@ does not allow encryption.");
    // The sentence is translated first and the level put in for %@ afterwards. A group without a
    // sentence, such as "Images", gives an empty string.
    return text ? platform::format(platform::localized(text), {level}) : QString();
}

int PdfaPart(const std::string& conformance)
{
    // The settings object itself works out the part, so the editor keeps no second list of levels.
    presets::PresetSettings s;
    s.standards.conformance = conformance;
    return s.pdfaPart();
}

} // namespace companion
