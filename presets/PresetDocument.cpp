/*
 * Holds a preset as a live libxml2 tree and edits it in place, taking allowed values and defaults
 * from the attribute table. Table attributes go through Stored(), which finds both the value in
 * force and the element carrying it, so a change lands where the next read looks. Descriptions can
 * sit at any depth and take their own path: FindDescription() picks the element to write,
 * PresetSettingsData reads it back. The tree is the only state, and the setters need its root
 * element, which read() checks before adopting a document.
 */
#include "presets/PresetDocument.h"

#include "presets/PresetSettingsData.h"
#include "presets/XmlText.h"

#include <libxml/tree.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace presets {

namespace {

XmlDocument FreshDocument()
{
    XmlDocument doc(xmlNewDoc(AsXml("1.0")));
    xmlNode* root = xmlNewDocNode(doc.get(), nullptr, AsXml("PresetSettings"), nullptr);
    xmlSetProp(root, AsXml("Version"), AsXml("1"));
    xmlDocSetRootElement(doc.get(), root);
    return doc;
}

// The value ReadPresetSettings would take: the attribute of the last root child of the
// group's name that has it.
std::optional<std::string> Stored(xmlDoc* doc, const AttributeRule& rule, xmlNode** holder,
                                  xmlNode** lastGroup)
{
    std::optional<std::string> value;
    xmlNode* root = doc ? xmlDocGetRootElement(doc) : nullptr;
    for (xmlNode* e = root ? root->children : nullptr; e; e = e->next) {
        if (e->type != XML_ELEMENT_NODE || xmlStrcmp(e->name, AsXml(rule.element)) != 0)
            continue;
        // Noted before the attribute is looked up, so a group lacking it still counts. With one
        // "Images" holding ColorResolution="150" and a second without it, holder is the first and
        // lastGroup the second.
        if (lastGroup)
            *lastGroup = e;
        xmlChar* raw = xmlGetNoNsProp(e, AsXml(rule.name));
        if (!raw)
            continue;
        value = std::string(AsChars(raw));
        xmlFree(raw);
        if (holder)
            *holder = e;
    }
    return value;
}

// The element whose "Desc" the description reader takes: the last "Description" with one,
// else the last "Description" at all. Walks elements only, as the reader does.
void FindDescription(xmlNode* node, xmlNode** lastWithDesc, xmlNode** last)
{
    for (xmlNode* cur = node; cur; cur = cur->next) {
        if (cur->type != XML_ELEMENT_NODE)
            continue;
        // A parent is visited before its children, so of two nested "Description" elements the
        // inner one counts as the later.
        if (xmlStrcmp(cur->name, AsXml("Description")) == 0) {
            *last = cur;
            if (xmlHasProp(cur, AsXml("Desc")))
                *lastWithDesc = cur;
        }
        if (cur->children)
            FindDescription(cur->children, lastWithDesc, last);
    }
}

} // namespace

PresetDocument::PresetDocument() : m_doc(FreshDocument()) {}

// A document moved from is a new preset again, never one without a document.
PresetDocument::PresetDocument(PresetDocument&& other) noexcept : m_doc(std::move(other.m_doc))
{
    other.m_doc = FreshDocument();
}

PresetDocument& PresetDocument::operator=(PresetDocument&& other) noexcept
{
    // Swapping leaves the other object with this one's former document, so neither side ends up
    // without a tree, even on self-assignment.
    std::swap(m_doc, other.m_doc);
    return *this;
}

bool PresetDocument::read(const platform::Path& path)
{
    XmlDocument doc = PresetSettingsData::ReadDocument(path);
    // Checked on the local document first, so a failed read leaves m_doc untouched.
    if (!doc || !xmlDocGetRootElement(doc.get()))
        return false;
    m_doc = std::move(doc);
    return true;
}

std::optional<std::string> PresetDocument::storedValue(const AttributeRule& rule) const
{
    return Stored(m_doc.get(), rule, nullptr, nullptr);
}

bool PresetDocument::isAllowed(const AttributeRule& rule, const std::string& value)
{
    // The table check is reached through SetAttributeValue(), which also stores, so it gets a
    // throwaway object to store into.
    PresetSettings scratch;
    return SetAttributeValue(scratch, rule, value);
}

std::string PresetDocument::value(const AttributeRule& rule) const
{
    const std::optional<std::string> stored = storedValue(rule);
    if (stored && isAllowed(rule, *stored))
        return *stored;
    return AttributeValue(PresetSettings{}, rule);
}

bool PresetDocument::setValue(const AttributeRule& rule, const std::string& value)
{
    if (!isAllowed(rule, value))
        return false;
    xmlNode* holder = nullptr;
    xmlNode* lastGroup = nullptr;
    const std::optional<std::string> stored = Stored(m_doc.get(), rule, &holder, &lastGroup);
    // An absent attribute compares unequal to any value, so choosing "150" for a missing
    // ColorResolution writes it out although 150 is also the default.
    if (stored == value)
        return true;
    // Writing to the holder matters when a group is repeated: a value put in an earlier element
    // would be overridden by the old one further down.
    xmlNode* target = holder ? holder : lastGroup;
    if (!target) {
        target = xmlNewDocNode(m_doc.get(), nullptr, AsXml(rule.element), nullptr);
        xmlAddChild(xmlDocGetRootElement(m_doc.get()), target);
    }
    xmlSetProp(target, AsXml(rule.name), AsXml(value.c_str()));
    return true;
}

std::string PresetDocument::description() const
{
    PresetSettingsData data;
    data.InitData();
    data.ParseDomElement(xmlDocGetRootElement(m_doc.get()));
    return data.description();
}

void PresetDocument::setDescription(const std::string& description)
{
    xmlNode* root = xmlDocGetRootElement(m_doc.get());
    xmlNode* lastWithDesc = nullptr;
    xmlNode* last = nullptr;
    FindDescription(root, &lastWithDesc, &last);
    xmlNode* target = lastWithDesc ? lastWithDesc : last;
    if (!target) {
        target = xmlNewDocNode(m_doc.get(), nullptr, AsXml("Description"), nullptr);
        // A new description becomes the root's first child, ahead of the groups; an empty root has
        // no sibling to insert before.
        if (root->children)
            xmlAddPrevSibling(root->children, target);
        else
            xmlAddChild(root, target);
    }
    xmlSetProp(target, AsXml("Desc"), AsXml(description.c_str()));
}

std::string PresetDocument::basedOn() const
{
    xmlChar* raw = xmlGetNoNsProp(xmlDocGetRootElement(m_doc.get()), AsXml("BasedOn"));
    if (!raw)
        return std::string();
    std::string value(AsChars(raw));
    xmlFree(raw);
    return value;
}

void PresetDocument::setBasedOn(const std::string& baseName)
{
    xmlNode* root = xmlDocGetRootElement(m_doc.get());
    // Removing the attribute and storing an empty one would read back alike through basedOn();
    // removal keeps the file free of it.
    if (baseName.empty())
        xmlUnsetProp(root, AsXml("BasedOn"));
    else
        xmlSetProp(root, AsXml("BasedOn"), AsXml(baseName.c_str()));
}

PresetSettings PresetDocument::settings() const
{
    PresetSettings s;
    // The result of SetAttributeValue() can be ignored: value() returns either an allowed stored
    // text or the default, and the defaults are all in the table.
    for (const AttributeRule& rule : Attributes())
        SetAttributeValue(s, rule, value(rule));
    s.description = description();
    return s;
}

std::string PresetDocument::text() const
{
    xmlChar* buffer = nullptr;
    int size = 0;
    // Indentation works because the reader drops blank text nodes. A failed dump leaves the buffer
    // null, which becomes an empty string.
    xmlDocDumpFormatMemoryEnc(m_doc.get(), &buffer, &size, "UTF-8", 1);
    std::string content =
        buffer ? std::string(AsChars(buffer), static_cast<size_t>(size)) : std::string();
    xmlFree(buffer);
    return content;
}

platform::Expected<void> PresetDocument::write(const platform::Path& target) const
{
    const std::string content = text();
    // Even a preset without settings dumps an XML declaration and a root, so empty text means the
    // dump failed. Stopping here keeps an existing preset from being replaced by an empty file.
    if (content.empty())
        return platform::systemFailure(
            QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "“%@” could not be written."), {target}, ENOMEM);
    return platform::writeFileAtomically(target, content);
}

} // namespace presets
