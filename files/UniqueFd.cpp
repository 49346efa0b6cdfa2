#include "files/UniqueFd.h"

#include <cerrno>
#include <unistd.h>

namespace files {

void UniqueFd::reset(int fd) noexcept
{
    // A failed close still frees the descriptor on Linux: it is never closed twice.
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
}

int UniqueFd::closeChecked() noexcept
{
    const int fd = release();
    if (fd < 0 || ::close(fd) == 0)
        return 0;
    return errno;
}

void StreamCloser::operator()(std::FILE* stream) const noexcept
{
    std::fclose(stream);
}

int CloseChecked(UniqueFile& stream) noexcept
{
    std::FILE* const file = stream.release();
    if (!file)
        return 0;
    errno = 0;
    if (std::fclose(file) == 0)
        return 0;
    return errno != 0 ? errno : EIO;
}

} // namespace files
