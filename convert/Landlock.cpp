#include "convert/Landlock.h"

#include "files/UniqueFd.h"

#include <QtGlobal>

#include <cerrno>
#include <cstring>
#include <utility>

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

// That no ruleset could be made, with `why`: the path or call that failed and the system's words.
platform::Failure notConfined(const std::string& what, int error)
{
    return {QT_TRANSLATE_NOOP("SaveAsOrlixPDF",
                              "An engine cannot be confined to its files on this system."),
            {},
            what + ": " + std::strerror(error),
            platform::KindOfError(error)};
}

platform::Expected<void> allow(int ruleset, const std::string& path, __u64 rights)
{
    const files::UniqueFd fd(::open(path.c_str(), O_PATH | O_CLOEXEC));
    if (!fd)
        return notConfined(path, errno);
    struct stat st
    {
    };
    if (::fstat(fd.get(), &st) == 0 && !S_ISDIR(st.st_mode))
        rights &= LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_WRITE_FILE |
                  LANDLOCK_ACCESS_FS_READ_FILE | kTruncate;
    landlock_path_beneath_attr rule{};
    rule.allowed_access = rights;
    rule.parent_fd = fd.get();
    if (::syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0) != 0)
        return notConfined(path, errno);
    return {};
}

// What the ruleset lets through, path by path: the system folders a program loads its libraries
// and data from (nothing of the user's lives there), then the caller's files and folders.
std::vector<std::pair<std::string, __u64>> grants(const std::vector<std::string>& readable,
                                                  const std::vector<std::string>& writable,
                                                  __u64 all)
{
    const __u64 system =
        LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR | LANDLOCK_ACCESS_FS_EXECUTE;
    std::vector<std::pair<std::string, __u64>> out;
    for (const char* path : {"/usr", "/etc/ld.so.cache"}) {
        if (::access(path, F_OK) == 0)
            out.emplace_back(path, system);
    }
    for (const char* path : {"/lib", "/lib64", "/bin"}) {
        // A merged /usr makes these links into /usr, already allowed.
        struct stat st
        {
        };
        if (::lstat(path, &st) == 0 && S_ISDIR(st.st_mode))
            out.emplace_back(path, system);
    }
    for (const std::string& path : readable)
        out.emplace_back(path, LANDLOCK_ACCESS_FS_READ_FILE);
    for (const std::string& path : writable)
        out.emplace_back(path, all & ~LANDLOCK_ACCESS_FS_EXECUTE);
    return out;
}

} // namespace

LandlockRules::LandlockRules(files::UniqueFd ruleset) : m_fd(std::move(ruleset)) {}

bool LandlockRules::available()
{
    return ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION) >= 1;
}

platform::Expected<LandlockRules> LandlockRules::build(const std::vector<std::string>& readable,
                                                       const std::vector<std::string>& writable)
{
    const long abi =
        ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    if (abi < 1)
        return notConfined("Landlock", errno);
    const __u64 all = fileRights(abi);
    RulesetAttributes attr;
    attr.handledFiles = all;
    if (abi >= 4)
        attr.handledNetwork = kBindTcp | kConnectTcp;
    const long fd = ::syscall(SYS_landlock_create_ruleset, &attr, sizeof attr, 0);
    if (fd < 0)
        return notConfined("Landlock", errno);
    files::UniqueFd ruleset(static_cast<int>(fd));
    for (const auto& [path, rights] : grants(readable, writable, all)) {
        if (const platform::Expected<void> added = allow(ruleset.get(), path, rights); !added)
            return added.failure();
    }
    return LandlockRules(std::move(ruleset));
}

} // namespace convert
