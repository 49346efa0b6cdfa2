#include "destination/SetAside.h"

#include "destination/CustomSavePanelDelegate.h"

#include "files/UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace destination {

namespace {

struct JournalEntry
{
    std::string owner; // "<pid> <start time>": which run set the item aside
    SetAsideItem item;
};

std::vector<SetAsideItem>& pending()
{
    static std::vector<SetAsideItem> items;
    return items;
}

// A process's start time (in clock ticks since boot) tells it apart from a later process that
// got the same pid.
std::string startTimeOf(long pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line))
        return {};
    // The command name may hold blanks and parentheses; the fields after it are plain.
    const size_t close = line.rfind(')');
    if (close == std::string::npos)
        return {};
    std::istringstream fields(line.substr(close + 1));
    std::string field;
    // After the name: state is field 3, the start time field 22.
    for (int i = 3; i <= 22; ++i) {
        if (!(fields >> field))
            return {};
    }
    return field;
}

const std::string& ownIdentity()
{
    static const std::string identity =
        std::to_string(::getpid()) + " " + startTimeOf(static_cast<long>(::getpid()));
    return identity;
}

bool runIsGoing(const std::string& owner)
{
    const long pid = std::strtol(owner.c_str(), nullptr, 10);
    if (pid <= 0)
        return false;
    const std::string start = startTimeOf(pid);
    return !start.empty() && owner == std::to_string(pid) + " " + start;
}

// Records are three NUL-terminated fields: owner, original, aside. File names hold no NUL, so
// every name is kept byte for byte.
std::vector<JournalEntry> readJournal()
{
    std::ifstream in(JournalPath(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string data = ss.str();
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t i = 0; i < data.size(); ++i) {
        if (data[i] == '\0') {
            fields.push_back(data.substr(start, i - start));
            start = i + 1;
        }
    }
    std::vector<JournalEntry> entries;
    for (size_t i = 0; i + 2 < fields.size(); i += 3)
        entries.push_back({fields[i], {fields[i + 1], fields[i + 2]}});
    return entries;
}

// Replaces the journal atomically: a new file beside it, renamed over it only when whole.
bool writeJournal(const std::vector<JournalEntry>& entries)
{
    const Path path = JournalPath();
    if (entries.empty()) {
        if (::unlink(path.c_str()) == 0 || errno == ENOENT)
            return true;
        qCWarning(platform::lcLog).noquote()
            << QStringLiteral("cannot clear the set-aside journal: %1")
                   .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    std::string data;
    for (const JournalEntry& e : entries) {
        for (const std::string* field : {&e.owner, &e.item.original, &e.item.aside}) {
            data += *field;
            data += '\0';
        }
    }
    // Only its owner reads where the user's files were set aside.
    const auto written = platform::writeFileAtomically(path, data, 0600);
    if (!written)
        qCWarning(platform::lcLog).noquote()
            << QStringLiteral("cannot write the set-aside journal: %1")
                   .arg(platform::loggedText(written.failure()));
    return bool(written);
}

// Two runs may change the journal at once (a second dialog while the first converts).
template <typename F> void withJournalLocked(F&& change)
{
    const Path folder = files::FolderOf(JournalPath());
    // A folder that cannot be made shows when the journal is written, which logs it.
    static_cast<void>(platform::createDirectoryWithIntermediates(folder));
    const Path lockPath = JournalPath() + ".lock";
    const files::UniqueFd lock(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (lock) {
        while (::flock(lock.get(), LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    std::vector<JournalEntry> entries = readJournal();
    if (change(entries))
        writeJournal(entries);
}

void addToJournal(const SetAsideItem& item)
{
    withJournalLocked([&item](std::vector<JournalEntry>& entries) {
        entries.push_back({ownIdentity(), item});
        return true;
    });
}

void removeFromJournal(const Path& aside)
{
    withJournalLocked([&aside](std::vector<JournalEntry>& entries) {
        const auto end = std::remove_if(entries.begin(), entries.end(), [&](const auto& e) {
            return e.owner == ownIdentity() && e.item.aside == aside;
        });
        const bool changed = end != entries.end();
        entries.erase(end, entries.end());
        return changed;
    });
}

void forgetPending(const Path& aside)
{
    auto& items = pending();
    items.erase(std::remove_if(items.begin(), items.end(),
                               [&](const SetAsideItem& i) { return i.aside == aside; }),
                items.end());
}

} // namespace

Path JournalPath()
{
    return files::Join(platform::userConfigDirectory(), "save-as-orlix-pdf/pending-set-aside");
}

platform::Expected<Path> MoveAside(const Path& original)
{
    struct stat st
    {
    };
    // A link is set aside as a link, whatever it points to.
    if (::lstat(original.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        // A folder that carries the output name holds the user's files; the editor meets it.
        return platform::Failure{
            QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "“%@” is a folder; only a file is ever set aside."),
            {original},
            {}};
    }
    const Path folder = files::FolderOf(original);
    const QByteArray digest = CustomSavePanelDelegate::GetCurrentDateTimeMd5().toLatin1();
    const Path ext = files::Extension(original);
    for (int n = 0; n < 100; ++n) {
        Path name(digest.constData(), static_cast<size_t>(digest.size()));
        if (n > 0)
            name += "-" + std::to_string(n);
        const Path aside = files::Join(folder, name + "." + ext);
        if (files::ItemExists(aside))
            continue;
        const auto moved = MoveAsideTo({original, aside});
        if (moved)
            return aside;
        if (files::ItemExists(aside))
            continue; // taken meanwhile; the move replaced nothing
        return moved.failure();
    }
    return platform::Failure{
        QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "No free name was found to set “%@” aside."),
        {original},
        {}};
}

platform::Expected<void> MoveAsideTo(const SetAsideItem& item)
{
    // Journal first: a run killed between the two steps leaves a record of a move that never
    // happened, which settles to nothing, rather than a file nobody knows about.
    addToJournal(item);
    auto moved = platform::moveItemAtPath(item.original, item.aside);
    if (moved)
        pending().push_back(item);
    else
        removeFromJournal(item.aside);
    return moved;
}

void ForgetSetAside(const Path& aside)
{
    forgetPending(aside);
    removeFromJournal(aside);
}

std::vector<SetAsideItem> PendingSetAsides()
{
    return pending();
}

bool SettleSetAside(const SetAsideItem& item)
{
    if (!files::ItemExists(item.aside))
        return true;
    const auto settled = files::ItemExists(item.original)
                             ? platform::removeFileAtPath(item.aside)
                             : platform::moveItemAtPath(item.aside, item.original);
    if (!settled)
        qCWarning(platform::lcLog).noquote() << QStringLiteral("cannot settle a file set aside: %1")
                                                    .arg(platform::loggedText(settled.failure()));
    return bool(settled);
}

void SettlePendingSetAsides()
{
    const std::vector<SetAsideItem> items = pending();
    pending().clear();
    for (const SetAsideItem& item : items) {
        // An item that cannot be settled now stays in the journal for the next start.
        if (SettleSetAside(item))
            removeFromJournal(item.aside);
    }
}

void SettleJournalOfEndedRuns()
{
    if (!files::ItemExists(JournalPath()))
        return;
    withJournalLocked([](std::vector<JournalEntry>& entries) {
        std::vector<JournalEntry> kept;
        for (const JournalEntry& e : entries) {
            if (e.owner == ownIdentity() || runIsGoing(e.owner) || !SettleSetAside(e.item))
                kept.push_back(e);
        }
        const bool changed = kept.size() != entries.size();
        entries = std::move(kept);
        return changed;
    });
}

} // namespace destination
