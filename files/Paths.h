// Path arithmetic on byte strings, without asking the file system: Linux file names are bytes,
// and a name that is not UTF-8 is split, joined and kept exactly.
#pragma once

#include <string>

namespace files {

// The last component; a trailing "/" is not part of it, and the root's is "/".
std::string FileName(const std::string& path);
// All but the last component, without a trailing "/"; "/" at the top, empty for a bare name.
std::string FolderOf(const std::string& path);
// The text after the last "." of the last component, or empty.
std::string Extension(const std::string& path);
// The path without the last "." of its last component and what follows it.
std::string WithoutExtension(const std::string& path);
// The path with "." and `extension` after it.
std::string WithExtension(const std::string& path, const std::string& extension);
// The last component without its last extension; a name that only starts with a "." (".ps",
// ".hidden") is kept whole, since that dot makes it hidden rather than starting an extension.
std::string Stem(const std::string& path);
// Joins with exactly one "/".
std::string Join(const std::string& folder, const std::string& component);
// Made absolute against the working folder.
std::string Absolute(const std::string& path);

} // namespace files
