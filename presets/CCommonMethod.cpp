#include "presets/CCommonMethod.h"

using platform::Path;

Path CCommonMethod::GetFileNameByFilePath(const Path& path)
{
    if (path.empty())
        return Path();
    Path name = platform::stringByDeletingPathExtension(platform::lastPathComponent(path));
    while (!platform::pathExtension(name).empty())
        name = platform::stringByDeletingPathExtension(name);
    return name;
}

Path CCommonMethod::GetEditXmlDirectory()
{
    return Path(); // TODO(presets)
}

void CCommonMethod::GetXmlDirAllFilePath(std::vector<Path>*)
{
    // TODO(presets)
}
