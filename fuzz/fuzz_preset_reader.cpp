// Any bytes as a preset file: the reader must neither crash nor hang, and never gives a
// description longer than it promises.
#include "platform/Platform.h"
#include "presets/PresetSettingsData.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {
// The reader opens a path; a memory file behind /proc keeps each run off the disk.
const std::string& presetPath()
{
    static const std::string path = [] {
        platform::setLogSinkForTesting([](const QString&) {});
        const int fd = ::memfd_create("preset.xml", 0);
        if (fd < 0)
            std::abort();
        return "/proc/self/fd/" + std::to_string(fd);
    }();
    return path;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string& path = presetPath();
    const int fd = std::stoi(path.substr(path.rfind('/') + 1));
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))
        std::abort();
    PresetSettingsData reader;
    reader.InitData();
    reader.ParseFile(path);
    if (reader.description().size() > PresetSettingsData::kMaxDescriptionBytes)
        std::abort();
    return 0;
}
