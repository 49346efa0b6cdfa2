/*
 * Releases a whole libxml2 tree when its owning XmlDocument goes.
 */
#include "presets/XmlDocument.h"

#include <libxml/tree.h>

namespace presets {

void XmlDocumentFree::operator()(_xmlDoc* doc) const noexcept
{
    xmlFreeDoc(doc);
}

} // namespace presets
