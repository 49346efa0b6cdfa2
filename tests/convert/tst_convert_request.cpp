// The request both sides spell, read back into what the dialog built from it, through hostile
// and odd requests: paths holding ";" and "=", key texts inside names, bytes that are not
// UTF-8, missing or mangled fields, and huge requests. The converter program itself refuses a
// bad request with a message, a non-zero exit and nothing written.
#include "ConvertSupport.h"
#include "request/Request.h"
#include "tests/support/TestSupport.h"

#include <QProcess>
#include <QtTest>

#include <filesystem>

using testsupport::Sandbox;

namespace {
// "@" in a row stands for the sandbox's root, so rows stay short.
std::string expand(const QByteArray& text, const std::string& root)
{
    // Works byte by byte, so bytes that are not UTF-8 pass through as they are. With the root
    // "/tmp/x", "@/P.xml" becomes "/tmp/x/P.xml". Every "@" is replaced, so no row can hold a
    // literal one.
    std::string out;
    for (const char c : text) {
        if (c == '@')
            out += root;
        else
            out += c;
    }
    return out;
}
} // namespace

// QtTest runs each slot once per row of the slot with the same name and "_data". The first pair
// calls the parser inside the test; the other two start the converter as a process and judge it by
// its exit code and its two output streams.
class ConvertRequestTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Values are streamed in the order of the columns, and a row must fill all eight. Accepted
    // rows come first, then the refused ones, which give only the request and the files on disk.
    void parse_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArrayList>("existingFiles"); // made before parsing
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QByteArray>("preset");
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QByteArray>("destination");
        QTest::addColumn<int>("exists");
        QTest::addColumn<bool>("view");

        // Ends with the preset's "=", so whatever a row adds first is already part of the preset's
        // path.
        const QByteArray head = "FromSaveAsOrlixPDF;default-setting=";
        QTest::newRow("plain")
            << head + "@/P.xml;source=@/S.ps;destination=@/D.pdf;exists=3;view-result=1"
            << QByteArrayList{} << true << QByteArray("@/P.xml") << QByteArray("@/S.ps")
            << QByteArray("@/D.pdf") << 3 << true;
        // A lone ";" or "=" ends nothing. The preset runs on to ";source=", which makes it
        // "@/a;b=c.xml", and the source runs on to ";destination=", which makes it "@/x=1;y.ps".
        QTest::newRow("; and = in every path")
            << head + "@/a;b=c.xml;source=@/x=1;y.ps;destination=@/o;=p.pdf;exists=2;view-result=0"
            << QByteArrayList{} << true << QByteArray("@/a;b=c.xml") << QByteArray("@/x=1;y.ps")
            << QByteArray("@/o;=p.pdf") << 2 << false;
        // The two numbers are taken from the end of the text: 4 and 0 count, while the earlier 5
        // and 1 stay part of the destination's name.
        QTest::newRow("numbers' keys inside the destination")
            << head + "@/P.xml;source=@/S.ps;destination=@/"
                      "r;exists=5;view-result=1.pdf;exists=4;view-result=0"
            << QByteArrayList{} << true << QByteArray("@/P.xml") << QByteArray("@/S.ps")
            << QByteArray("@/r;exists=5;view-result=1.pdf") << 4 << false;
        // A \x escape swallows every hex digit after it, so the character that follows one here
        // must not be 0-9 or a-f.
        QTest::newRow("not UTF-8")
            << head + "@/\xff\xfe.xml;source=@/R\xe9sum\xe9.ps;destination=@/"
                      "\x80.pdf;exists=1;view-result=0"
            << QByteArrayList{} << true << QByteArray("@/\xff\xfe.xml")
            << QByteArray("@/R\xe9sum\xe9.ps") << QByteArray("@/\x80.pdf") << 1 << false;
        // The whole accepted range; 0 and 6, just outside it, are refused further down.
        for (const int policy : {1, 2, 3, 4, 5}) {
            QTest::addRow("policy %d", policy)
                << head + "@/P.xml;source=@/S.ps;destination=@/D.pdf;exists=" +
                       QByteArray::number(policy) + ";view-result=1"
                << QByteArrayList{} << true << QByteArray("@/P.xml") << QByteArray("@/S.ps")
                << QByteArray("@/D.pdf") << policy << true;
        }
        // The space before the preset and those after the source and the destination belong to the
        // names. A parser that trimmed them would open other files.
        QTest::newRow("spaces kept")
            << head + " @/P.xml;source=@/S.ps ;destination=@/D.pdf ;exists=1;view-result=0"
            << QByteArrayList{} << true << QByteArray(" @/P.xml") << QByteArray("@/S.ps ")
            << QByteArray("@/D.pdf ") << 1 << false;
        // A source named with ";destination=": the split whose files exist wins.
        QTest::newRow(";destination= in the source, resolved")
            << head +
                   "@/P.xml;source=@/a;destination=b.ps;destination=@/D.pdf;exists=1;view-result=0"
            << QByteArrayList{"@/P.xml", "@/a;destination=b.ps"} << true << QByteArray("@/P.xml")
            << QByteArray("@/a;destination=b.ps") << QByteArray("@/D.pdf") << 1 << false;
        // Cut at the first ";source=", the preset would be "@/p" and the source
        // "q.xml;source=@/S.ps". Neither exists, so the cut at the second one wins.
        QTest::newRow(";source= in the preset, resolved")
            << head + "@/p;source=q.xml;source=@/S.ps;destination=@/D.pdf;exists=1;view-result=0"
            << QByteArrayList{"@/p;source=q.xml", "@/S.ps"} << true
            << QByteArray("@/p;source=q.xml") << QByteArray("@/S.ps") << QByteArray("@/D.pdf") << 1
            << false;
        // Both readings' sources exist; only one reading's preset file does, and it wins.
        QTest::newRow(";source= in the source, the preset file decides")
            << head + "@/P.xml;source=@/a;source=@/b.ps;destination=@/D.pdf;exists=1;view-result=0"
            << QByteArrayList{"@/P.xml", "@/a;source=@/b.ps", "@/b.ps"} << true
            << QByteArray("@/P.xml") << QByteArray("@/a;source=@/b.ps") << QByteArray("@/D.pdf")
            << 1 << false;

        const QByteArray none;
        // Fills the result columns with placeholders, which parse() never fetches because it
        // returns early for a refused row.
        const auto refused = [&](const char* name, const QByteArray& request,
                                 QByteArrayList files = {}) {
            QTest::newRow(name) << request << files << false << none << none << none << 0 << false;
        };
        // The source is either "@/a" or "@/a;destination=b.ps", and both are on disk along with
        // the preset. Nothing tells the readings apart, so the request is refused rather than
        // guessed at.
        refused(
            ";destination= in the source, both splits exist",
            head + "@/P.xml;source=@/a;destination=b.ps;destination=@/D.pdf;exists=1;view-result=0",
            {"@/P.xml", "@/a;destination=b.ps", "@/a"});
        // The preset is either "@/P.xml" or "@/P.xml;source=@/a". Both sources exist but neither
        // preset does, so the tie stays.
        refused(";source= in the source, no reading's preset file exists",
                head +
                    "@/P.xml;source=@/a;source=@/b.ps;destination=@/D.pdf;exists=1;view-result=0",
                {"@/a;source=@/b.ps", "@/b.ps"});
        // The files are needed only to choose between readings: the plain row has a single reading
        // and is accepted with none of its files on disk.
        refused(
            ";destination= in the source, neither split exists",
            head +
                "@/P.xml;source=@/a;destination=b.ps;destination=@/D.pdf;exists=1;view-result=0");
        refused("empty", "");
        refused("other tag", "FromSomebodyElse;default-setting=@/P.xml;source=@/S.ps;destination=@/"
                             "D.pdf;exists=1;view-result=0");
        refused("no source key", head + "@/P.xml;destination=@/D.pdf;exists=1;view-result=0");
        refused("no destination key", head + "@/P.xml;source=@/S.ps;exists=1;view-result=0");
        refused("no exists", head + "@/P.xml;source=@/S.ps;destination=@/D.pdf;view-result=0");
        refused("no view-result", head + "@/P.xml;source=@/S.ps;destination=@/D.pdf;exists=1");
        // All the fields are there, but their order is fixed.
        refused("fields swapped",
                head + "@/P.xml;destination=@/D.pdf;source=@/S.ps;exists=1;view-result=0");
        refused("exists 0",
                head + "@/P.xml;source=@/S.ps;destination=@/D.pdf;exists=0;view-result=0");
        refused("exists 6",
                head + "@/P.xml;source=@/S.ps;destination=@/D.pdf;exists=6;view-result=0");
        refused("exists negative",
                head + "@/P.xml;source=@/S.ps;destination=@/D.pdf;exists=-1;view-result=0");
        // Accepted as 1, it would be built again as "exists=1", which is no longer the text that
        // was read.
        refused("exists leading zero",
                head + "@/P.xml;source=@/S.ps;destination=@/D.pdf;exists=01;view-result=0");
        refused("exists not a number",
                head + "@/P.xml;source=@/S.ps;destination=@/D.pdf;exists=1x;view-result=0");
        refused("view-result 2",
                head + "@/P.xml;source=@/S.ps;destination=@/D.pdf;exists=1;view-result=2");
        refused("trailing semicolon",
                head + "@/P.xml;source=@/S.ps;destination=@/D.pdf;exists=1;view-result=0;");
        refused("empty source",
                head + "@/P.xml;source=;destination=@/D.pdf;exists=1;view-result=0");
        refused("empty preset", head + ";source=@/S.ps;destination=@/D.pdf;exists=1;view-result=0");
        // Each round adds 21 bytes, so the loop stops after 572 rounds at 12012 bytes. Pairing
        // each ";source=" with each ";destination=" after it gives 163878 possible splits, far too
        // many to look up on disk one by one.
        QByteArray keys;
        while (keys.size() < 12000)
            keys += ";source=;destination=";
        refused("made of key texts", head + "@/P.xml" + keys + "@/D.pdf;exists=1;view-result=0");
        // Apart from the 200000-byte name, this has the form of the accepted rows and only one
        // reading, so its size is what gets it refused.
        refused("huge", head + "@/P.xml;source=@/" + QByteArray(200000, 'a') +
                            ";destination=@/D.pdf;exists=1;view-result=0");
    }
    void parse()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArrayList, existingFiles);
        QFETCH(bool, ok);
        Sandbox box;
        const std::string root = box.root();
        // Must come before Parse, which looks at the disk to settle a request with several
        // readings.
        for (const QByteArray& f : existingFiles) {
            const std::filesystem::path file = expand(f, root);
            // A name may hold the root twice: "@/a;source=@/b.ps" becomes
            // "/tmp/x/a;source=/tmp/x/b.ps", whose parent is a nested folder that has to be made
            // first.
            std::filesystem::create_directories(file.parent_path());
            testsupport::writeFile(file, "x");
        }
        const platform::Expected<request::Request> r = request::Parse(expand(request, root));
        QCOMPARE(bool(r), ok);
        // A refusal holds no request, so r must not be dereferenced past this point unless the row
        // is an accepted one. It must still carry a message.
        if (!ok) {
            QVERIFY(!r.failure().pattern.empty());
            return;
        }
        QFETCH(QByteArray, preset);
        QFETCH(QByteArray, source);
        QFETCH(QByteArray, destination);
        QFETCH(int, exists);
        QFETCH(bool, view);
        // The expected paths are expanded with the same root as the request, so they compare as
        // whole absolute names.
        QCOMPARE(r->presetFile, expand(preset, root));
        QCOMPARE(r->source, expand(source, root));
        QCOMPARE(r->destination, expand(destination, root));
        QCOMPARE(request::NumberOf(r->exists), exists);
        QCOMPARE(r->viewResult, view);
        // The dialog's side: what it builds from these fields is the text just read.
        QCOMPARE(request::Build(*r), expand(request, root));
    }

    // The program: a malformed request is said on standard error, ends with a non-zero
    // status, and nothing is written anywhere near the destination.
    void programRefusesMalformedRequest_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::newRow("missing fields") << QByteArray("FromSaveAsOrlixPDF;default-setting=@/P.xml");
        // Only the number is wrong here, and the destination lies in "out", the folder that the
        // test looks into afterwards.
        QTest::newRow("bad number")
            << QByteArray("FromSaveAsOrlixPDF;default-setting=@/P.xml;source=@/S.ps;destination=@/"
                          "out/D.pdf;exists=9;view-result=0");
    }
    void programRefusesMalformedRequest()
    {
        QFETCH(QByteArray, request);
        Sandbox box;
        // Made beforehand, so that a missing folder cannot be the reason why nothing was written.
        const std::string out = box.makeDir("out");
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The child is given no display and no Qt platform, so it has to refuse on standard error
        // without relying on a window.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        p.setProcessEnvironment(env);
        // The request goes as one argument with no shell in between, so its ";" separates nothing.
        p.start(QStringLiteral(SAOP_CONVERTER),
                {QString::fromLocal8Bit(QByteArray::fromStdString(expand(request, box.root())))});
        // Also false when the program could not be started, so the checks below speak of a process
        // that really ran.
        QVERIFY(p.waitForFinished(30000));
        // Checked before the exit code, which means nothing after a crash.
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 2);
        QVERIFY(p.readAllStandardError().contains("request"));
        QVERIFY(convertsupport::folderEntries(out).empty());
    }

    // Asked how it is used, the program says so on standard output and succeeds; used wrongly,
    // it says the same on standard error and fails as for a malformed request.
    void programAnswersHelp_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("onStandardOutput");
        QTest::newRow("--help") << QStringList{"--help"} << 0 << true;
        QTest::newRow("-h") << QStringList{"-h"} << 0 << true;
        QTest::newRow("no argument") << QStringList{} << 2 << false;
        // "--help" counts only as the sole argument; with a second one the call is a wrong use and
        // ends with 2.
        QTest::newRow("two arguments") << QStringList{"--help", "x"} << 2 << false;
    }
    void programAnswersHelp()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(bool, onStandardOutput);
        QProcess p;
        p.start(QStringLiteral(SAOP_CONVERTER), args);
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), exitCode);
        // Reading empties the channel, so both texts are kept for the checks below.
        const QByteArray out = p.readAllStandardOutput();
        const QByteArray err = p.readAllStandardError();
        const QByteArray& usage = onStandardOutput ? out : err;
        // The usage must be the very first thing printed; a warning ahead of it on the same stream
        // would fail here.
        QVERIFY2(usage.startsWith("Usage: save-as-orlix-pdf-convert REQUEST\n"), usage.constData());
        QVERIFY(usage.contains("Exit status: 0 done, 1 failed, 2 not a request, 3 cancelled."));
        // The other stream must stay silent, so a caller that captures one of them gets the whole
        // answer there and nothing on the other.
        QVERIFY((onStandardOutput ? err : out).isEmpty());
    }
};

// The class is declared in a .cpp file with Q_OBJECT, so its generated .moc has to be included
// after it, or the meta-object code is missing at link time.
QTEST_MAIN(ConvertRequestTest)
#include "tst_convert_request.moc"
