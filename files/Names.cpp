/*
 * Builds numbered variants of a path from its split parts and tries them in order until a name is
 * free.
 */
#include "files/Names.h"

#include "files/Files.h"
#include "files/Paths.h"

namespace files {

std::string NumberedName(const std::string& path, unsigned n)
{
    if (n == 0)
        return path;
    const std::string name = FileName(path);
    const std::string stem = Stem(path);
    const std::string extension = name.substr(stem.size());
    const std::string numbered = stem + "(" + std::to_string(n) + ")" + extension;
    const std::string folder = FolderOf(path);
    return folder.empty() ? numbered : Join(folder, numbered);
}

std::string FirstFreeNumberedName(const std::string& path)
{
    std::string candidate = path;
    // Every candidate starts from the original path, so numbers never pile up. The answer holds
    // only for that moment; another process may take the name.
    for (unsigned n = 1; ItemExists(candidate); ++n)
        candidate = NumberedName(path, n);
    return candidate;
}

} // namespace files
