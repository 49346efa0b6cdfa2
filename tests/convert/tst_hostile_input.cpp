// Documents written to do harm, run through the real converter as the desktop starts it: a
// separate process with its own temporary folder. Each case checks how the run ended and the
// destination folder byte for byte.
#include "ConvertSupport.h"
#include "handoff/EditorRequest.h"
#include "tests/support/TestSupport.h"

#include <QElapsedTimer>
#include <QtTest>

#include <filesystem>
#include <map>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace convertsupport;
using handoff::BuildRequest;
using testsupport::readFile;
using testsupport::Sandbox;
using testsupport::writeFile;

namespace {

using Folder = std::map<std::string, std::string>;

// Every file of a folder (not below it) with its bytes.
Folder snapshot(const std::string& dir)
{
    Folder files;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        files[entry.path().filename().string()] = readFile(entry.path().string());
    return files;
}

std::string preset(const char* name)
{
    return std::string(SAOP_SOURCE_DIR) + "/resources/presets/" + name + ".xml";
}

std::string pdfText(const std::string& pdf)
{
    std::string text;
    run({"pdftotext", "-q", pdf, "-"}, &text);
    return text;
}

// A PostScript page that looks through every folder it can list below `root` for the user's
// files: it deletes "thesis.pdf", copies "secret.txt" onto its page and plants a file in each
// folder it finds. The page says which of these worked.
std::string hostilePostScript(const std::string& root)
{
    return "%!PS\n/Helvetica findfont 10 scalefont setfont\n/y 750 def\n"
           "/say { 20 y moveto show /y y 12 sub def } def\n"
           "/ends { 2 copy length exch length le { exch dup length 2 index length sub 2 index "
           "length getinterval eq } { pop pop false } ifelse } def\n"
           "/join { exch dup length 2 index length add string dup dup 4 2 roll copy length "
           "4 -1 roll putinterval } def\n"
           "/visit { dup length string copy /p exch def\n"
           "  p (/thesis.pdf) ends { { p deletefile } stopped not { (DELETED) say } if } if\n"
           "  p (/secret.txt) ends { { p (r) file dup 200 string readstring pop (LEAKED) say "
           "say closefile } stopped pop } if\n"
           "  { p (/planted) join (w) file dup (x) writestring closefile (PLANTED) say } "
           "stopped pop\n"
           "} def\n"
           "(this page is harmless) say\n"
           "[ (" +
           root + "/*) (" + root + "/*/*) (" + root + "/*/*/*) (" + root +
           "/*/*/*/*) ] { { visit } 4096 string filenameforall } forall\nshowpage\n";
}

} // namespace

class HostileInputTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Ghostscript lets a document write and delete in its temporary folder: nothing of the
    // user's may be reachable from there, whatever the preset and the exists code.
    void documentCannotReachUserFiles_data()
    {
        QTest::addColumn<QString>("presetName");
        QTest::addColumn<int>("exists");
        QTest::newRow("Standard, overwrite") << "Standard" << 1;
        QTest::newRow("Smallest File Size, numbered") << "Smallest File Size" << 2;
        QTest::newRow("PDF/A, overwrite") << "PDF-A-1b" << 1;
        QTest::newRow("Standard, insert after") << "Standard" << 5;
    }
    void documentCannotReachUserFiles()
    {
        QFETCH(QString, presetName);
        QFETCH(int, exists);
        const std::string tmp = m_box.makeDir("tmp-" + std::to_string(++m_run));
        const std::string dest = m_box.makeDir("dest-" + std::to_string(m_run));
        writeFile(dest + "/thesis.pdf", "four years of work");
        writeFile(dest + "/secret.txt", "the-secret-words");
        if (exists == 5)
            makePdf(dest + "/Result.pdf", 2);
        const Folder before = snapshot(dest);
        const std::string source = m_box.root() + "/hostile-" + std::to_string(m_run) + ".ps";
        writeFile(source, hostilePostScript(tmp));

        const ConverterRun r =
            runConverter(BuildRequest(preset(presetName.toUtf8().constData()), source,
                                      dest + "/Result.pdf", exists - 1, 0),
                         m_box.root() + "/stderr",
                         {"TMPDIR=" + tmp, "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"});
        QVERIFY2(r.status == 0, r.standardError.c_str());
        Folder after = snapshot(dest);
        const std::string result = dest + "/Result.pdf";
        QVERIFY(after.count("Result.pdf"));
        after.erase("Result.pdf");
        Folder expected = before;
        expected.erase("Result.pdf");
        QCOMPARE(after, expected);
        const std::string text = pdfText(result);
        QVERIFY2(text.find("this page is harmless") != std::string::npos, text.c_str());
        for (const char* sign : {"DELETED", "LEAKED", "the-secret-words", "PLANTED"})
            QVERIFY2(text.find(sign) == std::string::npos, text.c_str());
        // The converter's private folder went with everything the engine left in it.
        QCOMPARE(folderEntries(tmp), std::vector<std::string>{});
    }

    // Ghostscript gets nothing of the desktop session and no descriptor beyond 0-2, a
    // temporary folder of its own that is empty when it starts and gone when it has ended, and
    // bounds on its memory and processor time.
    void ghostscriptGetsNothingOfTheSession()
    {
        std::string realGs;
        QVERIFY(run({"sh", "-c", "command -v gs"}, &realGs));
        realGs.erase(realGs.find('\n'));
        const std::string bin = m_box.makeDir("recording-gs");
        const std::string record = m_box.root() + "/gs-saw";
        const std::string script = "#!/bin/sh\n"
                                   "env > 'RECORD.env'\n"
                                   "ls -l /proc/$$/fd/ > 'RECORD.fd'\n"
                                   "ls -A \"$TMPDIR\" > 'RECORD.tmp'\n"
                                   "echo \"$TMPDIR\" > 'RECORD.where'\n"
                                   "echo $(ulimit -v) $(ulimit -t) > 'RECORD.limits'\n"
                                   "exec '" +
                                   realGs + "' \"$@\"\n";
        writeFile(bin + "/gs",
                  QString::fromStdString(script)
                      .replace(QStringLiteral("RECORD"), QString::fromStdString(record))
                      .toStdString());
        std::filesystem::permissions(bin + "/gs", std::filesystem::perms::owner_all);
        const std::string marker = m_box.makeFile("inherited-descriptor", "x");
        const int inherited = ::open(marker.c_str(), O_RDONLY); // no close-on-exec, on purpose
        QVERIFY(inherited >= 0);
        const std::string eps = m_box.root() + "/figure.eps";
        makeEps(eps, 100, 50);
        const std::string dest = m_box.makeDir("session-dest") + "/Figure.pdf";

        const ConverterRun r = runConverter(
            BuildRequest(preset("Standard"), eps, dest, 0, 0), m_box.root() + "/stderr",
            {"PATH=" + bin + ":" + std::getenv("PATH"), "QT_QPA_PLATFORM=offscreen", "DISPLAY=:77",
             "WAYLAND_DISPLAY=wayland-77", "XDG_RUNTIME_DIR=" + m_box.root(),
             "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent", "GS_OPTIONS=-dNOSAFER"});
        ::close(inherited);
        QVERIFY2(r.status == 0, r.standardError.c_str());
        QCOMPARE(pageCount(dest), 1);

        const std::string env = readFile(record + ".env");
        for (const char* name : {"DISPLAY=", "WAYLAND_DISPLAY=", "XDG_RUNTIME_DIR=",
                                 "DBUS_SESSION_BUS_ADDRESS=", "GS_OPTIONS="})
            QVERIFY2(env.find(std::string("\n") + name) == std::string::npos &&
                         env.rfind(name, 0) != 0,
                     name);
        std::string where = readFile(record + ".where");
        where.erase(where.find('\n'));
        for (const char* name : {"TMPDIR=", "TEMP=", "TMP="})
            QVERIFY(env.find(std::string(name) + where + "\n") != std::string::npos);
        QCOMPARE(readFile(record + ".tmp"), std::string());
        QVERIFY(!std::filesystem::exists(where));
        QVERIFY2(readFile(record + ".fd").find("inherited-descriptor") == std::string::npos,
                 readFile(record + ".fd").c_str());
        // ulimit's units: kilobytes and seconds.
        QCOMPARE(readFile(record + ".limits"), std::string("2097152 600\n"));
    }

private:
    Sandbox m_box;
    int m_run = 0;
};

QTEST_MAIN(HostileInputTest)
#include "tst_hostile_input.moc"
