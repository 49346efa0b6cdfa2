#include "presets/CCommonMethod.h"

#include "presets/PresetCatalogue.h"

#include <string_view>

using platform::Path;

namespace {
// files::Extension(path) == "xml", without building the strings: a listing tests every
// entry of a folder that may hold thousands.
bool HasXmlExtension(std::string_view path)
{
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    const size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    return dot != std::string_view::npos && name.substr(dot + 1) == "xml";
}
} // namespace

Path CCommonMethod::GetEditXmlDirectory()
{
    const Path dir = platform::userDataDirectory() + presets::kUserPresetSubpath;
    // A folder that cannot be created only means there are no user presets yet; the caller
    // still gets the path, and a listing of it simply finds nothing.
    if (!platform::fileExistsAtPath(dir))
        static_cast<void>(platform::createDirectoryWithIntermediates(dir));
    return dir;
}

void CCommonMethod::GetXmlDirAllFilePath(std::vector<Path>* paths)
{
    if (!paths)
        return;
    const Path dir = GetEditXmlDirectory();
    const std::vector<Path> below = platform::subpathsAtPath(dir);
    paths->reserve(paths->size() + below.size());
    // The full path ends in the relative one, so the relative one tells the extension.
    for (const Path& relative : below) {
        if (HasXmlExtension(relative))
            paths->push_back(dir + "/" + relative);
    }
}
