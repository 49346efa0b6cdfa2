// Conversions with the real engines on documents made in the test: page counts, embedded fonts,
// PDF/A identification, every exists code, and the destination exactly as it was after a
// failure, a cancel or a full disk.
#include "ConvertSupport.h"
#include "convert/Converter.h"
#include "convert/PdfQueries.h"
#include "convert/Session.h"
#include "destination/Destination.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QImage>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTimer>
#include <QtTest>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <thread>

#include <sys/mount.h>
#include <unistd.h>

using namespace convert;
using namespace convertsupport;
using request::Request;
using testsupport::readFile;
using testsupport::Sandbox;
using testsupport::writeFile;

namespace {

Outcome convertNow(const Request& r)
{
    const std::atomic<bool> cancel{false};
    return Convert(r, cancel);
}

QByteArray why(const Outcome& o)
{
    return QByteArray::fromStdString(o.failure.pattern + " | " + o.failure.detail);
}

} // namespace

class ConverterTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        m_dir = m_box.makeDir("documents");
        m_ps = m_dir + "/Manual page.ps";
        makeManPagePostScript(m_ps);
        m_eps = m_dir + "/figure.eps";
        makeEps(m_eps, 180, 60);
        m_pdf = m_dir + "/five.pdf";
        makePdf(m_pdf, 5, 300, 400);
        m_xps = m_dir + "/document.xps";
        QVERIFY(run({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=xpswrite",
                     "-sOutputFile=" + m_xps, m_pdf}));
        // Named without their extensions: the kind comes from the content.
        QImage image(144, 72, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        image.setDotsPerMeterX(2835); // 72 dpi: one point per pixel
        image.setDotsPerMeterY(2835);
        m_jpeg = m_dir + "/photo";
        m_png = m_dir + "/drawing";
        QVERIFY(image.save(QString::fromStdString(m_jpeg), "JPG"));
        QVERIFY(image.save(QString::fromStdString(m_png), "PNG"));
    }

    // Each kind Ghostscript reads, with each preset: the pages are all there and every font
    // the preset embeds is embedded.
    void sourceKinds_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("presetName");
        QTest::addColumn<int>("firstPageWidth"); // 0: not checked
        QTest::addColumn<bool>("allFontsEmbedded");
        QTest::newRow("man page, Standard") << "ps"
                                            << "Standard" << 595 << true;
        QTest::newRow("man page, High Quality Print") << "ps"
                                                      << "High Quality Print" << 595 << true;
        QTest::newRow("man page, USPTO on letter") << "ps"
                                                   << "USPTO" << 612 << true;
        QTest::newRow("man page, Smallest File Size") << "ps"
                                                      << "Smallest File Size" << 595 << false;
        QTest::newRow("EPS cropped to its box") << "eps"
                                                << "Standard" << 180 << true;
        QTest::newRow("PDF") << "pdf"
                             << "Standard" << 300 << true;
        QTest::newRow("XPS") << "xps"
                             << "Standard" << 300 << true;
        QTest::newRow("XPS, PDF/A") << "xps"
                                    << "PDF-A-1b" << 300 << true;
        QTest::newRow("JPEG") << "jpeg"
                              << "Standard" << 144 << true;
        QTest::newRow("PNG") << "png"
                             << "High Quality Print" << 144 << true;
    }
    void sourceKinds()
    {
        QFETCH(QString, source);
        QFETCH(QString, presetName);
        QFETCH(int, firstPageWidth);
        QFETCH(bool, allFontsEmbedded);
        const std::map<QString, std::string> inputs = {{"ps", m_ps},     {"eps", m_eps},
                                                       {"pdf", m_pdf},   {"xps", m_xps},
                                                       {"jpeg", m_jpeg}, {"png", m_png}};
        const std::string input = inputs.at(source);
        const bool image = source == "jpeg" || source == "png";
        const std::string out = m_box.makeDir("out-" + std::to_string(++m_run)) + "/Result.pdf";
        const Outcome o =
            convertNow(requestFor(presetFile(presetName.toUtf8().constData()), input, out, 1));
        QVERIFY2(o.status == Outcome::Status::Done, why(o));
        QCOMPARE(o.written, out);
        const int expectedPages = source == "ps"             ? pageCount(referencePdf())
                                  : source == "eps" || image ? 1
                                                             : 5;
        QCOMPARE(pageCount(out), expectedPages);
        QCOMPARE(pageWidths(out).front(), firstPageWidth);
        // Text in an XPS page may come through as outlines; the other kinds keep their fonts.
        QVERIFY(image || source == "xps" || fontCount(out) > 0);
        // A JPEG goes in as it is: its bytes are the image stream.
        if (source == "jpeg")
            QVERIFY(readFile(out).find(readFile(m_jpeg)) != std::string::npos);
        if (allFontsEmbedded)
            QCOMPARE(fontsNotEmbedded(out), std::vector<std::string>{});
        // The source is never touched.
        QVERIFY(std::filesystem::exists(input));
        QCOMPARE(folderEntries(std::filesystem::path(out).parent_path()),
                 std::vector<std::string>{"Result.pdf"});
    }

    void pdfaHasIdentificationAndOutputIntent()
    {
        const std::string out = m_box.makeDir("pdfa") + "/Archive.pdf";
        const Outcome o = convertNow(requestFor(presetFile("PDF-A-1b"), m_ps, out, 1));
        QVERIFY2(o.status == Outcome::Status::Done, why(o));
        const PdfaIdentification id = ReadPdfaIdentification(out);
        QCOMPARE(id.part, 1);
        QCOMPARE(id.conformance, std::string("B"));
        QVERIFY(id.outputIntent);
        QCOMPARE(id.outputCondition, std::string("sRGB IEC61966-2.1"));
        QCOMPARE(fontsNotEmbedded(out), std::vector<std::string>{});
    }

    // XPS pages come out as their markup means them: a page with no markup stays an empty page
    // rather than being called a page the reader failed to draw, and a translucent fill under
    // PDF/A-1b, which allows no transparency, is flattened into a valid archive.
    void xpsPagesAsMeant_data()
    {
        QTest::addColumn<std::vector<std::string>>("pages");
        QTest::addColumn<QString>("presetName");
        QTest::addColumn<std::vector<int>>("blank");
        const std::string translucent =
            "<Path Fill=\"#80FF0000\" Data=\"M 96,96 L 400,96 L 400,300 Z\"/>"
            "<Path Fill=\"#800000FF\" Opacity=\"0.5\" Data=\"M 200,200 L 500,200 L 500,400 Z\"/>";
        QTest::newRow("a page meant to be empty")
            << std::vector<std::string>{translucent, ""} << "Standard" << std::vector<int>{2};
        QTest::newRow("translucent fills under PDF/A-1b")
            << std::vector<std::string>{translucent} << "PDF-A-1b" << std::vector<int>{};
    }
    void xpsPagesAsMeant()
    {
        QFETCH(std::vector<std::string>, pages);
        QFETCH(QString, presetName);
        QFETCH(std::vector<int>, blank);
        const std::string dir = m_box.makeDir("xps-" + std::to_string(++m_run));
        makeXps(dir + "/Drawing.xps", pages);
        const std::string out = dir + "/Drawing.pdf";
        const Outcome o = convertNow(
            requestFor(presetFile(presetName.toUtf8().constData()), dir + "/Drawing.xps", out, 1));
        QVERIFY2(o.status == Outcome::Status::Done, why(o));
        QCOMPARE(pageCount(out), int(pages.size()));
        QCOMPARE(blankPages(out), blank);
        if (presetName == "PDF-A-1b") {
            QCOMPARE(ReadPdfaIdentification(out).part, 1);
            QCOMPARE(PagesWithTransparency(out), std::vector<int>{});
        }
    }

    // A PDF Ghostscript had to rebuild (here its cross-reference offset is wrong) converts, and
    // the user hears that it was damaged: a rebuilt file may lack what could not be found.
    void repairedPdfIsSaidSo()
    {
        const std::string source = m_box.root() + "/repaired.pdf";
        QVERIFY(run({"sh", "-c",
                     "printf '.TH R 1\\n.SH NAME\\nr \\\\- a page\\n' | groff -man -Tpdf > \"$0\"",
                     source}));
        std::string groff = readFile(source);
        const std::size_t at = groff.rfind("startxref");
        QVERIFY(at != std::string::npos);
        groff.replace(at, groff.find('\n', at + 10) - at, "startxref\n123");
        writeFile(source, groff);
        const std::string out = m_box.makeDir("repaired") + "/Result.pdf";
        const Outcome o = convertNow(requestFor(presetFile("Standard"), source, out, 1));
        QVERIFY2(o.status == Outcome::Status::Done, why(o));
        QCOMPARE(pageCount(out), 1);
        QCOMPARE(o.notices.size(), std::size_t(1));
        QVERIFY2(o.notices.front().pattern.find("repaired") != std::string::npos,
                 o.notices.front().pattern.c_str());
    }

    // 1 and 3 replace in one step; 2 never replaces and takes the next free number.
    void existsCodes_data()
    {
        QTest::addColumn<int>("exists");
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("1 overwrite")
            << 1 << QStringList{"Report.pdf"} << "Report.pdf" << QStringList{"Report.pdf"};
        QTest::newRow("3 replace")
            << 3 << QStringList{"Report.pdf"} << "Report.pdf" << QStringList{"Report.pdf"};
        QTest::newRow("1 nothing there")
            << 1 << QStringList{} << "Report.pdf" << QStringList{"Report.pdf"};
        QTest::newRow("2 free name")
            << 2 << QStringList{} << "Report.pdf" << QStringList{"Report.pdf"};
        QTest::newRow("2 taken meanwhile")
            << 2 << QStringList{"Report.pdf", "Report(1).pdf"} << "Report(2).pdf"
            << QStringList{"Report(2).pdf", "Report(1).pdf", "Report.pdf"};
    }
    void existsCodes()
    {
        QFETCH(int, exists);
        QFETCH(QStringList, before);
        QFETCH(QString, written);
        QFETCH(QStringList, after);
        const std::string dir = m_box.makeDir("exists-" + std::to_string(++m_run));
        for (const QString& name : before)
            writeFile(dir + "/" + name.toStdString(), "old " + name.toStdString());
        const Outcome o =
            convertNow(requestFor(presetFile("Standard"), m_eps, dir + "/Report.pdf", exists));
        QVERIFY2(o.status == Outcome::Status::Done, why(o));
        QCOMPARE(o.written, dir + "/" + written.toStdString());
        QCOMPARE(pageCount(o.written), 1);
        std::vector<std::string> expected;
        for (const QString& name : after)
            expected.push_back(name.toStdString());
        std::sort(expected.begin(), expected.end());
        QCOMPARE(folderEntries(dir), expected);
        for (const QString& name : before) {
            if (name != written)
                QCOMPARE(readFile(dir + "/" + name.toStdString()), "old " + name.toStdString());
        }
    }

    // A request whose destination is its own source (a PDF made again with another preset): the
    // source stays, and the PDF goes beside it under the name the dialog's "Keep both" question
    // promises, by the one numbering rule both follow.
    void sourceIsDestination_data()
    {
        QTest::addColumn<int>("exists");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QStringList>("others"); // beside the source
        QTest::addColumn<QString>("written");
        QTest::newRow("overwrite") << 1 << "Report.pdf" << QStringList{} << "Report(1).pdf";
        QTest::newRow("replace") << 3 << "Report.pdf" << QStringList{} << "Report(1).pdf";
        QTest::newRow("numbered source") << 1 << "Scan(3).pdf" << QStringList{} << "Scan(3)(1).pdf";
        QTest::newRow("numbered source, suffix")
            << 2 << "Scan(3).pdf" << QStringList{"Scan(4).pdf"} << "Scan(3)(1).pdf";
        QTest::newRow("numbered source, next taken")
            << 1 << "Scan(3).pdf" << QStringList{"Scan(3)(1).pdf"} << "Scan(3)(2).pdf";
    }
    void sourceIsDestination()
    {
        QFETCH(int, exists);
        QFETCH(QString, source);
        QFETCH(QStringList, others);
        QFETCH(QString, written);
        const std::string dir = m_box.makeDir("own-source-" + std::to_string(++m_run));
        const std::string path = dir + "/" + source.toStdString();
        makePdf(path, 2);
        const std::string before = readFile(path);
        for (const QString& name : others)
            writeFile(dir + "/" + name.toStdString(), "other");
        // What the dialog says before OK: its plan, and its "Keep both" question.
        QCOMPARE(destination::FirstFreeNumberedName(path), dir + "/" + written.toStdString());

        const Outcome o = convertNow(requestFor(presetFile("Standard"), path, path, exists));
        QVERIFY2(o.status == Outcome::Status::Done, why(o));
        QCOMPARE(o.written, dir + "/" + written.toStdString());
        QCOMPARE(pageCount(o.written), 2);
        QCOMPARE(readFile(path), before);
        QCOMPARE(folderEntries(dir).size(), std::size_t(others.size() + 2));
    }

    // 4 and 5: the new pages go before or after the existing ones, which are copied as they are,
    // and each part keeps its page labels where it has them (a book with roman front matter and
    // a scan without labels, either way round).
    void insert_data()
    {
        QTest::addColumn<int>("exists");
        QTest::addColumn<int>("existingRoman");  // the existing file's roman pages, -1: no labels
        QTest::addColumn<int>("newRoman");       // the same for the new pages
        QTest::addColumn<QStringList>("labels"); // empty: the result has none
        QTest::newRow("4 before") << 4 << -1 << -1 << QStringList{};
        QTest::newRow("5 after") << 5 << -1 << -1 << QStringList{};
        QTest::newRow("4 before a labelled book")
            << 4 << 2 << -1 << QStringList{"1", "2", "3", "4", "5", "i", "ii", "1"};
        QTest::newRow("5 after a labelled book")
            << 5 << 2 << -1 << QStringList{"i", "ii", "1", "4", "5", "6", "7", "8"};
        QTest::newRow("4 labelled pages before")
            << 4 << -1 << 2 << QStringList{"i", "ii", "1", "2", "3", "6", "7", "8"};
        QTest::newRow("5 labelled pages after")
            << 5 << -1 << 2 << QStringList{"1", "2", "3", "i", "ii", "1", "2", "3"};
        QTest::newRow("4 both labelled")
            << 4 << 1 << 3 << QStringList{"i", "ii", "iii", "1", "2", "i", "1", "2"};
        // New pages with a link and a bookmark to a later one of them (newRoman -2), and the
        // same through a named destination, which stays behind with the new pages' own file
        // (newRoman -3).
        QTest::newRow("4 linked pages before") << 4 << -1 << -2 << QStringList{};
        QTest::newRow("5 linked pages after") << 5 << -1 << -2 << QStringList{};
        QTest::newRow("4 pages linked by name before") << 4 << -1 << -3 << QStringList{};
        QTest::newRow("5 pages linked by name after") << 5 << -1 << -3 << QStringList{};
        // The source itself is the file extended (newRoman -4): its pages twice over.
        QTest::newRow("4 into the source itself") << 4 << -1 << -4 << QStringList{};
        QTest::newRow("5 into the source itself") << 5 << -1 << -4 << QStringList{};
    }
    void insert()
    {
        QFETCH(int, exists);
        QFETCH(int, existingRoman);
        QFETCH(int, newRoman);
        QFETCH(QStringList, labels);
        const std::string dir = m_box.makeDir("insert-" + std::to_string(++m_run));
        const std::string target = dir + "/Book.pdf";
        makePdf(target, 3, 200, 200, std::max(existingRoman, 0));
        std::string source = m_pdf;
        if (newRoman >= 0) {
            source = m_box.makeDir("labelled-" + std::to_string(m_run)) + "/labelled.pdf";
            makePdf(source, 5, 300, 400, newRoman);
        } else if (newRoman == -2) {
            source = m_box.makeDir("linked-" + std::to_string(m_run)) + "/linked.pdf";
            makeLinkedPdf(source);
        } else if (newRoman == -4) {
            source = target;
        }
        // What the new pages have, read from Ghostscript's own PDF of a PostScript source.
        std::string counted = source;
        if (newRoman == -3) {
            const std::string named = m_box.makeDir("named-" + std::to_string(m_run));
            source = named + "/named.ps";
            makeNamedLinksPostScript(source);
            counted = named + "/named.pdf";
            QVERIFY(run({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite",
                         "-sOutputFile=" + counted, source}));
            QCOMPARE(internalLinkCount(counted), 1);
            QCOMPARE(bookmarkCount(counted), 1);
        }
        const std::vector<std::string> oldContents = pageContents(target);
        // Read before: an insert into the source itself changes it.
        const int bookmarks = bookmarkCount(counted);
        const int links = linkCount(counted);
        const int internalLinks = internalLinkCount(counted);
        const int newPages = pageCount(counted);
        const int newWidth = pageWidths(counted).front();
        const Outcome o = convertNow(requestFor(presetFile("Standard"), source, target, exists));
        QVERIFY2(o.status == Outcome::Status::Done, why(o));
        QCOMPARE(o.written, target);
        // Every link and bookmark of the new pages still leads where it led.
        QCOMPARE(bookmarkCount(target), bookmarks);
        QCOMPARE(linkCount(target), links);
        QCOMPARE(internalLinkCount(target), internalLinks);
        std::vector<int> expected(std::size_t(newPages), newWidth);
        expected.insert(exists == 4 ? expected.end() : expected.begin(), {200, 200, 200});
        QCOMPARE(pageWidths(target), expected);
        std::vector<std::string> contents = pageContents(target);
        const auto first = exists == 4 ? contents.end() - 3 : contents.begin();
        QCOMPARE(std::vector<std::string>(first, first + 3), oldContents);
        std::vector<std::string> expectedLabels;
        for (const QString& label : labels)
            expectedLabels.push_back(label.toStdString());
        QCOMPARE(pageLabels(target), expectedLabels);
        QCOMPARE(folderEntries(dir), std::vector<std::string>{"Book.pdf"});
    }

    // Whatever goes wrong, the destination stays exactly as it was and nothing is left behind.
    void failureLeavesDestination_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("exists");
        QTest::newRow("PostScript error") << "ps-error" << 1;
        QTest::newRow("PostScript error, insert") << "ps-error" << 4;
        QTest::newRow("damaged PDF, gs exits 0") << "damaged-pdf" << 1;
        QTest::newRow("unknown kind of file") << "text" << 1;
        QTest::newRow("insert into a file that is no PDF") << "not-a-pdf-destination" << 5;
        QTest::newRow("preset out of range") << "bad-preset" << 1;
        QTest::newRow("source missing") << "missing" << 1;
        QTest::newRow("Ghostscript crashes") << "gs-crash" << 1;
        QTest::newRow("Ghostscript crashes, insert") << "gs-crash" << 5;
        QTest::newRow("XPS page drawn blank") << "xps-blank" << 1;
        QTest::newRow("XPS page drawn blank, insert") << "xps-blank" << 4;
        QTest::newRow("XPS that MuPDF cannot read") << "xps-broken" << 1;
        QTest::newRow("image drawn blank") << "image-blank" << 1;
    }
    void failureLeavesDestination()
    {
        QFETCH(QString, kind);
        QFETCH(int, exists);
        const std::string dir = m_box.makeDir("fail-" + std::to_string(++m_run));
        const std::string dest = dir + "/Report.pdf";
        std::string presetPath = presetFile("Standard");
        std::string source = m_box.root() + "/src-" + std::to_string(m_run);
        if (kind == "not-a-pdf-destination") {
            writeFile(dest, "these are the user's notes, not a PDF");
            source = m_eps;
        } else {
            std::filesystem::copy_file(m_pdf, dest);
        }
        if (kind == "ps-error")
            writeFile(source, "%!PS\n/Helvetica findfont 12 scalefont setfont\n10 10 moveto "
                              "(half) show showpage\nthis-is-no-operator\n");
        if (kind == "damaged-pdf") {
            // Cut short, so that Ghostscript meets a page it cannot draw, says so, and still
            // ends with status 0.
            writeFile(source, readFile(referencePdf()).substr(0, 3000));
        }
        if (kind == "text")
            writeFile(source, "Just some words.\n");
        if (kind == "xps-blank") {
            // Page 2 is filled with an image the package does not hold: the reader draws
            // nothing there, although the markup plainly draws.
            makeXps(source, {"<Path Fill=\"#FF000080\" Data=\"M 96,96 L 400,96 L 400,300 Z\"/>",
                             "<Path Data=\"M 0,0 L 816,0 L 816,1056 Z\"><Path.Fill><ImageBrush "
                             "ImageSource=\"/Resources/gone.png\" Viewbox=\"0,0,9,9\" ViewboxUnits="
                             "\"Absolute\" Viewport=\"0,0,816,1056\" ViewportUnits=\"Absolute\"/>"
                             "</Path.Fill></Path>"});
        }
        if (kind == "xps-broken") {
            // A package whose page markup stops in the middle of an element.
            makeXps(source, {"<Path Fill=\"#FF000080\" Data=\"M 96,96 L 400,96 Z\"/><Path"});
        }
        if (kind == "bad-preset") {
            source = m_eps;
            presetPath =
                m_box.makeFile("Mine.xml", "<PresetSettings><Images ColorResolution=\"0\"/>"
                                           "</PresetSettings>");
        }
        std::string path = std::getenv("PATH");
        if (kind == "gs-crash") {
            // A "gs" found first on the PATH that writes half a file and dies of a signal.
            source = m_eps;
            const std::string bin = m_box.makeDir("crashing-gs-" + std::to_string(m_run));
            writeFile(bin + "/gs", "#!/bin/sh\nfor a; do case \"$a\" in -sOutputFile=*) "
                                   "printf '%%PDF-1.4 half' > \"${a#-sOutputFile=}\";; esac; done\n"
                                   "kill -SEGV $$\n");
            std::filesystem::permissions(bin + "/gs", std::filesystem::perms::owner_all);
            ::setenv("PATH", (bin + ":" + path).c_str(), 1);
        }
        if (kind == "image-blank") {
            // A "gs" found first on the PATH that makes an empty page of whatever it is given,
            // under a preset whose page size only Ghostscript applies.
            source = m_png;
            presetPath = presetFile("USPTO");
            const std::string gs = QStandardPaths::findExecutable("gs").toStdString();
            const std::string bin = m_box.makeDir("blank-gs-" + std::to_string(m_run));
            writeFile(bin + "/gs", "#!/bin/sh\nfor a; do case \"$a\" in -sOutputFile=*) "
                                   "out=\"$a\";; esac; done\nexec '" +
                                       gs +
                                       "' -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite "
                                       "\"$out\" -c showpage\n");
            std::filesystem::permissions(bin + "/gs", std::filesystem::perms::owner_all);
            ::setenv("PATH", (bin + ":" + path).c_str(), 1);
        }
        const std::string before = readFile(dest);
        const Outcome o = convertNow(requestFor(presetPath, source, dest, exists));
        ::setenv("PATH", path.c_str(), 1);
        QCOMPARE(int(o.status), int(Outcome::Status::Failed));
        QVERIFY(!o.failure.pattern.empty());
        QVERIFY(!FailureText(o).isEmpty());
        QCOMPARE(readFile(dest), before);
        QCOMPARE(folderEntries(dir), std::vector<std::string>{"Report.pdf"});
        if (kind == "not-a-pdf-destination")
            QCOMPARE(o.failure.args.at(0), dest);
        if (kind == "bad-preset")
            QCOMPARE(o.failure.args.at(0), std::string("Mine"));
        if (kind == "xps-blank") {
            QCOMPARE(o.failure.args.at(0), std::string("2"));
            QVERIFY2(o.failure.pattern.find("came out blank") != std::string::npos, why(o));
        }
        if (kind == "image-blank") {
            QCOMPARE(o.failure.args.at(0), std::string("drawing"));
            QVERIFY2(o.failure.pattern.find("missing from its page") != std::string::npos, why(o));
        }
    }

    // A PDF is first read by the bounded reader installed beside the converter: a converter
    // without it says that it could not be started, not that the document is damaged, and
    // writes nothing.
    void missingReaderIsSaid()
    {
        const std::string bin = m_box.makeDir("converter-alone");
        const std::string out = m_box.makeDir("reader-missing");
        const std::string alone = bin + "/save-as-orlix-pdf-convert";
        std::filesystem::copy_file(SAOP_CONVERTER, alone);
        const ConverterRun r = runConverter(
            requestText(presetFile("Standard"), m_pdf, out + "/Five.pdf"), bin + "/err",
            {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "LANGUAGE=en", "LANG=C.UTF-8"},
            {"sh", "-c", "exec '" + alone + "' \"$1\""});
        QCOMPARE(r.status, 1);
        QVERIFY2(r.standardError.find("save-as-orlix-pdf-read-pdf” could not be started") !=
                     std::string::npos,
                 r.standardError.c_str());
        QVERIFY2(r.standardError.find("damaged") == std::string::npos, r.standardError.c_str());
        QVERIFY(folderEntries(out).empty());
    }

    // Names that Ghostscript could read as a switch ("-"), a page-number format ("%d") or an
    // IO device, and bytes that are not UTF-8, reach the right files.
    void oddNames()
    {
        const std::string dir = m_box.makeDir("odd %d %s folder");
        const std::string source = dir + "/-dNOSAFER %pipe%cat (\xff\xfe).eps";
        std::filesystem::copy_file(m_eps, source);
        const std::string out = dir + "/-%03d %% R\xe9sum\xe9.pdf";
        const Outcome o = convertNow(requestFor(presetFile("PDF-A-1b"), source, out, 2));
        QVERIFY2(o.status == Outcome::Status::Done, why(o));
        QCOMPARE(o.written, out);
        QCOMPARE(pageCount(out), 1);
        QCOMPARE(ReadPdfaIdentification(out).part, 1);
        QCOMPARE(folderEntries(dir).size(), std::size_t(2));
    }

    void cancelLeavesDestination()
    {
        const std::string dir = m_box.makeDir("cancel");
        const std::string dest = dir + "/Report.pdf";
        writeFile(dest, "the old one");
        const std::string big = m_box.root() + "/big.pdf";
        makePdf(big, 400, 300, 300);
        std::atomic<bool> cancel{false};
        int lastPage = 0;
        Progress progress;
        progress.page = [&](int page, int total) {
            QCOMPARE(total, 400);
            lastPage = page;
            if (page == 3)
                cancel.store(true);
        };
        const Outcome o =
            Convert(requestFor(presetFile("Standard"), big, dest, 1), cancel, progress);
        QCOMPARE(int(o.status), int(Outcome::Status::Cancelled));
        QVERIFY(lastPage < 400);
        QCOMPARE(readFile(dest), std::string("the old one"));
        QCOMPARE(folderEntries(dir), std::vector<std::string>{"Report.pdf"});
    }

    // Under PDF/A-1b the page that is turned into an image, and only it, is reported as it
    // begins, so that the window can say why it takes long.
    void flatteningPageReported()
    {
        const std::string source = m_box.makeDir("flattening") + "/declared.pdf";
        makeTransparencyPdf(source, 3, {2});
        const std::atomic<bool> cancel{false};
        std::vector<int> flattening;
        Progress progress;
        progress.page = [](int, int) {};
        progress.flattening = [&flattening](int page) { flattening.push_back(page); };
        const Outcome o = Convert(
            requestFor(presetFile("PDF-A-1b"), source, m_box.root() + "/flattening/Archive.pdf", 1),
            cancel, progress);
        QVERIFY2(o.done(), (o.failure.pattern + " | " + o.failure.detail).c_str());
        QCOMPARE(flattening, std::vector<int>{2});
    }

    // A full file system where the PDF goes: the user is told so, for every preset.
    void fullDiskLeavesDestination()
    {
        const std::string dir = m_box.root() + "/full";
        testsupport::FullDisk disk(dir);
        if (!disk.mounted())
            QSKIP("mounting a small file system needs root");
        const std::string dest = dir + "/Report.pdf";
        writeFile(dest, std::string(20000, 'o'));
        disk.fill();
        const Outcome o = convertNow(requestFor(presetFile("USPTO"), m_ps, dest, 1));
        QCOMPARE(int(o.status), int(Outcome::Status::Failed));
        QVERIFY2(FailureText(o).contains(QStringLiteral("not enough free space")), why(o));
        QCOMPARE(readFile(dest), std::string(20000, 'o'));
        QCOMPARE(folderEntries(dir), (std::vector<std::string>{".filler", "Report.pdf"}));
    }

    void readOnlyFolderLeavesDestination()
    {
        if (::geteuid() != 0)
            QSKIP("mounting a read-only file system needs root");
        const std::string dir = m_box.makeDir("readonly");
        if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=1m") != 0)
            QSKIP("cannot mount a tmpfs here");
        struct Unmount
        {
            std::string d;
            ~Unmount() { ::umount2(d.c_str(), MNT_DETACH); }
        } unmount{dir};
        writeFile(dir + "/Report.pdf", "old");
        QCOMPARE(::mount("tmpfs", dir.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr), 0);
        const Outcome o =
            convertNow(requestFor(presetFile("Standard"), m_eps, dir + "/Report.pdf", 1));
        QCOMPARE(int(o.status), int(Outcome::Status::Failed));
        QCOMPARE(o.failure.args.at(0), dir);
        QCOMPARE(readFile(dir + "/Report.pdf"), std::string("old"));
    }

    // The window's Cancel (here Escape) ends Ghostscript and leaves everything as it was.
    void windowCancel()
    {
        const std::string dir = m_box.makeDir("window-cancel");
        const std::string dest = dir + "/Report.pdf";
        writeFile(dest, "the old one");
        const std::string big = m_box.root() + "/big-for-window.pdf";
        makePdf(big, 1500, 300, 300);
        Request r = requestFor(presetFile("Standard"), big, dest, 1);
        const platform::Expected<Request> parsed = r;
        Conversion conversion;
        conversion.start(r, false);
        // Escape as soon as the first page is reported, from inside the window's own loop.
        QTimer escape;
        QObject::connect(&escape, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* window = qobject_cast<ProgressWindow*>(w);
                    window && window->isVisible() && conversion.page() > 0)
                    QTest::keyClick(window, Qt::Key_Escape);
            }
        });
        escape.start(20);
        QCOMPARE(RunRequest(parsed, conversion, true), int(kExitCancelled));
        QCOMPARE(readFile(dest), std::string("the old one"));
        QCOMPARE(folderEntries(dir), std::vector<std::string>{"Report.pdf"});
    }

    // A failure ends with an alert that carries Ghostscript's own words behind its details:
    // those of its standard error, since what it prints on standard output a PostScript
    // document can print too.
    void windowFailureAlert()
    {
        const std::string dir = m_box.makeDir("window-failure");
        const std::string source = m_box.root() + "/broken.ps";
        writeFile(source, "%!PS\nthis-is-no-operator\n");
        Request r = requestFor(presetFile("Standard"), source, dir + "/Report.pdf", 1);
        const platform::Expected<Request> parsed = r;
        Conversion conversion;
        conversion.start(r, false);
        platform::script().active = true; // an earlier sandbox may have ended the scripting
        platform::script().alerts.clear();
        platform::script().alertAnswers = {platform::AlertAnswer::Accept};
        QCOMPARE(RunRequest(parsed, conversion, true), int(kExitFailed));
        QCOMPARE(platform::script().alerts.size(), std::size_t(1));
        const platform::AlertRequest& alert = platform::script().alerts.front();
        QVERIFY2(alert.messageText.contains(QStringLiteral("broken.ps")),
                 qPrintable(alert.messageText));
        QVERIFY2(alert.detailedText.contains(QStringLiteral("Unrecoverable error")),
                 qPrintable(alert.detailedText));
        QCOMPARE(alert.style, platform::AlertStyle::Critical);
        QVERIFY(folderEntries(dir).empty());
    }

    void progressWindow()
    {
        ProgressWindow window(QStringLiteral("Report.ps"));
        QSignalSpy cancelled(&window, &ProgressWindow::cancelled);
        window.show();
        window.setPage(3, 10);
        QVERIFY(window.findChild<QProgressBar*>()->maximum() == 10);
        // A page turned into an image keeps the bar busy and says why it takes long.
        window.setPage(4, 10, true);
        QCOMPARE(window.findChild<QProgressBar*>()->maximum(), 0);
        QVERIFY(window.findChild<QProgressBar*>()->accessibleDescription().contains("image"));
        window.setPage(5, 10);
        QCOMPARE(window.findChild<QProgressBar*>()->maximum(), 10);
        // Where the window manager gives it, the keyboard's focus is on Cancel.
        QTest::keyClick(window.findChild<QPushButton*>(), Qt::Key_Return);
        QCOMPARE(cancelled.count(), 0);
        QTest::keyClick(&window, Qt::Key_Escape);
        QCOMPARE(cancelled.count(), 1);
        QVERIFY(window.isVisible()); // it waits for the engine to stop
        window.finish();
        QVERIFY(!window.isVisible());
        for (QWidget* w : window.findChildren<QWidget*>()) {
            if (qobject_cast<QPushButton*>(w) || qobject_cast<QProgressBar*>(w))
                QVERIFY(!w->accessibleName().isEmpty() ||
                        !w->property("text").toString().isEmpty());
        }
    }

private:
    std::string referencePdf()
    {
        if (m_reference.empty()) {
            m_reference = m_box.root() + "/reference.pdf";
            run({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite",
                 "-sOutputFile=" + m_reference, m_ps});
        }
        return m_reference;
    }

    Sandbox m_box;
    std::string m_dir;
    std::string m_ps;
    std::string m_eps;
    std::string m_pdf;
    std::string m_xps;
    std::string m_jpeg;
    std::string m_png;
    std::string m_reference;
    int m_run = 0;
};

QTEST_MAIN(ConverterTest)
#include "tst_converter.moc"
