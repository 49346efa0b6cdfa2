#include "presets/PresetDocument.h"

#include "presets/PresetSettingsData.h"

#include <libxml/tree.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace presets {

namespace {

const xmlChar* X(const char* s)
{
    return reinterpret_cast<const xmlChar*>(s);
}

xmlDoc* FreshDocument()
{
    xmlDoc* doc = xmlNewDoc(X("1.0"));
    xmlNode* root = xmlNewDocNode(doc, nullptr, X("PresetSettings"), nullptr);
    xmlSetProp(root, X("Version"), X("1"));
    xmlDocSetRootElement(doc, root);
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
        if (e->type != XML_ELEMENT_NODE || xmlStrcmp(e->name, X(rule.element)) != 0)
            continue;
        if (lastGroup)
            *lastGroup = e;
        xmlChar* raw = xmlGetNoNsProp(e, X(rule.name));
        if (!raw)
            continue;
        value = std::string(reinterpret_cast<const char*>(raw));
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
        if (xmlStrcmp(cur->name, X("Description")) == 0) {
            *last = cur;
            if (xmlHasProp(cur, X("Desc")))
                *lastWithDesc = cur;
        }
        if (cur->children)
            FindDescription(cur->children, lastWithDesc, last);
    }
}

} // namespace

PresetDocument::PresetDocument() : m_doc(FreshDocument()) {}

PresetDocument::~PresetDocument()
{
    if (m_doc)
        xmlFreeDoc(m_doc);
}

PresetDocument::PresetDocument(PresetDocument&& other) noexcept : m_doc(other.m_doc)
{
    other.m_doc = FreshDocument();
}

PresetDocument& PresetDocument::operator=(PresetDocument&& other) noexcept
{
    std::swap(m_doc, other.m_doc);
    return *this;
}

bool PresetDocument::read(const platform::Path& path)
{
    xmlDoc* doc = PresetSettingsData::ReadDocument(path);
    if (!doc)
        return false;
    if (!xmlDocGetRootElement(doc)) {
        xmlFreeDoc(doc);
        return false;
    }
    xmlFreeDoc(m_doc);
    m_doc = doc;
    return true;
}

std::optional<std::string> PresetDocument::storedValue(const AttributeRule& rule) const
{
    return Stored(m_doc, rule, nullptr, nullptr);
}

bool PresetDocument::isAllowed(const AttributeRule& rule, const std::string& value)
{
    PresetSettings scratch;
    return SetAttributeValue(scratch, rule, value, nullptr);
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
    const std::optional<std::string> stored = Stored(m_doc, rule, &holder, &lastGroup);
    if (stored == value)
        return true;
    xmlNode* target = holder ? holder : lastGroup;
    if (!target) {
        target = xmlNewDocNode(m_doc, nullptr, X(rule.element), nullptr);
        xmlAddChild(xmlDocGetRootElement(m_doc), target);
    }
    xmlSetProp(target, X(rule.name), X(value.c_str()));
    return true;
}

std::string PresetDocument::description() const
{
    PresetSettingsData data;
    data.InitData();
    data.ParseDomElement(xmlDocGetRootElement(m_doc));
    return data.description();
}

void PresetDocument::setDescription(const std::string& description)
{
    xmlNode* root = xmlDocGetRootElement(m_doc);
    xmlNode* lastWithDesc = nullptr;
    xmlNode* last = nullptr;
    FindDescription(root, &lastWithDesc, &last);
    xmlNode* target = lastWithDesc ? lastWithDesc : last;
    if (!target) {
        target = xmlNewDocNode(m_doc, nullptr, X("Description"), nullptr);
        if (root->children)
            xmlAddPrevSibling(root->children, target);
        else
            xmlAddChild(root, target);
    }
    xmlSetProp(target, X("Desc"), X(description.c_str()));
}

std::string PresetDocument::basedOn() const
{
    xmlChar* raw = xmlGetNoNsProp(xmlDocGetRootElement(m_doc), X("BasedOn"));
    if (!raw)
        return std::string();
    std::string value(reinterpret_cast<const char*>(raw));
    xmlFree(raw);
    return value;
}

void PresetDocument::setBasedOn(const std::string& baseName)
{
    xmlNode* root = xmlDocGetRootElement(m_doc);
    if (baseName.empty())
        xmlUnsetProp(root, X("BasedOn"));
    else
        xmlSetProp(root, X("BasedOn"), X(baseName.c_str()));
}

PresetSettings PresetDocument::settings() const
{
    PresetSettings s;
    for (const AttributeRule& rule : Attributes())
        SetAttributeValue(s, rule, value(rule), nullptr);
    s.description = description();
    return s;
}

std::string PresetDocument::text() const
{
    xmlChar* buffer = nullptr;
    int size = 0;
    xmlDocDumpFormatMemoryEnc(m_doc, &buffer, &size, "UTF-8", 1);
    std::string content =
        buffer ? std::string(reinterpret_cast<const char*>(buffer), static_cast<size_t>(size))
               : std::string();
    xmlFree(buffer);
    return content;
}

bool PresetDocument::write(const platform::Path& target, std::string* error) const
{
    const std::string content = text();
    if (content.empty()) {
        if (error)
            *error = std::strerror(ENOMEM);
        return false;
    }
    return WriteFileAtomically(target, content, error);
}

bool WriteFileAtomically(const platform::Path& target, const std::string& content,
                         std::string* error)
{
    std::string temporary = platform::stringByDeletingLastPathComponent(target) + "/.preset-XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        if (error)
            *error = std::strerror(errno);
        return false;
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    bool ok = ::fchmod(fd, 0666 & ~mask) == 0;
    for (size_t written = 0; ok && written < content.size();) {
        const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            written += static_cast<size_t>(n);
    }
    ok = ok && ::fsync(fd) == 0;
    int failure = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        failure = errno;
    }
    if (ok && ::rename(temporary.c_str(), target.c_str()) != 0) {
        ok = false;
        failure = errno;
    }
    if (ok) {
        // The rename itself reaches the disk only with its folder.
        const int dir = ::open(platform::stringByDeletingLastPathComponent(target).c_str(),
                               O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
    }
    if (!ok) {
        // A write of nothing (a full disk) leaves errno unset; say so rather than "Success".
        if (error)
            *error = std::strerror(failure ? failure : ENOSPC);
        ::unlink(temporary.c_str());
    }
    return ok;
}

} // namespace presets
