// The journal of set-aside files: a run that was killed while the editor ran leaves its record,
// and the next start settles it; a run that is still going keeps its own.
#include "support/FolderContents.h"

#include "destination/SetAside.h"

#include <array>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

using namespace testsupport;

namespace {

// "<pid> <start time>", as the journal names the run that set an item aside.
std::string identityOf(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    // The second field of the stat line is the command name in parentheses, which may itself hold
    // spaces or ")". Cutting after the last ")" makes field 3 the first word left.
    std::istringstream fields(line.substr(line.rfind(')') + 1));
    std::string field;
    // Twenty reads, from field 3 to field 22, leave the start time in the variable. A process ID
    // can be used again, but the pair of ID and start time tells two runs apart.
    for (int i = 3; i <= 22; ++i)
        fields >> field;
    return std::to_string(pid) + " " + field;
}

// Gives the identity of a process that really ran and is gone, so it can't match a live one by
// chance.
std::string endedRun()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    // Must come before waitpid: until the child is reaped its /proc entry remains readable, even
    // if it has already exited.
    const std::string identity = identityOf(child);
    ::waitpid(child, nullptr, 0);
    return identity;
}

// Each record is three fields, owner, original path and set-aside path, each ended by a NUL byte.
void writeJournal(const std::vector<std::array<std::string, 3>>& records)
{
    std::string data;
    for (const auto& record : records) {
        for (const std::string& field : record)
            data += field + '\0';
    }
    // A failed QVERIFY returns from this helper only; the calling test runs on, though it is
    // marked as failed.
    QVERIFY(
        platform::createDirectoryWithIntermediates(files::FolderOf(destination::JournalPath())));
    writeFile(destination::JournalPath(), data);
}

} // namespace

class TestSetAsideJournal : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void nextStartSettles_data();
    void nextStartSettles();
    void setAsideIsJournalledUntilSettled();
};

void TestSetAsideJournal::nextStartSettles_data()
{
    QTest::addColumn<QString>("owner");         // "ended" or "running"
    QTest::addColumn<QByteArrayList>("before"); // "aside" is the set-aside item
    QTest::addColumn<QByteArrayList>("after");
    QTest::addColumn<bool>("journalKept");

    // The file's content still reads "aside.pdf", so the listing shows that Report.pdf is the old
    // item renamed and not a new one.
    QTest::newRow("killed run, nothing made: put back")
        << "ended" << QByteArrayList{"aside.pdf"}
        << QByteArrayList{"Report.pdf (moved from aside.pdf)"} << false;
    QTest::newRow("killed run, the new file made: the old one goes")
        << "ended" << QByteArrayList{"aside.pdf", "Report.pdf"} << QByteArrayList{"Report.pdf"}
        << false;
    QTest::newRow("killed run, set-aside file gone: only the record goes")
        << "ended" << QByteArrayList{} << QByteArrayList{} << false;
    QTest::newRow("a run still going keeps its own")
        << "running" << QByteArrayList{"aside.pdf"} << QByteArrayList{"aside.pdf"} << true;
}

void TestSetAsideJournal::nextStartSettles()
{
    QFETCH(QString, owner);
    QFETCH(QByteArrayList, before);
    QFETCH(QByteArrayList, after);
    QFETCH(bool, journalKept);

    Sandbox sandbox;
    const Path out = sandbox.makeDir("out");
    createEntries(out, before);
    // The parent process is alive while the test runs and is not this process, so it serves as
    // another run still going.
    const std::string identity = owner == "ended" ? endedRun() : identityOf(::getppid());
    writeJournal({{identity, out + "/Report.pdf", out + "/aside.pdf"}});

    destination::SettleJournalOfEndedRuns();

    QCOMPARE(folderEntries(out), sorted(after));
    // When the last record is settled, the journal file itself goes too.
    QCOMPARE(files::ItemExists(destination::JournalPath()), journalKept);
}

void TestSetAsideJournal::setAsideIsJournalledUntilSettled()
{
    Sandbox sandbox;
    const Path out = sandbox.makeDir("out");
    createEntries(out, {"Report.pdf"});

    const auto aside = destination::MoveAside(out + "/Report.pdf");

    QVERIFY(aside);
    QVERIFY(!files::ItemExists(out + "/Report.pdf"));
    // The record must be on disk as soon as the item has moved, or a run killed at this point
    // would leave nothing for the next start to settle.
    const std::string journal = readFile(destination::JournalPath());
    QVERIFY(journal.find(out + "/Report.pdf") != std::string::npos);
    QVERIFY(journal.find(*aside) != std::string::npos);
    // Our own record is not another run's to settle.
    destination::SettleJournalOfEndedRuns();
    // The record names this process, which is alive, so the item stays aside.
    QVERIFY(!files::ItemExists(out + "/Report.pdf"));

    // No new Report.pdf was made, so this puts the old one back and clears its record.
    destination::SettlePendingSetAsides();

    QCOMPARE(folderEntries(out), QByteArrayList{"Report.pdf"});
    QVERIFY(!files::ItemExists(destination::JournalPath()));
}

QTEST_MAIN(TestSetAsideJournal)
#include "tst_setasidejournal.moc"
