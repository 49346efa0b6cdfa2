// Owned handles of the C library: a descriptor or a stream is closed by whoever holds it, on
// every path out, so that no early return leaks one and none is closed twice.
#pragma once

#include <cstdio>
#include <memory>

namespace files {

// A file descriptor that closes itself.
class UniqueFd
{
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) noexcept : m_fd(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : m_fd(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept
    {
        reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const noexcept { return m_fd; }
    explicit operator bool() const noexcept { return m_fd >= 0; }
    // Hands the descriptor over; this one holds none after.
    int release() noexcept
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    // Closes what is held and holds `fd` instead.
    void reset(int fd = -1) noexcept;
    // Closes now, for a descriptor written to: close can be the first to report a write that
    // failed (NFS, a full disk), which the destructor would have to drop. Answers 0, or the
    // errno value that says why not; the descriptor is gone either way.
    int closeChecked() noexcept;

private:
    int m_fd = -1;
};

struct StreamCloser
{
    void operator()(std::FILE* stream) const noexcept;
};
// A stdio stream that closes itself.
using UniqueFile = std::unique_ptr<std::FILE, StreamCloser>;

// Flushes and closes a stream written to, now: 0, or the errno value of the write or close
// that failed. The stream is gone either way.
int CloseChecked(UniqueFile& stream) noexcept;

} // namespace files
