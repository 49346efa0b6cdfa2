#include "presets/PresetSettingsData.h"

#include "files/UniqueFd.h"
#include "platform/Platform.h"
#include "presets/XmlText.h"

#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <string_view>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using presets::AsChars;
using presets::AsXml;

namespace {

// No XML_PARSE_NOENT, DTDLOAD, DTDATTR or HUGE: external entities and DTDs stay unloaded, and
// libxml2 keeps its limits on depth, text size and entity amplification.
constexpr int kParseOptions = XML_PARSE_NOBLANKS | XML_PARSE_NONET;

// The "Desc" attribute node itself (no namespace), or null.
xmlAttr* DescAttribute(xmlNode* node)
{
    for (xmlAttr* attr = node->properties; attr; attr = attr->next) {
        if (!attr->ns && xmlStrcmp(attr->name, AsXml("Desc")) == 0)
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
    // Enough for every reference of a description of the longest length, and few enough that
    // the walk takes milliseconds, even for references to entities that expand to nothing.
    static constexpr std::size_t kMaxVisits = 1'000'000;

    bool appendText(const xmlChar* content)
    {
        if (!content)
            return true;
        const auto* chars = AsChars(content);
        const std::size_t length = std::char_traits<char>::length(chars);
        if (text.size() + length > PresetSettingsData::kMaxDescriptionBytes)
            return false;
        text.append(chars, length);
        return true;
    }

    std::size_t m_visits = 0;
};

// libxml2's own reporting prints the offending line of the file to standard error. The log gets
// the file, the line number and libxml2's error code instead: enough to find the fault, and
// nothing of what the file holds, which may be anyone's text.
struct ParseReport
{
    const std::string* path = nullptr;
    int errors = 0;
    int firstCode = 0;
    int firstLine = 0;
};

void CollectError(void* userData, xmlErrorPtr error)
{
    auto* ctxt = static_cast<xmlParserCtxtPtr>(userData);
    auto* report = ctxt ? static_cast<ParseReport*>(ctxt->_private) : nullptr;
    if (!report || !error || error->level < XML_ERR_ERROR)
        return;
    if (report->errors++ == 0) {
        report->firstCode = error->code;
        report->firstLine = error->line;
    }
}

enum class ReadResult
{
    Read,
    NotAFile,
    TooLarge,
    Failed
};

// The whole file, when it is a regular file of at most kMaxFileBytes. The size is checked on
// what is read, not on what fstat said, so a file that grows meanwhile is still caught.
ReadResult ReadPresetBytes(int fd, std::string* bytes)
{
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return ReadResult::NotAFile;
    if (static_cast<unsigned long long>(st.st_size) > PresetSettingsData::kMaxFileBytes)
        return ReadResult::TooLarge;
    // Sized for what fstat said plus one byte, so that growth since is seen, and grown only
    // while the file keeps coming, up to one byte past the limit.
    std::size_t have = 0;
    bytes->resize(static_cast<std::size_t>(st.st_size) + 1);
    for (;;) {
        if (have == bytes->size()) {
            if (have > PresetSettingsData::kMaxFileBytes)
                return ReadResult::TooLarge;
            bytes->resize(std::min(have * 2, PresetSettingsData::kMaxFileBytes + 1));
        }
        const ssize_t n = ::read(fd, bytes->data() + have, bytes->size() - have);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return ReadResult::Failed;
        if (n == 0)
            break;
        have += static_cast<std::size_t>(n);
    }
    bytes->resize(have);
    return ReadResult::Read;
}

// References to declared entities ("&name;", not the five predefined ones nor character
// references). libxml2 keeps each one in an attribute as a node of its own, at about a
// microsecond apiece: a file of nothing else would stall the dialog for a third of a second.
std::size_t CountEntityReferences(std::string_view text)
{
    std::size_t count = 0;
    for (std::size_t at = text.find('&'); at != std::string_view::npos;
         at = text.find('&', at + 1)) {
        const std::size_t end = text.find(';', at + 1);
        if (end == std::string_view::npos)
            break;
        const std::string_view name = text.substr(at + 1, end - at - 1);
        if (name.empty() || name[0] == '#' || name == "amp" || name == "lt" || name == "gt" ||
            name == "quot" || name == "apos")
            continue;
        ++count;
    }
    return count;
}

void Log(const std::string& path, const std::string& what)
{
    qCWarning(platform::lcLog).noquote()
        << QStringLiteral("preset %1: %2")
               .arg(platform::toDisplay(path), QString::fromStdString(what));
}

} // namespace

// Only regular files are read: a FIFO named like a preset would block the open or the read
// forever, and a device could stream without end.
presets::XmlDocument PresetSettingsData::ReadDocument(const std::string& path)
{
    files::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd)
        return nullptr;
    std::string bytes;
    const ReadResult read = ReadPresetBytes(fd.get(), &bytes);
    fd.reset();
    if (read == ReadResult::NotAFile || read == ReadResult::Failed)
        return nullptr;
    if (read == ReadResult::TooLarge) {
        Log(path, "not read: it is larger than any preset (the limit is 1 MiB)");
        return nullptr;
    }
    if (const std::size_t refs = CountEntityReferences(bytes); refs > kMaxEntityReferences) {
        Log(path, "not read: " + std::to_string(refs) + " entity references, more than " +
                      std::to_string(kMaxEntityReferences) + " is no preset");
        return nullptr;
    }
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (!ctxt)
        return nullptr;
    ParseReport report{&path};
    ctxt->_private = &report;
    ctxt->sax->serror = CollectError;
    // Parsed from memory, libxml2 never inflates a compressed file either.
    presets::XmlDocument doc(xmlCtxtReadMemory(ctxt, bytes.data(), static_cast<int>(bytes.size()),
                                               path.c_str(), nullptr, kParseOptions));
    xmlFreeParserCtxt(ctxt);
    if (report.errors > 0)
        Log(path, std::string(doc ? "read despite " : "not read: ") +
                      std::to_string(report.errors) + " XML error(s), the first at line " +
                      std::to_string(report.firstLine) + " (libxml2 error " +
                      std::to_string(report.firstCode) + ")");
    return doc;
}

void PresetSettingsData::InitData()
{
    m_description.clear();
}

void PresetSettingsData::ParseFile(const std::string& path)
{
    const presets::XmlDocument doc = ReadDocument(path);
    if (!doc)
        return;
    if (xmlNode* root = xmlDocGetRootElement(doc.get())) {
        m_description.clear();
        ParseDomElement(root);
    }
}

void PresetSettingsData::ParseDomElement(_xmlNode* node)
{
    for (xmlNode* cur = node; cur; cur = cur->next) {
        if (cur->type != XML_ELEMENT_NODE)
            continue;
        if (xmlStrcmp(cur->name, AsXml("Description")) == 0)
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
    xmlChar* value = xmlGetProp(node, AsXml("Desc"));
    if (!value)
        return;
    const std::string_view text(AsChars(value));
    if (text.size() <= kMaxDescriptionBytes)
        m_description = text;
    xmlFree(value);
}
