// Any bytes as the defaults file: every read answers, none crashes, and a write after it
// leaves a file that reads back what was written.
#include "dialog/Choices.h"
#include "platform/Platform.h"

#include <QDir>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <fstream>

namespace {
const QString& defaultsFile()
{
    // The store writes through QSaveFile, which syncs to disk; memory-backed runs are 20x faster.
    static QTemporaryDir dir(QDir("/dev/shm").exists()
                                 ? QStringLiteral("/dev/shm/fuzz-defaults-XXXXXX")
                                 : QDir::tempPath() + "/fuzz-defaults-XXXXXX");
    static const QString file = dir.path() + QStringLiteral("/defaults.json");
    return file;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::ofstream(defaultsFile().toStdString(), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    platform::UserDefaults defaults(defaultsFile());
    // What the dialog reads at start-up, by the rules it reads them with.
    (void)choices::RestoreViewState(defaults);
    (void)choices::RestoreTargetFolder(defaults, 4);
    (void)choices::RestorePolicy(defaults);
    (void)choices::RememberedSaveFolder(defaults);
    for (const QString& key : {choices::RegUserOpenPath, choices::RegDefaultSettings}) {
        (void)defaults.integerForKey(key);
        (void)defaults.valueForKey(key);
    }
    // Whatever was there, a choice saved now reads back.
    defaults.setInteger(3, choices::RegFileExists);
    platform::UserDefaults reread(defaultsFile());
    if (reread.integerForKey(choices::RegFileExists) != 3)
        std::abort();
    return 0;
}
