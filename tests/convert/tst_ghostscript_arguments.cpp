// What each preset asks of Ghostscript: the argument vector for the five presets and the
// settings that change it, read as a user's promise ("embeds every font", "fits the page").
#include "convert/Ghostscript.h"
#include "presets/PresetSettings.h"

#include <QtTest>

#include <algorithm>

using convert::GhostscriptArguments;
using convert::GhostscriptJob;

namespace {

presets::PresetSettings preset(const char* name)
{
    const auto r = presets::ReadPresetSettings(std::string(SAOP_SOURCE_DIR) +
                                               "/resources/presets/" + name + ".xml");
    if (!r)
        qFatal("cannot read the preset %s", name);
    return *r;
}

// The argument starting with `prefix`, or "absent".
QString argument(const std::vector<std::string>& args, const std::string& prefix)
{
    for (const std::string& a : args) {
        if (a.rfind(prefix, 0) == 0)
            return QString::fromStdString(a);
    }
    return QStringLiteral("absent");
}

} // namespace

class GhostscriptArgumentsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void presets_data()
    {
        QTest::addColumn<QString>("presetName");
        QTest::addColumn<QString>("argumentStart");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("pdfInput");
        const auto row = [](const char* name, const char* start, const char* expected,
                            bool pdf = false) {
            QTest::addRow("%s: %s%s", name, start, pdf ? ", PDF" : "")
                << name << start << expected << pdf;
        };
        // Every font travels with the document; only a preset that allows it leaves out the
        // standard 14, which every reader has.
        for (const char* name :
             {"Standard", "High Quality Print", "USPTO", "PDF-A-1b", "Smallest File Size"})
            row(name, "-dEmbedAllFonts", "-dEmbedAllFonts=true");
        row("Smallest File Size", "-c", "-c");
        row("Standard", "-dPDFA", "absent");
        row("PDF-A-1b", "-dPDFA=", "-dPDFA=1");
        row("PDF-A-1b", "-dCompatibilityLevel", "-dCompatibilityLevel=1.4");
        row("PDF-A-1b", "-dPDFACompatibilityPolicy", "-dPDFACompatibilityPolicy=2");
        row("PDF-A-1b", "-sColorConversionStrategy", "-sColorConversionStrategy=RGB");
        // Fitted to letter, whatever the source's kind and size.
        row("USPTO", "-sPAPERSIZE", "-sPAPERSIZE=letter");
        row("USPTO", "-dFitPage", "-dFitPage=true");
        row("USPTO", "-dFIXEDMEDIA", "-dFIXEDMEDIA=true");
        row("Standard", "-dFitPage", "absent");
        // Linearization is qpdf's; Ghostscript's own fails qpdf --check.
        row("Standard", "-dFastWebView", "absent");
        row("Standard", "-dDownsampleColorImages", "-dDownsampleColorImages=true");
        row("Standard", "-dColorImageFilter", "-dColorImageFilter=/DCTEncode");
        row("USPTO", "-dColorImageFilter", "-dColorImageFilter=/FlateEncode");
        // High quality keeps lossless images lossless; JPEGs pass through under every preset.
        row("High Quality Print", "-dColorImageFilter", "-dColorImageFilter=/FlateEncode");
        row("High Quality Print", "-dGrayImageFilter", "-dGrayImageFilter=/FlateEncode");
        row("Smallest File Size", "-dPassThroughJPEGImages", "-dPassThroughJPEGImages=true");
        row("Standard", "-sOwnerPassword", "absent");
        // PostScript pages turn with their text; a PDF's pages keep their /Rotate.
        row("Standard", "-dAutoRotatePages", "-dAutoRotatePages=/PageByPage");
        row("Smallest File Size", "-dAutoRotatePages", "-dAutoRotatePages=/PageByPage");
        row("Standard", "-dAutoRotatePages", "-dAutoRotatePages=/None", true);
        row("PDF-A-1b", "-dAutoRotatePages", "-dAutoRotatePages=/None", true);
        row("Smallest File Size", "-dAutoRotatePages", "-dAutoRotatePages=/None", true);
    }
    void presets()
    {
        QFETCH(QString, presetName);
        QFETCH(QString, argumentStart);
        QFETCH(QString, expected);
        QFETCH(bool, pdfInput);
        GhostscriptJob job;
        job.settings = preset(presetName.toUtf8().constData());
        job.keepRotation = pdfInput;
        job.input = "/in/put.ps";
        job.output = "/out/put.pdf";
        QCOMPARE(argument(GhostscriptArguments(job), argumentStart.toStdString()), expected);
    }

    // The distiller parameters: the standard 14 may be left out only where the preset allows.
    void neverEmbed_data()
    {
        QTest::addColumn<QString>("presetName");
        QTest::addColumn<bool>("standardFontsLeftOut");
        QTest::newRow("Smallest File Size") << "Smallest File Size" << true;
        QTest::newRow("Standard") << "Standard" << false;
        QTest::newRow("PDF/A-1b") << "PDF-A-1b" << false;
    }
    void neverEmbed()
    {
        QFETCH(QString, presetName);
        QFETCH(bool, standardFontsLeftOut);
        GhostscriptJob job;
        job.settings = preset(presetName.toUtf8().constData());
        const std::vector<std::string> args = GhostscriptArguments(job);
        const auto c = std::find(args.begin(), args.end(), "-c");
        QVERIFY(c != args.end() && c + 1 != args.end());
        QCOMPARE((c + 1)->find("/Times-Roman") != std::string::npos, standardFontsLeftOut);
    }

    // The order that keeps a file name from being read as anything else: the input last, after
    // -f, so a name starting with "-" or "%" is a file; "%" in the output doubled.
    void fileNamesStayNames()
    {
        GhostscriptJob job;
        job.settings = preset("Standard");
        job.input = "/in/-dNOSAFER %pipe%x.ps";
        job.output = "/out/100%.pdf";
        job.title = "Résumé";
        const std::vector<std::string> args = GhostscriptArguments(job);
        QCOMPARE(args.front(), std::string("gs"));
        QCOMPARE(args.at(1), std::string("-dSAFER"));
        QCOMPARE(args.back(), job.input);
        QCOMPARE(args.at(args.size() - 2), std::string("-f"));
        QCOMPARE(argument(args, "-sOutputFile"), QStringLiteral("-sOutputFile=/out/100%%.pdf"));
        // The title as UTF-16 in hex: "R", "é", ...; under PDF/A, where Ghostscript takes only
        // ASCII and no parentheses, none: the converter sets it afterwards.
        QVERIFY(argument(args, "<<").contains(QStringLiteral("/Title <FEFF005200E9")));
        job.title = "Report (final)";
        QVERIFY(argument(GhostscriptArguments(job), "<<")
                    .contains(QStringLiteral("/Title (Report \\(final\\))")));
        job.settings = preset("PDF-A-1b");
        QVERIFY(!argument(GhostscriptArguments(job), "<<").contains(QStringLiteral("/Title")));
    }

    void pdfaTwoIsPdfOnePointSeven()
    {
        GhostscriptJob job;
        job.settings = preset("PDF-A-1b");
        job.settings.standards.conformance = "PDF/A-2b";
        const std::vector<std::string> args = GhostscriptArguments(job);
        QCOMPARE(argument(args, "-dPDFA="), QStringLiteral("-dPDFA=2"));
        QCOMPARE(argument(args, "-dCompatibilityLevel"),
                 QStringLiteral("-dCompatibilityLevel=1.7"));
    }
};

QTEST_MAIN(GhostscriptArgumentsTest)
#include "tst_ghostscript_arguments.moc"
