/*
 * Defines the table of preset attributes and the functions that read, check and store values
 * through it. An entry joins a rule (element, name, type, limits) to a getter and a setter on
 * PresetSettings, so supporting another attribute takes one more row. Text from a file or the
 * editor passes check() before a setter runs, because the setters convert without validating.
 * ReadPresetSettings() starts from the defaults, overlays what the file holds and stops at the
 * first value refused, while SetAttributeValue() applies the same check to a single value and
 * reports only true or false.
 */
#include "presets/PresetSettings.h"

#include "platform/Text.h"
#include "presets/PresetSettingsData.h"
#include "presets/XmlText.h"

#include <QtGlobal>

#include <libxml/tree.h>

#include <charconv>
#include <functional>

namespace presets {

namespace {

using Getter = std::function<std::string(const PresetSettings&)>;
using Setter = std::function<void(PresetSettings&, const std::string&)>;

// One table row. The setter must only be given text that check() has accepted for the same rule;
// it has no way to report a bad value.
struct Entry
{
    AttributeRule rule;
    Getter get;
    Setter set;
};

std::string boolText(bool value)
{
    return value ? "true" : "false";
}

// The accessor returns a mutable reference, so a single lambda serves both directions. The getter
// casts const away merely to call it and then copies the string out.
template <typename Member>
Entry text(const char* element, const char* name, std::vector<std::string> choices, Member member)
{
    return {{element, name, AttributeType::Choice, 0, 0, std::move(choices)},
            [member](const PresetSettings& s) { return member(const_cast<PresetSettings&>(s)); },
            [member](PresetSettings& s, const std::string& v) { member(s) = v; }};
}

// The limits are inclusive. std::stoi would throw on "abc" and take "150dpi" as 150, so the setter
// depends on check() having refused both.
template <typename Member>
Entry number(const char* element, const char* name, int minimum, int maximum, Member member)
{
    return {{element, name, AttributeType::Integer, minimum, maximum, {}},
            [member](const PresetSettings& s) {
                return std::to_string(member(const_cast<PresetSettings&>(s)));
            },
            [member](PresetSettings& s, const std::string& v) { member(s) = std::stoi(v); }};
}

// Whatever is not "true" is stored as false, which is correct only because check() lets nothing
// but "true" and "false" through.
template <typename Member> Entry flag(const char* element, const char* name, Member member)
{
    return {{element, name, AttributeType::Boolean, 0, 0, {}},
            [member](const PresetSettings& s) {
                return boolText(member(const_cast<PresetSettings&>(s)));
            },
            [member](PresetSettings& s, const std::string& v) { member(s) = v == "true"; }};
}

// Built once, on first use. Row order is the order Attributes() reports, and within one element it
// also decides which of several bad values is reported first. A default in PresetSettings must be
// allowed by its row here, since PresetDocument falls back on it. An empty string among the
// choices makes an empty attribute valid, as for PageSize.
const std::vector<Entry>& entries()
{
    // Resolutions span what pdfwrite accepts for downsampling targets in practice: below 9 dpi
    // nothing is legible, above 4800 dpi no device prints.
    static const std::vector<Entry> table = {
        text("General", "Compatibility", {"1.3", "1.4", "1.5", "1.6", "1.7"},
             [](PresetSettings& s) -> std::string& { return s.general.compatibility; }),
        flag("General", "ObjectCompression",
             [](PresetSettings& s) -> bool& { return s.general.objectCompression; }),
        flag("General", "Optimize", [](PresetSettings& s) -> bool& { return s.general.optimize; }),
        text("General", "PageSize", {"", "letter", "legal", "a4", "a3", "a5"},
             [](PresetSettings& s) -> std::string& { return s.general.pageSize; }),
        number("Images", "ColorResolution", 9, 4800,
               [](PresetSettings& s) -> int& { return s.images.colorResolution; }),
        number("Images", "GrayResolution", 9, 4800,
               [](PresetSettings& s) -> int& { return s.images.grayResolution; }),
        number("Images", "MonoResolution", 9, 4800,
               [](PresetSettings& s) -> int& { return s.images.monoResolution; }),
        text("Images", "Downsample", {"none", "average", "subsample", "bicubic"},
             [](PresetSettings& s) -> std::string& { return s.images.downsample; }),
        text("Images", "Compression", {"jpeg", "flate"},
             [](PresetSettings& s) -> std::string& { return s.images.compression; }),
        text("Images", "Quality", {"minimum", "low", "medium", "high", "maximum"},
             [](PresetSettings& s) -> std::string& { return s.images.quality; }),
        flag("Fonts", "EmbedAll", [](PresetSettings& s) -> bool& { return s.fonts.embedAll; }),
        flag("Fonts", "Subset", [](PresetSettings& s) -> bool& { return s.fonts.subset; }),
        number("Fonts", "SubsetBelowPercent", 0, 100,
               [](PresetSettings& s) -> int& { return s.fonts.subsetBelowPercent; }),
        text("Color", "Conversion", {"none", "sRGB", "gray", "CMYK"},
             [](PresetSettings& s) -> std::string& { return s.color.conversion; }),
        flag("Color", "PreserveOverprint",
             [](PresetSettings& s) -> bool& { return s.color.preserveOverprint; }),
        text("Color", "OutputIntent", {"", "sRGB IEC61966-2.1"},
             [](PresetSettings& s) -> std::string& { return s.color.outputIntent; }),
        text("Standards", "Conformance", {"", "PDF/A-1b:2005", "PDF/A-2b", "PDF/A-3b"},
             [](PresetSettings& s) -> std::string& { return s.standards.conformance; }),
        flag("Security", "Encrypt", [](PresetSettings& s) -> bool& { return s.security.encrypt; }),
        flag("Security", "AllowEditing",
             [](PresetSettings& s) -> bool& { return s.security.allowEditing; }),
    };
    return table;
}

// Matches by text, not by address, because callers hold copies of the rules from Attributes().
// Null means the table has no such attribute.
const Entry* find(const AttributeRule& rule)
{
    for (const Entry& e : entries()) {
        if (std::string_view(e.rule.element) == rule.element &&
            std::string_view(e.rule.name) == rule.name)
            return &e;
    }
    return nullptr;
}

std::string joinChoices(const std::vector<std::string>& choices)
{
    std::string out;
    for (const std::string& c : choices) {
        // An empty choice has nothing to show in a message, so {"", "letter", "legal"} is listed
        // as “letter”, “legal”.
        if (c.empty())
            continue;
        if (!out.empty())
            out += ", ";
        out += "“" + c + "”";
    }
    return out;
}

// Checks without storing. The failure names the attribute as Element/Name; its first place,
// the preset's name, is the reader's to fill.
platform::Expected<void> check(const AttributeRule& rule, const std::string& value)
{
    // Gives for example "Images/ColorResolution". The arguments of the failures below follow the
    // order of the placeholders left once the preset's name has taken the first.
    const std::string where = std::string(rule.element) + "/" + rule.name;
    switch (rule.type) {
    case AttributeType::Boolean:
        // The comparison is exact: "True", "1" and an empty value are refused.
        if (value == "true" || value == "false")
            return {};
        return platform::Failure{QT_TRANSLATE_NOOP("SaveAsOrlixPDF",
                                                   "The preset “%@” cannot be used: %@ is "
                                                   "“%@”, but it must be true or false."),
                                 {where, value},
                                 {}};
    case AttributeType::Integer: {
        int n = 0;
        const char* end = value.data() + value.size();
        const auto [ptr, ec] = std::from_chars(value.data(), end, n);
        // Requiring the parse to end at the last character refuses "150dpi" and "150 ", and
        // from_chars itself takes neither a leading space nor a plus sign. A number too large for
        // int sets ec, so it fails here rather than wrapping. For ColorResolution, 9 and 4800 pass
        // while 8 and 4801 do not.
        if (!value.empty() && ec == std::errc() && ptr == end && n >= rule.minimum &&
            n <= rule.maximum)
            return {};
        return platform::Failure{
            QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "The preset “%@” cannot be used: %@ is "
                                                "“%@”, but it must be a whole number from %@ "
                                                "to %@."),
            {where, value, std::to_string(rule.minimum), std::to_string(rule.maximum)},
            {}};
    }
    case AttributeType::Choice:
        for (const std::string& c : rule.choices) {
            if (c == value)
                return {};
        }
        return platform::Failure{QT_TRANSLATE_NOOP("SaveAsOrlixPDF",
                                                   "The preset “%@” cannot be used: %@ is "
                                                   "“%@”, but it must be one of %@."),
                                 {where, value, joinChoices(rule.choices)},
                                 {}};
    }
    // Reached only by a type outside the three handled above; it counts as a refusal, though
    // without a message.
    return platform::Failure{};
}

std::string presetName(const std::string& path)
{
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is the
    // name.
    std::string name = path.substr(path.find_last_of('/') + 1);
    const auto dot = name.find_last_of('.');
    // Only the last extension goes: "/a/My.draft.xml" gives "My.draft". A name whose only dot
    // comes first, such as ".xml", stays whole instead of becoming empty.
    if (dot != std::string::npos && dot > 0)
        name.resize(dot);
    return name;
}

} // namespace

int PresetSettings::pdfaPart() const
{
    const std::string prefix = "PDF/A-";
    // The length test covers a bare "PDF/A-", where the character read below would be the
    // terminating null and give -48. An empty conformance already fails the prefix comparison.
    if (standards.conformance.compare(0, prefix.size(), prefix) != 0 ||
        standards.conformance.size() <= prefix.size())
        return 0;
    // For "PDF/A-1b:2005" the prefix is six characters long, so index 6 holds '1' and the result
    // is 1. This relies on the part being a single digit directly after the prefix.
    return standards.conformance[prefix.size()] - '0';
}

const std::vector<AttributeRule>& Attributes()
{
    // Copied from the table once, on first use, so the returned reference stays valid for later
    // callers.
    static const std::vector<AttributeRule> rules = [] {
        std::vector<AttributeRule> out;
        for (const Entry& e : entries())
            out.push_back(e.rule);
        return out;
    }();
    return rules;
}

std::string AttributeValue(const PresetSettings& settings, const AttributeRule& rule)
{
    const Entry* e = find(rule);
    return e ? e->get(settings) : std::string();
}

bool SetAttributeValue(PresetSettings& settings, const AttributeRule& rule,
                       const std::string& value)
{
    const Entry* e = find(rule);
    // Checks against the table's own rule, not the caller's, which serves only as a key: limits or
    // choices altered in a copy have no effect. An unknown attribute is refused like a bad value.
    if (!e || !check(e->rule, value))
        return false;
    e->set(settings, value);
    return true;
}

platform::Expected<PresetSettings> ReadPresetSettings(const std::string& path)
{
    // Starts with the "Standard" values, so whatever the file leaves out keeps its default.
    PresetSettings settings;
    const std::string name = presetName(path);
    const XmlDocument doc = PresetSettingsData::ReadDocument(path);
    xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    // A file that gives no document and one whose root has another name end in the same failure.
    if (!root || xmlStrcmp(root->name, AsXml("PresetSettings")) != 0) {
        return platform::Failure{
            QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "The preset “%@” cannot be read."), {name}, {}};
    }

    // The description goes through the same reader the dialog shows it with.
    PresetSettingsData data;
    data.InitData();
    data.ParseDomElement(root);
    settings.description = data.description();

    // Only direct children of the root count as groups, and repeated ones are applied in file
    // order: ColorResolution 150 in one "Images" and 300 in the next gives 300. A value is checked
    // as it is met, so a bad one fails the preset even if a later group would have replaced it.
    for (xmlNode* element = root->children; element; element = element->next) {
        if (element->type != XML_ELEMENT_NODE)
            continue;
        // Going through the table rather than the element's attributes is what passes over unknown
        // names without an error.
        for (const Entry& e : entries()) {
            if (xmlStrcmp(element->name, AsXml(e.rule.element)) != 0)
                continue;
            xmlChar* raw = xmlGetNoNsProp(element, AsXml(e.rule.name));
            if (!raw)
                continue;
            const std::string value(AsChars(raw));
            // The copy from libxml2 is released before the check, so the early return below does
            // not leak it.
            xmlFree(raw);
            if (const auto checked = check(e.rule, value); !checked) {
                platform::Failure failure = checked.failure();
                // The name goes in front because the message's first placeholder is the preset;
                // check() filled only the later ones.
                failure.args.insert(failure.args.begin(), name);
                return failure;
            }
            e.set(settings, value);
        }
    }
    return settings;
}

} // namespace presets
