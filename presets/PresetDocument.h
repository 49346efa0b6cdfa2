// A preset file as the preset editor changes it: the whole document, with every element and
// attribute it holds, and the table's attributes read and written where the converter looks.
//
// The converter reads a preset through ReadPresetSettings, which takes an attribute from every
// root child named after its group, a later one overriding an earlier one. This class reads the
// same places with the same table (`Attributes()`), so the editor shows what the converter would
// use, and writes a changed value back into the element that held it. Everything else in the
// file (unknown elements and attributes, comments, a newer version's additions) is written back
// as it was read.
//
// A stored value the table does not allow is kept exactly as stored until a valid value is set
// in its place; the converter refuses such a preset, and the editor shows why.
#pragma once

#include "platform/Platform.h"
#include "presets/PresetSettings.h"
#include "presets/XmlDocument.h"

#include <memory>
#include <optional>
#include <string>

namespace presets {

class PresetDocument
{
public:
    // A new preset: a "PresetSettings" root with nothing in it, so every value is "Standard".
    PresetDocument();
    PresetDocument(PresetDocument&&) noexcept;
    PresetDocument& operator=(PresetDocument&&) noexcept;

    // Reads a preset file through the guarded preset reader. False, leaving this document as
    // it was, when the file gives no document.
    bool read(const platform::Path& path);

    // The attribute's value as stored, where the converter would take it; absent when the file
    // does not have it.
    std::optional<std::string> storedValue(const AttributeRule& rule) const;
    // Whether the table allows a value for an attribute.
    static bool isAllowed(const AttributeRule& rule, const std::string& value);
    // The stored value when the table allows it, otherwise the "Standard" value.
    std::string value(const AttributeRule& rule) const;
    // Stores an allowed value; refuses (false, nothing changed) a value the table does not
    // allow. Setting the value already stored changes nothing.
    bool setValue(const AttributeRule& rule, const std::string& value);

    // The description the dialog shows (the last "Description" element's "Desc").
    std::string description() const;
    void setDescription(const std::string& description);

    // The base name of the built-in preset this one was copied from, or empty. Kept in the
    // root's "BasedOn" attribute, which the converter does not read.
    std::string basedOn() const;
    void setBasedOn(const std::string& baseName);

    // The settings as the converter takes them, with "Standard" values where the stored ones
    // are not allowed.
    PresetSettings settings() const;

    // The file's text, UTF-8.
    std::string text() const;
    // Writes the text beside the target and renames it over the target in one step, so the
    // preset is never seen half written and the old one stays when writing fails.
    platform::Expected<void> write(const platform::Path& target) const;

private:
    XmlDocument m_doc;
};

} // namespace presets
