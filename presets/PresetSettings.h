// Every conversion setting a preset file carries, as a typed model.
//
// A preset file is a "PresetSettings" root with one element per group ("General", "Images",
// "Fonts", "Color", "Standards", "Security"), each holding attributes. This is the one place that
// knows those attributes: `Attributes()` lists each with its type, its allowed values or range
// and its "Standard" value. The converter reads presets through it; the preset editor builds its
// controls from it and writes through `PresetDocument`, which walks the same table, so the two
// cannot drift apart.
//
// A preset that leaves out a group or an attribute (a user preset may carry only a description)
// takes the "Standard" value for it. Unknown elements and attributes are ignored, as newer
// presets may carry more. A value outside the table's range is an error that names the preset and
// the attribute.
#pragma once

#include "platform/Failure.h"

#include <string>
#include <vector>

namespace presets {

struct PresetSettings
{
    struct General
    {
        std::string compatibility = "1.6"; // the PDF version written
        bool objectCompression = true;     // object streams
        bool optimize = true;              // linearised for fast web view
        std::string pageSize;              // empty: each page keeps its own size
        bool operator==(const General&) const = default;
    } general;

    struct Images
    {
        int colorResolution = 150; // dots per inch that images are downsampled to
        int grayResolution = 150;
        int monoResolution = 600;
        std::string downsample = "bicubic"; // none, average, subsample, bicubic
        std::string compression = "jpeg";   // jpeg, flate
        std::string quality = "medium";     // minimum, low, medium, high, maximum
        bool operator==(const Images&) const = default;
    } images;

    struct Fonts
    {
        bool embedAll = true;
        bool subset = true;
        int subsetBelowPercent = 100; // a font is subset when less than this share is used
        bool operator==(const Fonts&) const = default;
    } fonts;

    struct Color
    {
        std::string conversion = "sRGB"; // none, sRGB, gray, CMYK
        bool preserveOverprint = false;
        std::string outputIntent; // empty, or "sRGB IEC61966-2.1"
        bool operator==(const Color&) const = default;
    } color;

    struct Standards
    {
        std::string conformance; // empty, or a PDF/A level such as "PDF/A-1b:2005"
        bool operator==(const Standards&) const = default;
    } standards;

    struct Security
    {
        bool encrypt = false;     // restricts what readers may do (no password to open)
        bool allowEditing = true; // when encrypted: whether changing the document is allowed
        bool operator==(const Security&) const = default;
    } security;

    std::string description;

    // 1, 2 or 3 when the preset asks for PDF/A, otherwise 0.
    int pdfaPart() const;

    bool operator==(const PresetSettings&) const = default;
};

enum class AttributeType
{
    Boolean,
    Integer,
    Choice
};

struct AttributeRule
{
    const char* element;
    const char* name;
    AttributeType type;
    int minimum = 0; // Integer only
    int maximum = 0;
    std::vector<std::string> choices; // Choice only; "" allowed when listed
};

// Every attribute, in the order a preset file writes them.
const std::vector<AttributeRule>& Attributes();

// An attribute's value as the file writes it ("true", "150", "bicubic").
std::string AttributeValue(const PresetSettings& settings, const AttributeRule& rule);
// Checks a value against the table and stores it; false, leaving the settings as they were,
// when the value is not allowed.
bool SetAttributeValue(PresetSettings& settings, const AttributeRule& rule,
                       const std::string& value);

// Reads a preset file (a byte path) through the project's guarded XML reader. A file that is
// not a preset, or holds a value that is not allowed, gives a failure naming the preset (and
// the attribute, its value and what is allowed).
platform::Expected<PresetSettings> ReadPresetSettings(const std::string& path);

} // namespace presets
