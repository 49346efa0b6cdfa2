#include "convert/Landlock.h"

#include "files/UniqueFd.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <linux/landlock.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace convert {

namespace {

// Newer rights than Debian 12's headers know, with the values the kernel gives them.
constexpr __u64 kTruncate = 1ULL << 14;
constexpr __u64 kIoctlDevice = 1ULL << 15;
constexpr __u64 kBindTcp = 1ULL << 0;
constexpr __u64 kConnectTcp = 1ULL << 1;

// The ruleset's attributes as newer kernels read them; an older kernel takes the first field
// and checks that the rest is zero.
struct RulesetAttributes
{
    __u64 handledFiles = 0;
    __u64 handledNetwork = 0;
    __u64 scoped = 0;
};

// The access rights each Landlock version knows; asking for a newer one is refused.
__u64 fileRights(long abi)
{
    __u64 rights =
        LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_READ_FILE |
        LANDLOCK_ACCESS_FS_READ_DIR | LANDLOCK_ACCESS_FS_REMOVE_DIR |
        LANDLOCK_ACCESS_FS_REMOVE_FILE | LANDLOCK_ACCESS_FS_MAKE_CHAR |
        LANDLOCK_ACCESS_FS_MAKE_DIR | LANDLOCK_ACCESS_FS_MAKE_REG | LANDLOCK_ACCESS_FS_MAKE_SOCK |
        LANDLOCK_ACCESS_FS_MAKE_FIFO | LANDLOCK_ACCESS_FS_MAKE_BLOCK | LANDLOCK_ACCESS_FS_MAKE_SYM;
    if (abi >= 2)
        rights |= LANDLOCK_ACCESS_FS_REFER;
    if (abi >= 3)
        rights |= kTruncate;
    if (abi >= 5)
        rights |= kIoctlDevice;
    return rights;
}

bool allow(int ruleset, const std::string& path, __u64 rights, std::string* why)
{
    const files::UniqueFd fd(::open(path.c_str(), O_PATH | O_CLOEXEC));
    if (!fd) {
        *why = path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st
    {
    };
    if (::fstat(fd.get(), &st) == 0 && !S_ISDIR(st.st_mode))
        rights &= LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_WRITE_FILE |
                  LANDLOCK_ACCESS_FS_READ_FILE | kTruncate;
    landlock_path_beneath_attr rule{};
    rule.allowed_access = rights;
    rule.parent_fd = fd.get();
    if (::syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0) != 0) {
        *why = path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace

bool LandlockRules::available()
{
    return ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION) >= 1;
}

bool LandlockRules::build(const std::vector<std::string>& readable,
                          const std::vector<std::string>& writable, std::string* why)
{
    const long abi =
        ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    if (abi < 1) {
        *why = std::string("Landlock: ") + std::strerror(errno);
        return false;
    }
    const __u64 all = fileRights(abi);
    RulesetAttributes attr;
    attr.handledFiles = all;
    if (abi >= 4)
        attr.handledNetwork = kBindTcp | kConnectTcp;
    const long fd = ::syscall(SYS_landlock_create_ruleset, &attr, sizeof attr, 0);
    if (fd < 0) {
        *why = std::string("Landlock: ") + std::strerror(errno);
        return false;
    }
    files::UniqueFd ruleset(static_cast<int>(fd));
    const __u64 read = LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR;
    // Libraries and the program's own data: nothing of the user's lives there.
    bool ok = true;
    for (const char* system : {"/usr", "/etc/ld.so.cache"}) {
        if (::access(system, F_OK) == 0)
            ok = ok && allow(ruleset.get(), system, read | LANDLOCK_ACCESS_FS_EXECUTE, why);
    }
    for (const char* system : {"/lib", "/lib64", "/bin"}) {
        // A merged /usr makes these links into /usr, already allowed.
        struct stat st
        {
        };
        if (ok && ::lstat(system, &st) == 0 && S_ISDIR(st.st_mode))
            ok = allow(ruleset.get(), system, read | LANDLOCK_ACCESS_FS_EXECUTE, why);
    }
    for (const std::string& path : readable)
        ok = ok && allow(ruleset.get(), path, LANDLOCK_ACCESS_FS_READ_FILE, why);
    for (const std::string& path : writable)
        ok = ok && allow(ruleset.get(), path, all & ~LANDLOCK_ACCESS_FS_EXECUTE, why);
    if (!ok)
        return false;
    m_fd = std::move(ruleset);
    return true;
}

} // namespace convert
