/*
 * Turns errno values into Failure parts: the system's wording as detail, and a coarse kind in
 * which errors that call for the same answer share one value; unlisted errors, and 0, become
 * Other.
 */
#include "files/Failure.h"

#include <cerrno>
#include <cstring>

namespace files {

FailureKind KindOfError(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return FailureKind::NoSpace;
    case EACCES:
    case EPERM:
    case EROFS:
        return FailureKind::ReadOnly;
    case ENOENT:
    case ENOTDIR:
        return FailureKind::NoFolder;
    default:
        return FailureKind::Other;
    }
}

Failure systemFailure(const char* pattern, std::vector<std::string> args, int error)
{
    return {pattern, std::move(args), error ? std::strerror(error) : std::string(),
            KindOfError(error)};
}

} // namespace files
