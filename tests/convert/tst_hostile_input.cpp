// Documents written to do harm, run through the real converter as the desktop starts it: a
// separate process with its own temporary folder. Each case checks how the run ended and the
// destination folder byte for byte.
#include "ConvertSupport.h"
#include "convert/Child.h"
#include "files/UniqueFd.h"
#include "tests/support/TestSupport.h"

#include <QElapsedTimer>
#include <QtTest>

#include <csignal>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

using namespace convertsupport;
using testsupport::readFile;
using testsupport::Sandbox;
using testsupport::writeFile;

namespace {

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

// A PDF of the objects given, numbered from 1 (the catalogue first), with its cross-reference
// table.
std::string pdfOf(const std::vector<std::string>& objects)
{
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const std::size_t offset : offsets) {
        std::string number = std::to_string(offset);
        pdf += std::string(10 - number.size(), '0') + number + " 00000 n \n";
    }
    return pdf + "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
}

std::string ref(std::size_t number)
{
    return std::to_string(number) + " 0 R";
}

// One page at the bottom of `depth` page tree nodes, each the only kid of the one above.
std::string deepPageTree(std::size_t depth)
{
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>"};
    for (std::size_t node = 2; node < depth + 2; ++node)
        objects.push_back("<< /Type /Pages /Kids [" + ref(node + 1) + "] /Count 1" +
                          (node > 2 ? " /Parent " + ref(node - 1) : std::string()) + " >>");
    objects.push_back("<< /Type /Page /Parent " + ref(depth + 1) + " /MediaBox [0 0 200 200] >>");
    return pdfOf(objects);
}

// A page whose content stream's length is a stream whose length is a stream, `depth` times.
std::string chainedLengths(std::size_t depth)
{
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>"};
    for (std::size_t stream = 4; stream < depth + 4; ++stream)
        objects.push_back("<< /Length " + ref(stream + 1) + " >>\nstream\nxx\nendstream");
    objects.push_back("3");
    return pdfOf(objects);
}

// A page that draws `count` gradients in a spot colour whose tint transform is a calculator
// program of nearly the most steps one evaluation may take: sampling them all would take
// minutes.
std::string costlyShadings(std::size_t count)
{
    std::string program = "{";
    for (int step = 0; step < 990; ++step)
        program += " dup pop";
    program += " 0 0 0 }";
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "", "",
        "<< /FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1 0 "
        "1] /Length " +
            std::to_string(program.size()) + " >>\nstream\n" + program + "\nendstream"};
    std::string shadings, draw;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string name = "/S" + std::to_string(i);
        shadings += name + " " + ref(objects.size() + 1) + " ";
        objects.push_back("<< /ShadingType 2 /ColorSpace [/Separation /Spot /DeviceCMYK 5 0 R] "
                          "/Coords [0 0 10 0] /Function << /FunctionType 2 /Domain [0 1] /N 1 "
                          ">> >>");
        draw += "q 1 0 0 1 " + std::to_string(i % 40 * 15) + " " + std::to_string(i / 40 * 15) +
                " cm 0 0 10 10 re W n " + name + " sh Q\n";
    }
    objects[2] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
                 "/Resources << /Shading << " +
                 shadings + ">> >> >>";
    objects[3] =
        "<< /Length " + std::to_string(draw.size()) + " >>\nstream\n" + draw + "\nendstream";
    return pdfOf(objects);
}

// `count` pages that draw nothing, or one page that shows an image of `side` by `side` pixels
// (its samples cut short: the size it states is what counts).
std::string largePdf(std::size_t count, int side)
{
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
    std::string kids;
    if (side > 0) {
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
                          "/Resources << /XObject << /Im 5 0 R >> >> >>");
        const std::string draw = "q 612 0 0 792 0 0 cm /Im Do Q";
        objects.push_back("<< /Length " + std::to_string(draw.size()) + " >>\nstream\n" + draw +
                          "\nendstream");
        objects.push_back("<< /Type /XObject /Subtype /Image /Width " + std::to_string(side) +
                          " /Height " + std::to_string(side) +
                          " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Length 3 >>\nstream\n"
                          "abc\nendstream");
        kids = "3 0 R";
        count = 1;
    } else {
        for (std::size_t page = 0; page < count; ++page) {
            objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
            kids += ref(page + 3) + " ";
        }
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(count) + " >>";
    return pdfOf(objects);
}

// A page with a link that starts cmd.exe, a link to a web page, a link that sends a form to a
// local file and a script that runs when the page opens; the document runs a script when it
// opens, and has a named one.
std::string liveActions()
{
    const std::string text = "BT /F1 24 Tf 72 700 Td (Hello) Tj ET";
    const auto link = [](int y, const std::string& action) {
        return "<< /Type /Annot /Subtype /Link /Rect [72 " + std::to_string(y) + " 300 " +
               std::to_string(y + 20) + "] /Border [0 0 0] /A " + action + " >>";
    };
    return pdfOf(
        {"<< /Type /Catalog /Pages 2 0 R /OpenAction << /S /JavaScript /JS (app.alert\\(1\\);) "
         ">> /Names << /JavaScript << /Names [(a) << /S /JavaScript /JS (app.alert\\(2\\);) >>] "
         ">> >> >>",
         "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << "
         "/Font << /F1 5 0 R >> >> /Annots [6 0 R 7 0 R 8 0 R] /AA << /O << /S /Launch /F "
         "(calc.exe) >> >> >>",
         "<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "\nendstream",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
         link(600, "<< /S /Launch /Win << /F (cmd.exe) /P (/c calc) >> /F (cmd.exe) >>"),
         link(500, "<< /S /URI /URI (https://example.org/) >>"),
         link(400, "<< /S /SubmitForm /F << /FS /URL /F (file:///tmp/form) >> >>")});
}

// A child of `parent` whose command is `name`, or 0.
pid_t childNamed(pid_t parent, const std::string& name)
{
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string stat = readFile(entry.path().string() + "/stat");
        const auto open = stat.find('(');
        const auto close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        std::istringstream rest(stat.substr(close + 2));
        char state = 0;
        pid_t ppid = 0;
        rest >> state >> ppid;
        if (ppid == parent && stat.substr(open + 1, close - open - 1) == name)
            return static_cast<pid_t>(std::stol(entry.path().filename().string()));
    }
    return 0;
}

// The process exists and is not a zombie waiting for a parent to collect it.
bool running(pid_t pid)
{
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    return close != std::string::npos && stat.size() > close + 2 && stat[close + 2] != 'Z';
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
            runConverter(requestText(presetFile(presetName.toUtf8().constData()), source,
                                     dest + "/Result.pdf", exists),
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
        // No close-on-exec, on purpose.
        files::UniqueFd inherited(::open(marker.c_str(), O_RDONLY));
        QVERIFY(inherited);
        const std::string eps = m_box.root() + "/figure.eps";
        makeEps(eps, 100, 50);
        const std::string dest = m_box.makeDir("session-dest") + "/Figure.pdf";

        const ConverterRun r = runConverter(
            requestText(presetFile("Standard"), eps, dest), m_box.root() + "/stderr",
            {"PATH=" + bin + ":" + std::getenv("PATH"), "QT_QPA_PLATFORM=offscreen", "DISPLAY=:77",
             "WAYLAND_DISPLAY=wayland-77", "XDG_RUNTIME_DIR=" + m_box.root(),
             "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent", "GS_OPTIONS=-dNOSAFER"});
        inherited.reset();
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

    // Inputs that would hang the machine, or make us overwrite a damaged file with qpdf's guess
    // at it: each ends with a message, and the destination folder is as it was.
    void hostileRuns_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("never"); // what the converter must not say
        QTest::newRow("PostScript that loops forever, under a CPU limit")
            << "endless-loop" << 1 << "took far longer" << QString();
        QTest::newRow("request made of key texts")
            << "key-texts" << 2 << "more than one way" << QString();
        QTest::newRow("insert into a PDF that needs repair")
            << "damaged-target" << 1 << "is damaged" << QString();
        // What a document prints is neither the verdict nor the engine's words.
        QTest::newRow("PostScript that prints a password line and an error")
            << "stdout-spoof" << 0 << QString() << "555-0100";
        QTest::newRow("PostScript that writes them to Ghostscript's standard error")
            << "stderr-spoof" << 0 << QString() << "password";
        QTest::newRow("PDF with a Launch link, scripts, a form sent to a file and a web link")
            << "live-actions" << 0 << "removed from the PDF. Links to web pages" << QString();
        // Beyond what any real document asks Ghostscript to draw: refused before it starts.
        QTest::newRow("PDF of 100,000 pages")
            << "many-pages" << 1 << "has 100000 pages, more than the 25000" << QString();
        QTest::newRow("PostScript of 30,000 pages")
            << "many-pages-ps" << 1 << "has more than 25000 pages" << QString();
        QTest::newRow("PDF with an image of 60,000 by 60,000 pixels")
            << "huge-image" << 1 << "holds images of 3600 megapixels" << QString();
        // The converter's own memory bound, lowered as a lower limit it runs under is kept.
        QTest::newRow("insert into a PDF of 100,000 pages, with 150 MB of memory")
            << "many-pages-target" << 1 << "needed far more memory than any document should"
            << "bad_alloc";
        QTest::newRow("PostScript that prints them, then fails for a reason of its own")
            << "stdout-spoof-failing" << 1 << "Ghostscript could not convert"
            << "555-0100";
        // qpdf walks these by recursion, deep enough to end the process that reads them.
        QTest::newRow("PDF with 50,000 nested page tree nodes")
            << "deep-page-tree" << 1 << "is damaged or too deeply nested to read, so it cannot"
            << QString();
        QTest::newRow("insert into a PDF with 50,000 nested page tree nodes")
            << "deep-page-tree-target" << 1
            << "is damaged or too deeply nested to read, so nothing was inserted" << QString();
        QTest::newRow("PDF with 500 gradients whose colours take 1,000 steps each to work out")
            << "costly-shadings" << 0 << "Saved" << QString();
        QTest::newRow("PDF whose stream lengths chain 100,000 streams")
            << "chained-lengths" << 1 << "is damaged or too deeply nested to read, so it cannot"
            << QString();
    }
    void hostileRuns()
    {
        QFETCH(QString, input);
        QFETCH(int, status);
        QFETCH(QString, message);
        QFETCH(QString, never);
        // AddressSanitizer moves locals off the stack and reports an overflow itself, so how
        // deep a reading goes before it ends says nothing about the real build there.
        if (convert::kUnderAddressSanitizer &&
            (input.startsWith("deep-") || input == "chained-lengths"))
            QSKIP("AddressSanitizer changes how deep a recursion goes");
        const std::string tmp = m_box.makeDir("tmp-" + std::to_string(++m_run));
        const std::string dest = m_box.makeDir("dest-" + std::to_string(m_run));
        const std::string result = dest + "/Result.pdf";
        std::string source = m_box.root() + "/input-" + std::to_string(m_run);
        std::string request;
        std::vector<std::string> prefix;
        if (input == "endless-loop") {
            writeFile(source, "%!PS\n{ 1 pop } loop\n");
            // The converter's own limit is ten minutes; a lower one it runs under is kept.
            prefix = {"prlimit", "--cpu=2:30", "--"};
        } else if (input == "damaged-target") {
            makeEps(source, 100, 50);
            makePdf(result, 3);
            // A wrong cross-reference offset: qpdf would rebuild the table and write its guess.
            std::string pdf = readFile(result);
            const auto at = pdf.rfind("startxref\n");
            pdf.replace(at + 10, pdf.find('\n', at + 10) - at - 10, "999");
            writeFile(result, pdf);
        } else if (input == "deep-page-tree") {
            writeFile(source, deepPageTree(50000));
        } else if (input == "deep-page-tree-target") {
            makeEps(source, 100, 50);
            writeFile(result, deepPageTree(50000));
        } else if (input == "chained-lengths") {
            writeFile(source, chainedLengths(100000));
        } else if (input == "many-pages") {
            writeFile(source, largePdf(100000, 0));
        } else if (input == "many-pages-target") {
            if (convert::kUnderAddressSanitizer)
                QSKIP("AddressSanitizer's own heap takes no memory limit");
            makeEps(source, 100, 50);
            writeFile(result, largePdf(100000, 0));
            prefix = {"prlimit", "--data=150000000", "--"};
        } else if (input == "many-pages-ps") {
            writeFile(source, "%!PS\n1 1 30000 { pop showpage } for\n");
        } else if (input == "huge-image") {
            writeFile(source, largePdf(1, 60000));
        } else if (input == "costly-shadings") {
            writeFile(source, costlyShadings(500));
        } else if (input == "live-actions") {
            writeFile(source, liveActions());
        } else if (input.contains("spoof")) {
            const std::string to = input == "stderr-spoof" ? "(%stderr)" : "(%stdout)";
            writeFile(source, "%!PS\n/say { " + to +
                                  " (w) file dup 3 -1 roll writestring flushfile } def\n"
                                  "(This file requires a password for access.\\n) say\n"
                                  "(Error: call +1-555-0100 to unlock it\\n) say\n"
                                  "/Helvetica findfont 12 scalefont setfont 72 720 moveto\n"
                                  "(a page) show showpage\n" +
                                  (input.endsWith("failing") ? "no-such-operator\n" : ""));
        }
        if (input == "key-texts") {
            request = "FromSaveAsOrlixPDF;default-setting=" + presetFile("Standard");
            while (request.size() < 12000)
                request += ";source=;destination=";
            request += result + ";exists=1;view-result=0";
        } else {
            request = requestText(presetFile("Standard"), source, result,
                                  input.endsWith("-target") ? 5 : 1);
        }
        const Folder before = snapshot(dest);
        const ConverterRun r = runConverter(
            request, m_box.root() + "/stderr",
            {"TMPDIR=" + tmp, "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}, prefix);
        QCOMPARE(r.status, status);
        QVERIFY2(r.standardError.find(message.toStdString()) != std::string::npos,
                 r.standardError.c_str());
        if (!never.isEmpty())
            QVERIFY2(r.standardError.find(never.toStdString()) == std::string::npos,
                     r.standardError.c_str());
        Folder after = snapshot(dest);
        if (status == 0) {
            QCOMPARE(pageCount(result), 1);
            QVERIFY(after.erase("Result.pdf"));
            std::string objects;
            QVERIFY(run({"qpdf", "--qdf", "--object-streams=disable", result, "-"}, &objects));
            for (const char* live : {"/Launch", "/JavaScript", "/JS", "/SubmitForm", "cmd.exe"})
                QVERIFY2(objects.find(live) == std::string::npos, live);
            if (input == "live-actions")
                QVERIFY(objects.find("/URI (https://example.org/)") != std::string::npos);
        }
        QCOMPARE(after, before);
        QCOMPARE(folderEntries(tmp), std::vector<std::string>{});
        // AddressSanitizer's shadow and quarantine multiply what a run holds.
        if (!convert::kUnderAddressSanitizer)
            QVERIFY2(r.peakKb < 400 * 1024, std::to_string(r.peakKb).c_str());
    }

    // Someone who can write the destination's folder swaps our temporary file for a link to a
    // file of the user's while the PDF is made: the link is not followed, the file is untouched.
    void swappedTemporaryIsNotFollowed()
    {
        const std::string dest = m_box.makeDir("shared-folder");
        const std::string victim = m_box.makeFile("victim.txt", "the user's own words");
        ::chmod(victim.c_str(), 0640);
        const std::string big = m_box.root() + "/long.pdf";
        makePdf(big, 300);
        ConverterProcess converter(
            requestText(presetFile("Smallest File Size"), big, dest + "/Result.pdf"),
            m_box.root() + "/stderr", {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"});
        std::string temporary;
        for (int i = 0; i < 10000 && temporary.empty(); ++i) {
            for (const std::string& name : folderEntries(dest)) {
                if (name.rfind(".save-as-orlix-pdf-", 0) == 0)
                    temporary = dest + "/" + name;
            }
            QTest::qSleep(1);
        }
        QVERIFY(!temporary.empty());
        QCOMPARE(std::rename(temporary.c_str(), (temporary + ".moved").c_str()), 0);
        QCOMPARE(::symlink(victim.c_str(), temporary.c_str()), 0);
        const ConverterRun r = converter.wait();
        QCOMPARE(r.status, 1);
        QVERIFY2(r.standardError.find("replaced by another file") != std::string::npos,
                 r.standardError.c_str());
        QCOMPARE(readFile(victim), std::string("the user's own words"));
        struct stat st
        {
        };
        QCOMPARE(::stat(victim.c_str(), &st), 0);
        QCOMPARE(int(st.st_mode & 07777), 0640);
        QVERIFY(!std::filesystem::exists(dest + "/Result.pdf"));
    }

    // Another program, which takes no lock, saves the PDF an insert extends while the pages are
    // made: nothing is inserted, and what that program saved stays.
    void insertIntoFileChangedMeanwhile_data()
    {
        QTest::addColumn<bool>("savedAnew"); // a new file renamed over it, or appended to
        QTest::newRow("appended to") << false;
        QTest::newRow("saved anew under its name") << true;
    }
    void insertIntoFileChangedMeanwhile()
    {
        QFETCH(bool, savedAnew);
        const std::string dest = m_box.makeDir("changed-" + std::to_string(++m_run));
        const std::string book = dest + "/Book.pdf";
        makePdf(book, 2);
        const std::string big = m_box.root() + "/long-insert.pdf";
        if (!std::filesystem::exists(big))
            makePdf(big, 300);
        ConverterProcess converter(requestText(presetFile("Smallest File Size"), big, book, 5),
                                   m_box.root() + "/stderr",
                                   {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"});
        // The temporary file is made once the book is locked and read.
        bool started = false;
        for (int i = 0; i < 10000 && !started; ++i) {
            for (const std::string& name : folderEntries(dest))
                started = started || name.rfind(".save-as-orlix-pdf-", 0) == 0;
            QTest::qSleep(1);
        }
        QVERIFY(started);
        std::string theirs = readFile(book) + "% saved by another program\n";
        if (savedAnew) {
            writeFile(m_box.root() + "/their-book.pdf", theirs);
            QCOMPARE(std::rename((m_box.root() + "/their-book.pdf").c_str(), book.c_str()), 0);
        } else {
            const files::UniqueFd fd(::open(book.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
            QVERIFY(fd);
            const std::string more = "% saved by another program\n";
            QCOMPARE(::write(fd.get(), more.data(), more.size()), ssize_t(more.size()));
        }
        const ConverterRun r = converter.wait();
        QCOMPARE(r.status, 1);
        QVERIFY2(r.standardError.find("was changed by another program") != std::string::npos,
                 r.standardError.c_str());
        QCOMPARE(readFile(book), theirs);
        QCOMPARE(folderEntries(dest), std::vector<std::string>{"Book.pdf"});
    }

    // Three inserts into one file at once: each waits for the one before, no page is lost.
    void concurrentInsertsKeepEveryPage()
    {
        const std::string dest = m_box.makeDir("concurrent") + "/Book.pdf";
        makePdf(dest, 10);
        const std::string eps = m_box.root() + "/one-page.eps";
        makeEps(eps, 100, 50);
        std::vector<std::unique_ptr<ConverterProcess>> runs;
        for (int i = 0; i < 3; ++i)
            runs.push_back(std::make_unique<ConverterProcess>(
                requestText(presetFile("Standard"), eps, dest, 5),
                m_box.root() + "/stderr-" + std::to_string(i),
                std::vector<std::string>{"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}));
        for (auto& run : runs) {
            const ConverterRun r = run->wait();
            QVERIFY2(r.status == 0, r.standardError.c_str());
        }
        QCOMPARE(pageCount(dest), 13);
    }

    // A converter killed outright takes Ghostscript with it; what it left is removed by the
    // next run.
    void killedConverterLeavesNothing()
    {
        const std::string tmp = m_box.makeDir("tmp-killed");
        const std::string dest = m_box.makeDir("dest-killed");
        const std::string loop = m_box.root() + "/loop.ps";
        writeFile(loop, "%!PS\n{ 1 pop } loop\n");
        const std::vector<std::string> env = {"TMPDIR=" + tmp, "DISPLAY", "WAYLAND_DISPLAY",
                                              "QT_QPA_PLATFORM"};
        ConverterProcess converter(requestText(presetFile("Standard"), loop, dest + "/Loop.pdf"),
                                   m_box.root() + "/stderr", env);
        pid_t gs = 0;
        for (int i = 0; i < 1000 && gs == 0; ++i) {
            gs = childNamed(converter.pid(), "gs");
            QTest::qSleep(10);
        }
        QVERIFY(gs > 0);
        ::kill(converter.pid(), SIGKILL);
        converter.wait();
        QTRY_VERIFY_WITH_TIMEOUT(!running(gs), 5000);
        QVERIFY(!folderEntries(dest).empty()); // its hidden temporary file
        QVERIFY(!folderEntries(tmp).empty());  // its private folder

        const std::string eps = m_box.root() + "/after.eps";
        makeEps(eps, 100, 50);
        const ConverterRun r =
            runConverter(requestText(presetFile("Standard"), eps, dest + "/After.pdf"),
                         m_box.root() + "/stderr", env);
        QVERIFY2(r.status == 0, r.standardError.c_str());
        QCOMPARE(folderEntries(dest), std::vector<std::string>{"After.pdf"});
        QCOMPARE(folderEntries(tmp), std::vector<std::string>{});
    }

private:
    Sandbox m_box;
    int m_run = 0;
};

QTEST_MAIN(HostileInputTest)
#include "tst_hostile_input.moc"
