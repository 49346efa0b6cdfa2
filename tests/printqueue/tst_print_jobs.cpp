// The print queue's jobs as the dialog sees them: which --print files are its own, what becomes
// of them when the dialog ends, and the job title made into a file name.
#include "app/AppDelegate.h"
#include "printqueue/PrintJob.h"
#include "support/TestSupport.h"

#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using app::FileEvent;
using platform::Path;
using testsupport::Sandbox;
using Kind = FileEvent::Kind;

namespace {
bool exists(const Path& path)
{
    struct stat st
    {
    };
    return ::lstat(path.c_str(), &st) == 0;
}
} // namespace

class PrintJobsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void jobsGoWhenTheDialogEnds_data();
    void jobsGoWhenTheDialogEnds();
    void safeTitle_data();
    void safeTitle();
};

void PrintJobsTest::jobsGoWhenTheDialogEnds_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("relative"); // below the sandbox; "JOBS" is the job folder
    QTest::addColumn<bool>("removed");
    QTest::newRow("a print job") << "print"
                                 << "JOBS/job-7/Quarterly Report.pdf" << true;
    QTest::newRow("opened, not printed") << "open"
                                         << "JOBS/job-7/Quarterly Report.pdf" << false;
    QTest::newRow("printed by hand") << "print"
                                     << "home/Report.ps" << false;
    QTest::newRow("the job folder itself") << "print"
                                           << "JOBS/Report.pdf" << false;
    QTest::newRow("half written") << "print"
                                  << "JOBS/.job-7-99/Report.pdf" << false;
    QTest::newRow("deeper down") << "print"
                                 << "JOBS/job-7/sub/Report.pdf" << false;
}

void PrintJobsTest::jobsGoWhenTheDialogEnds()
{
    QFETCH(QString, kind);
    QFETCH(QString, relative);
    QFETCH(bool, removed);
    Sandbox sandbox;
    printqueue::SetSessionRootForTesting(sandbox.root() + "/run");
    const Path jobs = printqueue::JobFolder(::getuid());
    Path rel = relative.toStdString();
    if (rel.rfind("JOBS/", 0) == 0)
        rel = jobs.substr(sandbox.root().size() + 1) + rel.substr(4);
    const Path file = sandbox.makeFile(rel, "%PDF-1.7\n");
    const Path folder = file.substr(0, file.rfind('/'));
    {
        app::AppDelegate delegate;
        delegate.deliver({{kind == "print" ? Kind::PrintFile : Kind::OpenFile, file},
                          {Kind::OpenFile, sandbox.makeFile("home/Later.ps")}});
        // A later document replaced the job as the source; the job is still the dialog's.
        QVERIFY(exists(file));
    }
    QCOMPARE(!exists(file), removed);
    QCOMPARE(!exists(folder), removed);
    QVERIFY(exists(sandbox.home() + "/Later.ps"));
    QVERIFY(exists(jobs) || !removed);
    printqueue::SetSessionRootForTesting({});
}

void PrintJobsTest::safeTitle_data()
{
    QTest::addColumn<QByteArray>("title");
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("a document") << QByteArray("Quarterly Report.odt")
                                << QByteArray("Quarterly Report");
    QTest::newRow("no extension") << QByteArray("Quarterly Report")
                                  << QByteArray("Quarterly Report");
    QTest::newRow("a version, kept") << QByteArray("Plan v1.2") << QByteArray("Plan v1.2");
    QTest::newRow("a path") << QByteArray("../../x") << QByteArray("_.._x");
    QTest::newRow("request keys") << QByteArray("a;source=/b;destination=c")
                                  << QByteArray("a_source=_b_destination=c");
    QTest::newRow("hidden") << QByteArray(".profile") << QByteArray("profile");
    QTest::newRow("an option") << QByteArray("-rf") << QByteArray("rf");
    QTest::newRow("controls") << QByteArray("a\nb\tc\x7f") << QByteArray("a b c");
    QTest::newRow("latin-1") << QByteArray("R\xe9sum\xe9") << QByteArray("R sum");
    QTest::newRow("overlong slash") << QByteArray("a\xc0\xaf"
                                                  "b")
                                    << QByteArray("a  b");
    QTest::newRow("utf-8 kept") << QByteArray("\xc3\x84rger") << QByteArray("\xc3\x84rger");
    QTest::newRow("samba") << QByteArray("smbprn.00000012 Letter.doc") << QByteArray("Letter");
    QTest::newRow("nothing left") << QByteArray("../") << QByteArray("_");
    QTest::newRow("empty") << QByteArray("") << QByteArray("Document");
    QTest::newRow("only dots") << QByteArray("...") << QByteArray("Document");
    QTest::newRow("1000 bytes") << QByteArray(1000, 'A') << QByteArray(200, 'A');
    // 199 ASCII bytes and then a two-byte letter: the letter is not cut in half.
    QTest::newRow("cut at a letter")
        << QByteArray(199, 'A') + "\xc3\x84xyz" << QByteArray(199, 'A');
}

void PrintJobsTest::safeTitle()
{
    QFETCH(QByteArray, title);
    QFETCH(QByteArray, name);
    QCOMPARE(QByteArray::fromStdString(printqueue::SafeJobTitle(title.toStdString())), name);
}

QTEST_MAIN(PrintJobsTest)
#include "tst_print_jobs.moc"
