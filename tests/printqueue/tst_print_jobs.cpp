// The print queue's jobs as the dialog sees them: which --print files are its own, how they come
// in turn, what becomes of each when the dialog is done with it, and the job title made into a
// file name.
#include "app/AppDelegate.h"
#include "printqueue/PrintJob.h"
#include "support/DialogFixture.h"
#include "support/TestSupport.h"

#include <QSignalSpy>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using app::FileEvent;
using platform::Path;
using testsupport::Sandbox;
using Kind = FileEvent::Kind;

namespace {
// lstat() looks at the entry itself, so a symbolic link counts even when its target is gone. Any
// error, not only a missing entry, gives false.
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
    void jobsComeInTurn_data();
    void jobsComeInTurn();
    void cancelEndsOnlyThisDocument();
    void safeTitle_data();
    void safeTitle();
};

void PrintJobsTest::jobsComeInTurn_data()
{
    // Events are "kind:file" below the sandbox ("JOBS" is the job folder); each letter of `ends`
    // is one document done with (Saved, Cancelled, Not saved); `sources` is the source at first
    // and after each end ("" once nothing is left); `kept` and `gone` are checked at the end.
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QString>("ends");
    QTest::addColumn<QStringList>("sources");
    QTest::addColumn<QStringList>("kept");
    QTest::addColumn<QStringList>("gone");
    // A job's file lies exactly two levels below the job folder, in a folder of its own. The "not
    // a job" rows each break that shape in one way.
    const QString a = "JOBS/job-1/First Job.pdf";
    const QString b = "JOBS/job-2/Second Job.pdf";
    const QString c = "JOBS/job-3/Third.pdf";
    // Saving removes the job's folder as well as its file.
    QTest::newRow("two jobs, both saved")
        << QStringList{"print:" + a, "print:" + b} << "SS" << QStringList{a, b, ""} << QStringList{}
        << QStringList{a, b, "JOBS/job-1", "JOBS/job-2"};
    // A cancelled job is deleted like a saved one, and the jobs behind it still come up.
    QTest::newRow("one cancelled, the next saved")
        << QStringList{"print:" + a, "print:" + b, "print:" + c} << "CSS"
        << QStringList{a, b, c, ""} << QStringList{} << QStringList{a, b, c};
    // Not saved keeps the file on disk but does not hold up the queue: "N" leaves a in place and
    // moves on to b.
    QTest::newRow("a job not saved stays, the next comes")
        << QStringList{"print:" + a, "print:" + b} << "NS" << QStringList{a, b, ""}
        << QStringList{a} << QStringList{b};
    QTest::newRow("the last job not saved stays")
        << QStringList{"print:" + a} << "N" << QStringList{a, ""} << QStringList{a}
        << QStringList{};
    // The second hand-over of the same path adds nothing: one end is enough to leave no source.
    QTest::newRow("the same job handed over twice")
        << QStringList{"print:" + a, "print:" + a} << "S" << QStringList{a, ""} << QStringList{}
        << QStringList{a};
    // The opened file comes first and the job goes back to waiting. Saving the opened file must
    // not delete it, since it belongs to the user.
    QTest::newRow("an opened file replaces a job, which waits")
        << QStringList{"print:" + a, "open:home/Report.ps"} << "SS"
        << QStringList{"home/Report.ps", a, ""} << QStringList{"home/Report.ps"} << QStringList{a};
    // The other way round nothing waits: the opened file is dropped as a source, and after the
    // job's single end nothing is left.
    QTest::newRow("a job after an opened file replaces it")
        << QStringList{"open:home/Report.ps", "print:" + a} << "S" << QStringList{a, ""}
        << QStringList{"home/Report.ps"} << QStringList{a};
    // The event kind alone does not make a job. A printed file outside the job folder behaves like
    // an opened one and stays on disk.
    QTest::newRow("printed by hand is a plain document")
        << QStringList{"print:" + a, "print:home/Report.ps"} << "SS"
        << QStringList{"home/Report.ps", a, ""} << QStringList{"home/Report.ps"} << QStringList{a};
    QTest::newRow("not a job: the job folder itself")
        << QStringList{"print:JOBS/Report.pdf"} << "S" << QStringList{"JOBS/Report.pdf", ""}
        << QStringList{"JOBS/Report.pdf"} << QStringList{};
    // The folder's leading dot marks it as unfinished, so even a cancel leaves the file alone.
    QTest::newRow("not a job: half written")
        << QStringList{"print:JOBS/.job-7-99/Report.pdf"} << "C"
        << QStringList{"JOBS/.job-7-99/Report.pdf", ""} << QStringList{"JOBS/.job-7-99/Report.pdf"}
        << QStringList{};
    QTest::newRow("not a job: deeper down")
        << QStringList{"print:JOBS/job-7/sub/Report.pdf"} << "S"
        << QStringList{"JOBS/job-7/sub/Report.pdf", ""} << QStringList{"JOBS/job-7/sub/Report.pdf"}
        << QStringList{};
}

void PrintJobsTest::jobsComeInTurn()
{
    QFETCH(QStringList, events);
    QFETCH(QString, ends);
    QFETCH(QStringList, sources);
    QFETCH(QStringList, kept);
    QFETCH(QStringList, gone);
    Sandbox sandbox;
    // Set before JobFolder() is asked, so that the job folder falls inside the sandbox.
    printqueue::SetSessionRootForTesting(sandbox.root() + "/run");
    const Path jobs = printqueue::JobFolder(::getuid());
    // "JOBS" is swapped for the job folder's path relative to the sandbox: the first substr()
    // drops the root and its slash, the second the four letters. This needs the job folder to lie
    // below the root.
    const auto path = [&](const QString& relative) {
        Path rel = relative.toStdString();
        if (rel.rfind("JOBS", 0) == 0)
            rel = jobs.substr(sandbox.root().size() + 1) + rel.substr(4);
        return sandbox.root() + "/" + rel;
    };
    std::vector<FileEvent> delivered;
    for (const QString& event : events) {
        const QString file = event.section(':', 1);
        // In the row with the same job twice, the second event finds its file already there.
        if (!exists(path(file)))
            sandbox.makeFile(path(file).substr(sandbox.root().size() + 1), "%PDF-1.7\n");
        delivered.push_back(
            {event.startsWith("print:") ? Kind::PrintFile : Kind::OpenFile, path(file)});
    }
    app::AppDelegate delegate;
    QSignalSpy announced(&delegate, &app::AppDelegate::sourceDelivered);
    delegate.deliver(delivered);
    // However many events come in one delivery, the source is announced once.
    QCOMPARE(announced.size(), 1);
    QCOMPARE(*delegate.filePath(), path(sources.front()));
    for (int i = 0; i < ends.size(); ++i) {
        const QChar end = ends.at(i);
        const bool next = delegate.documentDone(end == 'S'   ? handoff::DocumentEnd::Saved
                                                : end == 'C' ? handoff::DocumentEnd::Cancelled
                                                             : handoff::DocumentEnd::NotSaved);
        // sources has one entry more than ends, so i + 1 is the state after end i. In "CSS", i = 0
        // expects b and i = 2 expects "".
        const QString expected = sources.at(i + 1);
        QCOMPARE(next, !expected.isEmpty());
        if (next) {
            QCOMPARE(*delegate.filePath(), path(expected));
            // Opened files never wait, so whatever follows an end has to be a job.
            QVERIFY(delegate.sourceIsPrintJob());
        }
    }
    QVERIFY(delegate.waitingPrintJobs().empty());
    for (const QString& file : kept)
        QVERIFY2(exists(path(file)), qPrintable(file));
    for (const QString& file : gone)
        QVERIFY2(!exists(path(file)), qPrintable(file));
    // Only the folders of single jobs may go; the job folder itself stays for later ones.
    QVERIFY(exists(jobs));
    printqueue::SetSessionRootForTesting({});
}

void PrintJobsTest::cancelEndsOnlyThisDocument()
{
    Sandbox sandbox;
    auto d = testsupport::loadDialog(sandbox.makeFile("First Job.pdf", "%PDF-1.7\n"));
    std::vector<handoff::DocumentEnd> ends;
    d->setDocumentDoneHandler([&](handoff::DocumentEnd end) {
        ends.push_back(end);
        // False says that nothing follows, which lets the second cancel end the program. The first
        // call gets past this and returns true, and the dialog stays open.
        if (ends.size() > 1)
            return false;
        *d.source = sandbox.makeFile("Second Job.pdf", "%PDF-1.7\n");
        // The dialog's provider reads *d.source when it is called, so the new path has to be
        // stored before this call.
        d->SourceDocumentChanged(1);
        return true;
    });
    d->show();
    // Cancel (Escape) on the first: the dialog stays, on the next document.
    d->reject();
    QCOMPARE(sandbox.terminations, 0);
    QVERIFY(d->isVisible());
    QVERIFY(d->documentLine()->text().startsWith("Second Job.pdf"));
    d->cancelButton()->click();
    QCOMPARE(sandbox.terminations, 1);
    // Cancelling is no error, so the exit status is 0.
    QCOMPARE(platform::terminationStatus(), 0);
    QCOMPARE(ends, (std::vector<handoff::DocumentEnd>{handoff::DocumentEnd::Cancelled,
                                                      handoff::DocumentEnd::Cancelled}));
}

void PrintJobsTest::safeTitle_data()
{
    QTest::addColumn<QByteArray>("title");
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("a document") << QByteArray("Quarterly Report.odt")
                                << QByteArray("Quarterly Report");
    QTest::newRow("no extension") << QByteArray("Quarterly Report")
                                  << QByteArray("Quarterly Report");
    // What follows the last dot is not always an extension: ".2" stays, where ".odt" above is
    // dropped.
    QTest::newRow("a version, kept") << QByteArray("Plan v1.2") << QByteArray("Plan v1.2");
    // The leading dots go first, leaving "/../x"; then each slash becomes "_".
    QTest::newRow("a path") << QByteArray("../../x") << QByteArray("_.._x");
    QTest::newRow("request keys") << QByteArray("a;source=/b;destination=c")
                                  << QByteArray("a_source=_b_destination=c");
    QTest::newRow("hidden") << QByteArray(".profile") << QByteArray("profile");
    QTest::newRow("an option") << QByteArray("-rf") << QByteArray("rf");
    // Each control character turns into a blank, and the one at the end is trimmed.
    QTest::newRow("controls") << QByteArray("a\nb\tc\x7f") << QByteArray("a b c");
    QTest::newRow("latin-1") << QByteArray("R\xe9sum\xe9") << QByteArray("R sum");
    // The two bytes are an invalid long form of "/". They become two blanks and are never decoded
    // to a slash. The literal is split because "b" would otherwise be read as part of the hex
    // escape.
    QTest::newRow("overlong slash") << QByteArray("a\xc0\xaf"
                                                  "b")
                                    << QByteArray("a  b");
    // Direction marks vanish without leaving a blank, unlike control characters; after that ".exe"
    // is dropped as an extension.
    QTest::newRow("right-to-left override") << QByteArray("Invoice\xe2\x80\xae"
                                                          "fdp.exe")
                                            << QByteArray("Invoicefdp");
    QTest::newRow("isolates and marks")
        << QByteArray("\xe2\x81\xa6"
                      "a\xe2\x81\xa7"
                      "b\xe2\x81\xa8"
                      "c\xe2\x81\xa9\xe2\x80\x8e"
                      "d\xe2\x80\x8f\xd8\x9c"
                      "e\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad")
        << QByteArray("abcde");
    QTest::newRow("utf-8 kept") << QByteArray("\xc3\x84rger") << QByteArray("\xc3\x84rger");
    // The spooler's prefix with its number goes as well as the extension.
    QTest::newRow("samba") << QByteArray("smbprn.00000012 Letter.doc") << QByteArray("Letter");
    // The slash still counts as content, so "_" remains and the fallback "Document" is not used.
    QTest::newRow("nothing left") << QByteArray("../") << QByteArray("_");
    QTest::newRow("empty") << QByteArray("") << QByteArray("Document");
    QTest::newRow("only dots") << QByteArray("...") << QByteArray("Document");
    // The limit is 200 bytes, not letters. In the next row the two-byte letter would end at byte
    // 201, so it is left out whole.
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
