#include "presets/CCommonMethod.h"

#include "presets/PresetCatalogue.h"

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
    const Path dir = platform::userDataDirectory() + presets::kUserPresetSubpath;
    // A folder that cannot be created only means there are no user presets yet; the caller
    // still gets the path, and a listing of it simply finds nothing.
    if (!platform::fileExistsAtPath(dir))
        platform::createDirectoryWithIntermediates(dir);
    return dir;
}

void CCommonMethod::GetXmlDirAllFilePath(std::vector<Path>* paths)
{
    if (!paths)
        return;
    const Path dir = GetEditXmlDirectory();
    for (const Path& relative : platform::subpathsAtPath(dir)) {
        Path full = dir + "/" + relative;
        if (platform::pathExtension(full) == "xml")
            paths->push_back(std::move(full));
    }
}
