#include "presets/PresetSettingsData.h"

#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// No XML_PARSE_NOENT, DTDLOAD, DTDATTR or HUGE: external entities and DTDs stay unloaded, and
// libxml2 keeps its limits on depth, text size and entity amplification.
constexpr int kParseOptions = XML_PARSE_NOBLANKS | XML_PARSE_NONET;

const xmlChar* Name(const char* text)
{
    return reinterpret_cast<const xmlChar*>(text);
}

// The "Desc" attribute node itself (no namespace), or null.
xmlAttr* DescAttribute(xmlNode* node)
{
    for (xmlAttr* attr = node->properties; attr; attr = attr->next) {
        if (!attr->ns && xmlStrcmp(attr->name, Name("Desc")) == 0)
            return attr;
    }
    return nullptr;
}

bool HasEntityReference(const xmlAttr* attr)
{
    for (const xmlNode* child = attr->children; child; child = child->next) {
        if (child->type == XML_ENTITY_REF_NODE)
            return true;
    }
    return false;
}

// The text xmlGetProp would give for a value that refers to entities, built in linear time
// and within a budget. xmlGetProp itself concatenates piece by piece and rescans what it has
// built each time, so a value of a few million short references takes minutes, and one
// reference to a large entity repeated many times grows without bound.
class EntityExpansion
{
public:
    bool append(xmlDoc* doc, const xmlNode* list, int depth)
    {
        if (depth > kMaxDepth)
            return false;
        for (const xmlNode* node = list; node; node = node->next) {
            if (++m_visits > kMaxVisits)
                return false;
            if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
                if (!appendText(node->content))
                    return false;
            } else if (node->type == XML_ENTITY_REF_NODE) {
                const xmlEntity* entity = xmlGetDocEntity(doc, node->name);
                if (entity ? !append(doc, entity->children, depth + 1) : !appendText(node->content))
                    return false;
            }
        }
        return true;
    }

    std::string text;

private:
    static constexpr int kMaxDepth = 64;
    static constexpr std::size_t kMaxVisits = 20'000'000;

    bool appendText(const xmlChar* content)
    {
        if (!content)
            return true;
        const auto* chars = reinterpret_cast<const char*>(content);
        const std::size_t length = std::char_traits<char>::length(chars);
        if (text.size() + length > PresetSettingsData::kMaxDescriptionBytes)
            return false;
        text.append(chars, length);
        return true;
    }

    std::size_t m_visits = 0;
};

} // namespace

// Only regular files are read: a FIFO named like a preset would block the open or the read
// forever, and a device could stream without end.
xmlDoc* PresetSettingsData::ReadDocument(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return nullptr;
    struct stat st
    {
    };
    xmlDoc* doc = nullptr;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
        static_cast<unsigned long long>(st.st_size) <= kMaxFileBytes) {
        // Reading from the descriptor also keeps libxml2 from inflating a compressed file.
        doc = xmlReadFd(fd, path.c_str(), nullptr, kParseOptions);
    }
    ::close(fd);
    return doc;
}

void PresetSettingsData::InitData()
{
    m_description.clear();
}

void PresetSettingsData::ParseFile(const std::string& path)
{
    xmlDoc* doc = ReadDocument(path);
    if (!doc)
        return;
    if (xmlNode* root = xmlDocGetRootElement(doc)) {
        m_description.clear();
        ParseDomElement(root);
    }
    xmlFreeDoc(doc);
}

void PresetSettingsData::ParseDomElement(_xmlNode* node)
{
    for (xmlNode* cur = node; cur; cur = cur->next) {
        if (cur->type != XML_ELEMENT_NODE)
            continue;
        if (xmlStrcmp(cur->name, Name("Description")) == 0)
            LoadDescDetail(cur);
        // Only an element's own children are walked. An entity reference's children lead into
        // the document type's declarations and back to other references, which loops without
        // end. libxml2 refuses documents nested deeper than 256, which bounds the recursion.
        if (cur->children)
            ParseDomElement(cur->children);
    }
}

void PresetSettingsData::LoadDescDetail(_xmlNode* node)
{
    if (!node)
        return;
    if (const xmlAttr* attr = DescAttribute(node); attr && HasEntityReference(attr)) {
        EntityExpansion expansion;
        if (expansion.append(node->doc, attr->children, 0))
            m_description = std::move(expansion.text);
        return;
    }
    xmlChar* value = xmlGetProp(node, Name("Desc"));
    if (!value)
        return;
    const std::string_view text(reinterpret_cast<const char*>(value));
    if (text.size() <= kMaxDescriptionBytes)
        m_description = text;
    xmlFree(value);
}
