// libxml2 speaks in unsigned-char strings and the preset code in char strings; the casts
// between the two live here, so no other file needs one.
#pragma once

#include <libxml/xmlstring.h>

namespace presets {

inline const xmlChar* AsXml(const char* text)
{
    return reinterpret_cast<const xmlChar*>(text);
}

inline const char* AsChars(const xmlChar* text)
{
    return reinterpret_cast<const char*>(text);
}

} // namespace presets
