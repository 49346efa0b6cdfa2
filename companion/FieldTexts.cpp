/*
 * Holds the wording for the preset editor as two constant tables, one for attributes and one for
 * tabs. The strings are untranslated keys: the editor passes them through platform::localized when
 * it builds a control, so the tables do not depend on the language. Entries are found by element
 * and attribute name, never by position. The editor walks the preset table's rules and looks up
 * words for each, so an entry here adds no control by itself.
 */
#include "companion/FieldTexts.h"

#include <QLatin1String>
#include <QtGlobal>

namespace companion {

// Built on the first call and kept until the program ends, which is why TextFor may hand out
// pointers into it.
const std::vector<FieldText>& FieldTexts()
{
    // Each entry gives the element, name, label, unit and choice texts. QT_TRANSLATE_NOOP only
    // marks a string for the translation tools and leaves it unchanged. The letter after "&" is
    // the keyboard shortcut; within a tab the letters differ, and none is N, D, L or T, which the
    // editor's own labels and buttons use. A choice's first string must equal the table's value
    // exactly, as "jpeg" does for "JPEG"; a value without a match is listed under its raw text.
    // The unit is used for whole-number attributes, and null means none.
    static const std::vector<FieldText> texts = {
        {"General",
         "Compatibility",
         QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "&Compatibility:"),
         nullptr,
         {{"1.3", QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "PDF 1.3 (Acrobat 4 and later)")},
          {"1.4", QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "PDF 1.4 (Acrobat 5 and later)")},
          {"1.5", QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "PDF 1.5 (Acrobat 6 and later)")},
          {"1.6", QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "PDF 1.6 (Acrobat 7 and later)")},
          {"1.7", QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "PDF 1.7 (Acrobat 8 and later)")}}},
        {"General",
         "ObjectCompression",
         QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Compress the document's &object structure"),
         nullptr,
         {}},
        {"General",
         "Optimize",
         QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Optimi&ze for fast web view"),
         nullptr,
         {}},
        {"General",
         "PageSize",
         QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "&Page size:"),
         nullptr,
         {{"", QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "As in the document")},
          {"letter", QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "US Letter")},
          {"legal", QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "US Legal")},
          {"a4", QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "A4")},
          {"a3", QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "A3")},
          {"a5", QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "A5")}}},
        {"Images",
         "ColorResolution",
         QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "&Colour images:"),
         QT_TRANSLATE_NOOP("SaveAsOrlixPDF", " dpi"),
         {}},
        {"Images",
         "GrayResolution",
         QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "&Greyscale images:"),
         QT_TRANSLATE_NOOP("SaveAsOrlixPDF", " dpi"),
         {}},
        {"Images",
         "MonoResolution",
         QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "&Monochrome images:"),
         QT_TRANSLATE_NOOP("SaveAsOrlixPDF", " dpi"),
         {}},
        {"Images",
         "Downsample",
         QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Do&wnsampling:"),
         nullptr,
         {{"none", QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Off")},
          {"average", QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Average")},
          {"subsample", QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Subsample")},
          {"bicubic", QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Bicubic")}}},
        {"Images",
         "Compression",
         QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Compr&ession:"),
         nullptr,
         {{"jpeg", QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "JPEG")},
          {"flate", QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "ZIP (lossless)")}}},
        {"Images",
         "Quality",
         QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "JPEG &quality:"),
         nullptr,
         {{"minimum", QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Minimum")},
          {"low", QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Low")},
          {"medium", QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Medium")},
          {"high", QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "High")},
          {"maximum", QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Maximum")}}},
        {"Fonts", "EmbedAll", QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "&Embed all fonts"), nullptr, {}},
        {"Fonts",
         "Subset",
         QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "&Subset embedded fonts"),
         nullptr,
         {}},
        {"Fonts",
         "SubsetBelowPercent",
         QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Subset &when less of a font is used than:"),
         QT_TRANSLATE_NOOP("SaveAsOrlixPDF", " %"),
         {}},
        {"Color",
         "Conversion",
         QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Colour &conversion:"),
         nullptr,
         {{"none", QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Leave colours unchanged")},
          {"sRGB", QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Convert to sRGB")},
          {"gray", QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Convert to greyscale")},
          {"CMYK", QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Convert to CMYK")}}},
        {"Color",
         "PreserveOverprint",
         QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Preserve &overprint settings"),
         nullptr,
         {}},
        {"Color",
         "OutputIntent",
         QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Output &intent:"),
         nullptr,
         {{"", QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "None")},
          {"sRGB IEC61966-2.1", QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "sRGB IEC61966-2.1")}}},
        {"Standards",
         "Conformance",
         QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "&PDF/A conformance:"),
         nullptr,
         {{"", QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "None")},
          {"PDF/A-1b:2005", QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "PDF/A-1b")},
          {"PDF/A-2b", QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "PDF/A-2b")},
          {"PDF/A-3b", QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "PDF/A-3b")}}},
        {"Security",
         "Encrypt",
         QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "&Restrict what readers may do"),
         nullptr,
         {}},
        {"Security",
         "AllowEditing",
         QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Allow &editing of the document"),
         nullptr,
         {}},
    };
    return texts;
}

// Both parts of the key must match, because the name is looked up within its element: "Images"
// with "Quality" finds the JPEG quality entry, while "Fonts" with "Quality" finds nothing.
const FieldText* TextFor(const presets::AttributeRule& rule)
{
    // QLatin1String makes this a comparison of the text; comparing the char pointers would depend
    // on where each literal is stored.
    for (const FieldText& t : FieldTexts()) {
        if (QLatin1String(t.element) == QLatin1String(rule.element) &&
            QLatin1String(t.name) == QLatin1String(rule.name))
            return &t;
    }
    // The editor then builds the label from the attribute's own name and a colon, and shows its
    // choices as raw values.
    return nullptr;
}

// The first string of a pair is the element name used as a key, the second the title to translate,
// so "Color" is the key of the tab titled "Colour".
const std::vector<std::pair<const char*, const char*>>& Groups()
{
    // The editor creates its tabs by walking this list before it makes a control, so the order
    // here is the order on screen. An element missing here still gets a tab, added after these and
    // titled with the element name.
    static const std::vector<std::pair<const char*, const char*>> groups = {
        {"General", QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "General")},
        {"Images", QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Images")},
        {"Fonts", QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Fonts")},
        {"Color", QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Colour")},
        {"Standards", QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Standards")},
        {"Security", QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Security")}};
    return groups;
}

} // namespace companion
