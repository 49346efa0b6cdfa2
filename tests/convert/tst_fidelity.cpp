// What each preset promises, checked on each kind of document with the tools a reviewer uses
// (qpdf --check, pdffonts, pdfimages, pdftotext, pdfinfo): one table of inputs × the five
// presets, the expectations read from the preset itself. Inputs are made by real tools (groff,
// Ghostscript and its xpswrite, Qt's image writers, Python's zipfile) or shipped by Debian
// (groff's own slide deck, the DejaVu fonts).
#include "ConvertSupport.h"
#include "convert/Converter.h"
#include "convert/PdfSteps.h"
#include "presets/PresetSettings.h"
#include "tests/support/TestSupport.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QtTest>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>

using namespace convert;
using namespace convertsupport;
using testsupport::readFile;
using testsupport::Sandbox;
using testsupport::writeFile;

namespace {

const char* const kPresets[] = {"Standard", "High Quality Print", "Smallest File Size", "USPTO",
                                "PDF-A-1b"};

const std::set<std::string> kStandardFonts = {
    "Courier",     "Courier-Bold",   "Courier-Oblique",   "Courier-BoldOblique",
    "Helvetica",   "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
    "Times-Roman", "Times-Bold",     "Times-Italic",      "Times-BoldItalic",
    "Symbol",      "ZapfDingbats"};

std::string output(const std::vector<std::string>& argv)
{
    std::string text;
    run(argv, &text);
    return text;
}

// "x-ppi" of every image pdfimages lists.
std::vector<int> imageResolutions(const std::string& pdf)
{
    std::vector<int> ppi;
    std::istringstream lines(output({"pdfimages", "-list", pdf}));
    std::string line;
    for (int n = 0; std::getline(lines, line); ++n) {
        if (n < 2 || line.empty())
            continue;
        std::istringstream fields(line);
        std::vector<std::string> f;
        for (std::string w; fields >> w;)
            f.push_back(w);
        if (f.size() >= 14 && f[2] == "image")
            ppi.push_back(std::stoi(f[12]));
    }
    return ppi;
}

// "Page size: 612 x 792 pts" of each page.
std::vector<std::string> pageSizes(const std::string& pdf)
{
    std::vector<std::string> sizes;
    std::istringstream lines(output({"pdfinfo", "-f", "1", "-l", "9999", pdf}));
    for (std::string line; std::getline(lines, line);) {
        const auto at = line.find(" size:");
        if (line.rfind("Page", 0) == 0 && at != std::string::npos) {
            std::istringstream rest(line.substr(at + 6));
            double w = 0;
            double h = 0;
            std::string x;
            rest >> w >> x >> h;
            sizes.push_back(std::to_string(int(w + 0.5)) + "x" + std::to_string(int(h + 0.5)));
        }
    }
    return sizes;
}

// The rightmost edge of any word on the pages, in points.
double rightmostWord(const std::string& pdf)
{
    double right = 0;
    std::istringstream lines(output({"pdftotext", "-bbox", pdf, "-"}));
    for (std::string line; std::getline(lines, line);) {
        const auto at = line.find("xMax=\"");
        if (line.find("<word") != std::string::npos && at != std::string::npos)
            right = std::max(right, std::stod(line.substr(at + 6)));
    }
    return right;
}

} // namespace

class FidelityTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        const std::string dir = m_box.makeDir("inputs");
        // A man page set in Palatino: fonts no reader can be assumed to have.
        const std::string man = dir + "/palatino.man";
        writeFile(man, ".TH FIDELITY 1\n.SH NAME\nfidelity \\- Palatino words\n.SH TEXT\n"
                       "\\fBBold\\fR and \\fIitalic\\fR Palatino words on a man page.\n");
        std::string ps;
        QVERIFY(run({"groff", "-man", "-Tps", "-fP", man}, &ps));
        m_inputs["man page in Palatino"] = {dir + "/palatino.ps", "Palatino words"};
        writeFile(m_inputs["man page in Palatino"].path, ps);

        // A PDF that leaves its standard fonts out, as /screen makes them.
        const std::string courier = dir + "/courier.ps";
        writeFile(courier, "%!PS\n/Courier findfont 14 scalefont setfont 72 700 moveto "
                           "(Courier words left out) show\n/Times-Roman findfont 14 scalefont "
                           "setfont 72 680 moveto (Times words too) show showpage\n");
        m_inputs["PDF without its standard fonts"] = {dir + "/unembedded.pdf", "Times words too"};
        QVERIFY(run({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite",
                     "-dPDFSETTINGS=/screen", "-sOutputFile=" + dir + "/unembedded.pdf", courier}));

        // An A4 landscape PostScript page with words at both edges.
        m_inputs["A4 landscape PostScript"] = {dir + "/landscape.ps", "RIGHTWORD"};
        writeFile(dir + "/landscape.ps",
                  "%!PS\n<< /PageSize [842 595] >> setpagedevice\n/Times-Roman findfont 24 "
                  "scalefont setfont 10 300 moveto (LEFTWORD in the middle of the page "
                  "RIGHTWORD) show showpage\n");

        // groff's own slide deck, which draws with transparency, as Debian ships it.
        const std::string deck = "/usr/share/doc/groff-base/examples/mom/slide-demo.pdf.gz";
        if (std::filesystem::exists(deck)) {
            std::string pdf;
            QVERIFY(run({"gzip", "-dc", deck}, &pdf));
            m_inputs["groff slide deck with transparency"] = {dir + "/slide-demo.pdf",
                                                              "presentations"};
            writeFile(dir + "/slide-demo.pdf", pdf);
        }

        // Ghostscript's xpswrite of the same deck: each page one bitmap, which the XPS
        // reader must draw (xpswrite keeps no text, so there are no words to look for).
        if (m_inputs.count("groff slide deck with transparency")) {
            m_inputs["XPS of the slide deck"] = {dir + "/slide-demo.xps", ""};
            QVERIFY(run({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=xpswrite",
                         "-sOutputFile=" + dir + "/slide-demo.xps", dir + "/slide-demo.pdf"}));
        }

        // An XPS page with words in an embedded TrueType font over a bitmap at 300 ppi, and a
        // page with a drawing.
        QImage bitmap(900, 900, QImage::Format_RGB32);
        for (int y = 0; y < bitmap.height(); ++y)
            for (int x = 0; x < bitmap.width(); ++x)
                bitmap.setPixel(x, y, qRgb(x % 256, (x + y) % 256, (y * 3) % 256));
        QByteArray png;
        QBuffer pngBuffer(&png);
        QVERIFY(pngBuffer.open(QIODevice::WriteOnly) && bitmap.save(&pngBuffer, "PNG"));
        const std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
        m_inputs["XPS with a bitmap and words"] = {dir + "/bitmap.xps", "Orlix glyph words"};
        makeXps(
            dir + "/bitmap.xps",
            {"<Path Data=\"M 96,96 L 384,96 L 384,384 L 96,384 Z\"><Path.Fill><ImageBrush "
             "ImageSource=\"/Resources/bitmap.png\" Viewbox=\"0,0,900,900\" ViewboxUnits="
             "\"Absolute\" Viewport=\"96,96,288,288\" ViewportUnits=\"Absolute\"/></Path.Fill>"
             "</Path><Glyphs Fill=\"#FF000000\" FontUri=\"/Resources/font.ttf\" "
             "FontRenderingEmSize=\"24\" OriginX=\"96\" OriginY=\"480\" "
             "UnicodeString=\"Orlix glyph words\"/>",
             "<Path Stroke=\"#FF0000A0\" StrokeThickness=\"4\" Data=\"M 96,96 L 700,900\"/>"},
            {{"Resources/bitmap.png", png.toStdString()}, {"Resources/font.ttf", readFile(font)}});

        // A photograph-like JPEG at 300 ppi, and a drawing with alpha.
        QImage photo(1200, 900, QImage::Format_RGB32);
        auto* random = QRandomGenerator::global();
        for (int y = 0; y < photo.height(); ++y)
            for (int x = 0; x < photo.width(); ++x)
                photo.setPixel(
                    x, y,
                    qRgb((x + random->bounded(40)) % 256, (y / 4) % 256, random->bounded(256)));
        photo.setDotsPerMeterX(11811);
        photo.setDotsPerMeterY(11811);
        m_inputs["photo at 300 ppi"] = {dir + "/photo.jpg", ""};
        QVERIFY(photo.save(QString::fromStdString(dir + "/photo.jpg"), "JPG", 90));
        QImage drawing(300, 200, QImage::Format_ARGB32);
        drawing.fill(Qt::transparent);
        QPainter painter(&drawing);
        painter.setBrush(QColor(200, 30, 30, 160));
        painter.drawEllipse(20, 20, 260, 160);
        painter.end();
        m_inputs["PNG with alpha"] = {dir + "/drawing.png", ""};
        QVERIFY(drawing.save(QString::fromStdString(dir + "/drawing.png"), "PNG"));
    }

    void presetKeepsItsPromise_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("presetName");
        for (const auto& [input, file] : m_inputs)
            for (const char* preset : kPresets)
                QTest::addRow("%s, %s", input.c_str(), preset)
                    << QString::fromStdString(input) << preset;
    }
    void presetKeepsItsPromise()
    {
        QFETCH(QString, input);
        QFETCH(QString, presetName);
        const Input& in = m_inputs.at(input.toStdString());
        const presets::PresetSettings s =
            presets::ReadPresetSettings(presetFile(presetName.toStdString())).settings;
        const std::string out = m_box.makeDir("out-" + std::to_string(++m_run)) + "/Result.pdf";
        const request::Request r = requestFor(presetFile(presetName.toStdString()), in.path, out);
        const std::atomic<bool> cancel{false};
        const Outcome o = Convert(r, cancel);
        QVERIFY2(o.done(), (o.pattern + " | " + o.detail).c_str());

        // A file every reader opens without a word.
        std::string check;
        QVERIFY2(run({"qpdf", "--check", out}, &check), check.c_str());
        QVERIFY2(check.find("WARNING") == std::string::npos, check.c_str());
        const std::string info = output({"pdfinfo", out});
        QVERIFY2(info.find("Title:") != std::string::npos &&
                     info.find("Title:           \n") == std::string::npos,
                 info.c_str());

        // Fonts: all embedded, or all but the standard 14 where the preset allows that.
        for (std::string font : fontsNotEmbedded(out)) {
            font.erase(0, font.find_first_not_of('/'));
            QVERIFY2(!s.fonts.embedAll && s.pdfaPart() == 0 && kStandardFonts.count(font),
                     font.c_str());
        }

        // The page size, with nothing pushed off the page.
        if (!s.general.pageSize.empty()) {
            for (const std::string& size : pageSizes(out))
                QCOMPARE(size, std::string("612x792"));
            // A landscape page may be turned to fit: the words then run across the long side.
            const bool turned =
                output({"pdfinfo", out}).find("Page rot:        90") != std::string::npos;
            QVERIFY(rightmostWord(out) <= (turned ? 792 : 612));
        }

        // Images no finer than the preset's resolution, past Ghostscript's threshold of 1.5.
        if (s.images.downsample != "none") {
            for (const int ppi : imageResolutions(out))
                QVERIFY2(ppi <= 1.5 * s.images.colorResolution + 1, std::to_string(ppi).c_str());
        }
        // A JPEG the preset would not change is embedded as it is.
        if (input == "photo at 300 ppi" && 300 <= 1.5 * s.images.colorResolution &&
            s.pdfaPart() == 0 && s.general.pageSize.empty() && s.color.conversion != "gray")
            QVERIFY(readFile(out).find(readFile(in.path)) != std::string::npos);

        // PDF/A: identified, with its output intent; and text that PDF/A-1 cannot keep is
        // named, never dropped silently.
        const bool flattened = !o.notices.empty();
        if (const int part = s.pdfaPart()) {
            const PdfaIdentification id = ReadPdfaIdentification(out);
            QCOMPARE(id.part, part);
            QVERIFY(id.outputIntent);
        }
        QCOMPARE(flattened, s.pdfaPart() == 1 && input == "groff slide deck with transparency");
        if (flattened)
            QVERIFY2(o.notices.front().args.front().rfind("1, ", 0) == 0,
                     o.notices.front().args.front().c_str());

        // Every page of an XPS document shows what its markup draws.
        if (input.startsWith(QLatin1String("XPS")))
            QCOMPARE(blankPages(out), std::vector<int>{});

        // Words kept, but on pages the notice names.
        if (!in.words.empty() && !flattened) {
            const std::string text = output({"pdftotext", out, "-"});
            QVERIFY2(text.find(in.words) != std::string::npos, text.c_str());
        }
    }

private:
    struct Input
    {
        std::string path;
        std::string words; // found in the text of every result
    };
    Sandbox m_box;
    std::map<std::string, Input> m_inputs;
    int m_run = 0;
};

QTEST_MAIN(FidelityTest)
#include "tst_fidelity.moc"
