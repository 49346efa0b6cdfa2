// A parsed libxml2 document that frees itself. libxml2's own headers stay out of the headers
// that hold one: the freeing is defined where they are included.
#pragma once

#include <memory>

struct _xmlDoc;

namespace presets {

struct XmlDocumentFree
{
    void operator()(_xmlDoc* doc) const noexcept;
};

using XmlDocument = std::unique_ptr<_xmlDoc, XmlDocumentFree>;

} // namespace presets
