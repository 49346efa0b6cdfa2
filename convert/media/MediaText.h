// Shared by the readers: user-facing sentences, translated, as the UTF-8 the result carries.
#pragma once

#include "platform/Platform.h"

#include <QStringList>

#include <string>

namespace convert::detail {

// The file name as the user knows it (its last component), for messages.
inline QString shownName(const std::string& path)
{
    return platform::toDisplay(platform::lastPathComponent(path));
}

inline std::string sentence(const char* key, const QStringList& args = {})
{
    return platform::format(platform::localized(key), args).toStdString();
}

// Opens a path given as bytes for reading, close-on-exec; -1 on failure. Only regular files:
// a FIFO or device would block or never end.
int openRegularFile(const std::string& path);

} // namespace convert::detail
