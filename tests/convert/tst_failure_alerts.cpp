// Each failure a user can do something about, from the real converter: the plain sentence on
// standard error, and the alert a window shows (what happened, what to do, the engine's own
// words behind "Show Details", the icon), read from the real message box.
#include "ConvertSupport.h"
#include "convert/Placement.h"
#include "convert/Session.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace convert;
using namespace convertsupport;
using testsupport::writeFile;

namespace {

// What the alert showed.
struct Shown
{
    QString text;
    QString informative;
    QString details;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool detailsButton = false;
    QStringList buttons; // besides "Show Details..."
    int status = -1;     // the converter's exit status after the answer
};

// A folder that refuses writing: a read-only file system for root (who may write anywhere
// else), a folder without write permission for anyone else.
class ReadOnlyFolder
{
public:
    explicit ReadOnlyFolder(const std::string& dir) : m_dir(dir)
    {
        std::filesystem::create_directories(dir);
        if (::geteuid() == 0) {
            m_mounted = ::mount("tmpfs", dir.c_str(), "tmpfs", MS_RDONLY, "size=64k") == 0;
            m_ok = m_mounted;
        } else {
            m_ok = ::chmod(dir.c_str(), 0555) == 0;
        }
    }
    ~ReadOnlyFolder()
    {
        if (m_mounted)
            ::umount2(m_dir.c_str(), MNT_DETACH);
        ::chmod(m_dir.c_str(), 0755);
    }
    bool ok() const { return m_ok; }

private:
    std::string m_dir;
    bool m_mounted = false;
    bool m_ok = false;
};

std::string standardRequest(const std::string& source, const std::string& destination)
{
    return requestText(presetFile("Standard"), source, destination);
}

// Runs the request in this process with a window, and answers the alert once it is up with
// its button `answer` (the default one when negative).
std::optional<Shown> alertOf(const std::string& request, int answer = -1)
{
    const platform::Expected<request::Request> parsed = request::Parse(request);
    if (!parsed)
        return std::nullopt;
    platform::resetScript(); // the real message box, not a scripted answer
    std::optional<Shown> shown;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&shown, answer] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        Shown s{box->text(), box->informativeText(), box->detailedText(), box->icon(), false, {},
                -1};
        QList<QAbstractButton*> answers;
        for (QAbstractButton* b : box->buttons()) {
            const bool details = b->text() == QStringLiteral("Show Details...");
            s.detailsButton |= details;
            if (!details) {
                s.buttons << b->text();
                answers << b;
            }
        }
        shown = s;
        if (answer < 0)
            box->defaultButton()->click();
        else
            answers.value(answer, box->defaultButton())->click();
    });
    watch.start(20);
    Conversion conversion;
    conversion.start(*parsed, false);
    const int status = RunRequest(parsed, conversion, true);
    if (shown)
        shown->status = status;
    return shown;
}

// Every command line running on the machine now, as its bytes.
std::vector<std::string> commandLines()
{
    std::vector<std::string> lines;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        lines.push_back(testsupport::readFile(entry.path().string() + "/cmdline"));
    }
    return lines;
}

// A protected PDF's run in this process with a window: each password window is answered with
// the next of `answers` (an empty one cancels), the alerts with their default button, and every
// command line is looked at while it runs.
struct ProtectedRun
{
    int status = -1;
    int passwordWindows = 0;
    std::vector<bool> wrongShown; // whether each password window said the last one was wrong
    int ghostscriptsSeen = 0;
    bool passwordInACommandLine = false;
};

ProtectedRun runProtected(const std::string& request, const std::string& password,
                          std::vector<std::string> answers)
{
    ProtectedRun r;
    const platform::Expected<request::Request> parsed = request::Parse(request);
    if (!parsed)
        return r;
    platform::resetScript();
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (const std::string& line : commandLines()) {
            r.passwordInACommandLine |= line.find(password) != std::string::npos;
            r.ghostscriptsSeen += line.rfind("gs", 0) == 0 || line.find("/gs") != std::string::npos;
        }
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* window = qobject_cast<PasswordWindow*>(modal); window && window->isVisible()) {
            ++r.passwordWindows;
            r.wrongShown.push_back(window->wrongNote()->isVisibleTo(window));
            const std::string answer = answers.empty() ? std::string() : answers.front();
            if (!answers.empty())
                answers.erase(answers.begin());
            if (answer.empty()) {
                window->reject();
            } else {
                window->field()->setText(QString::fromStdString(answer));
                window->convertButton()->click();
            }
        } else if (auto* box = qobject_cast<QMessageBox*>(modal); box && box->isVisible()) {
            box->defaultButton()->click();
        }
    });
    watch.start(2);
    Conversion conversion;
    conversion.start(*parsed, false);
    r.status = RunRequest(parsed, conversion, true);
    return r;
}

} // namespace

class FailureAlertsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        m_pdf = m_box.root() + "/good.pdf";
        makePdf(m_pdf, 2);
    }

    void failures_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");    // the sentence, with "%1" for the temporary folder
        QTest::addColumn<QString>("hint");    // part of what to do, or empty for nothing
        QTest::addColumn<QString>("details"); // part of the engine's own words, or empty for none
        // A password-protected PDF: protectedPdf and protectedPdfWithoutDisplay below.
        QTest::newRow("damaged PDF")
            << "damaged"
            << "“damaged.pdf” is damaged or incomplete, so it cannot be converted. Nothing was "
               "saved."
            << QString() << "qpdf: ";
        QTest::newRow("text file")
            << "text"
            << "“notes.txt” cannot be converted to PDF."
            << "These kinds of files can be converted: PDF, PostScript and EPS documents, XPS "
               "and OpenXPS documents, and images"
            << QString();
        QTest::newRow("SVG drawing") << "svg"
                                     << "“drawing.svg” cannot be converted to PDF."
                                     << "These kinds of files can be converted" << QString();
        QTest::newRow("missing folder")
            << "missing-folder"
            << "The folder “%1” does not exist, so the PDF was not saved."
            << "Choose another folder"
            << "No such file or directory";
        QTest::newRow("read-only folder")
            << "read-only"
            << "You cannot save in the folder “%1”: it is read-only, or you may not write there."
            << "Choose a folder of your own"
            << (::geteuid() == 0 ? "Read-only file system" : "Permission denied");
        // The converter's own files cannot be made: the folder named is that one, not the one
        // the PDF goes to, and choosing another folder would not help.
        QTest::newRow("temporary folder that is gone")
            << "missing-temporary"
            << "The folder “%1” does not exist, so the PDF was not saved." << QString()
            << "No such file or directory";
        QTest::newRow("full disk where the PDF goes")
            << "full-destination"
            << "There is not enough free space on the disk that holds the folder “%1”, so the "
               "PDF was not saved."
            << "Make room on that disk"
            << "No space left on device";
        QTest::newRow("full disk of the temporary files")
            << "full-temporary"
            << "There is not enough free space on the disk that holds the folder “%1”, so the "
               "PDF was not saved."
            << "temporary files there. Make room on that disk"
            << "ioerror";
        QTest::newRow("engine not installed")
            << "no-engine"
            << "Ghostscript (gs) is not installed, so “figure.ps” cannot be converted." << QString()
            << QString();
    }

    void failures()
    {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(QString, hint);
        QFETCH(QString, details);
        const std::string dir = m_box.makeDir("case-" + std::to_string(++m_case));
        std::string source = m_pdf;
        std::string outFolder = dir + "/out";
        std::filesystem::create_directories(outFolder);
        std::optional<ReadOnlyFolder> readOnly;
        std::optional<testsupport::FullDisk> disk;
        std::vector<std::string> env = {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"};
        const std::string oldTmp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
        const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";

        if (kind == "damaged") {
            source = dir + "/damaged.pdf";
            writeFile(source, "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R\n");
        } else if (kind == "text") {
            source = dir + "/notes.txt";
            writeFile(source, "Just some words.\n");
        } else if (kind == "svg") {
            source = dir + "/drawing.svg";
            writeFile(source,
                      "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
                      "width=\"10\" height=\"10\"><rect width=\"5\" height=\"5\"/></svg>\n");
        } else if (kind == "missing-folder") {
            outFolder = dir + "/gone";
        } else if (kind == "no-engine") {
            source = dir + "/figure.ps";
            writeFile(source, "%!PS\nshowpage\n");
            const std::string noPrograms = m_box.makeDir("case-" + std::to_string(m_case) + "/bin");
            env.push_back("PATH=" + noPrograms);
            ::setenv("PATH", noPrograms.c_str(), 1);
        } else if (kind == "missing-temporary") {
            const std::string gone = dir + "/no-temporary";
            env.push_back("TMPDIR=" + gone);
            ::setenv("TMPDIR", gone.c_str(), 1);
        } else if (kind == "read-only") {
            readOnly.emplace(outFolder);
            if (!readOnly->ok())
                QSKIP("cannot make a read-only folder here");
        } else if (kind == "full-destination" || kind == "full-temporary") {
            const std::string full = dir + "/full";
            disk.emplace(full);
            if (!disk->mounted())
                QSKIP("mounting a small file system needs root");
            disk->fill();
            if (kind == "full-destination") {
                outFolder = full;
            } else {
                env.push_back("TMPDIR=" + full);
                ::setenv("TMPDIR", full.c_str(), 1);
            }
        }
        const std::string folderNamed = kind == "full-temporary"      ? dir + "/full"
                                        : kind == "missing-temporary" ? dir + "/no-temporary"
                                                                      : outFolder;
        const QString expected =
            text.contains(QLatin1String("%1")) ? text.arg(platform::toDisplay(folderNamed)) : text;
        const std::string request = standardRequest(source, outFolder + "/Report.pdf");

        // Standard error, from the converter as a process of its own without a display.
        const ConverterRun process = runConverter(request, dir + "/stderr", env);
        QCOMPARE(process.status, int(kExitFailed));
        const QString said = QString::fromStdString(process.standardError);
        QVERIFY2(said.contains(expected), qPrintable(said));
        if (!hint.isEmpty())
            QVERIFY2(said.contains(hint), qPrintable(said));
        if (!details.isEmpty())
            QVERIFY2(said.contains(details), qPrintable(said));

        // The window's alert, in this process.
        const std::optional<Shown> shown = alertOf(request);
        ::setenv("PATH", oldPath.c_str(), 1);
        ::setenv("TMPDIR", oldTmp.c_str(), 1);
        if (oldTmp.empty())
            ::unsetenv("TMPDIR");
        QVERIFY(shown);
        QCOMPARE(shown->text, expected);
        QCOMPARE(shown->icon, QMessageBox::Critical);
        // Where another folder helps, the alert offers it (its first, default button) and the
        // dialog is asked to come back; Cancel ends as any failure does.
        const bool anotherFolder =
            kind == "missing-folder" || kind == "read-only" || kind == "full-destination";
        const QStringList buttons =
            anotherFolder ? QStringList{"Choose Another Folder…", "Cancel"} : QStringList{"OK"};
        QCOMPARE(shown->buttons, buttons);
        QCOMPARE(shown->status, int(anotherFolder ? kExitChooseAnotherFolder : kExitFailed));
        if (anotherFolder) {
            const std::optional<Shown> cancelled = alertOf(request, 1);
            QVERIFY(cancelled);
            QCOMPARE(cancelled->status, int(kExitFailed));
        }
        if (hint.isEmpty())
            QVERIFY2(shown->informative.isEmpty(), qPrintable(shown->informative));
        else
            QVERIFY2(shown->informative.contains(hint), qPrintable(shown->informative));
        // The engine's words are behind "Show Details", and only there.
        QCOMPARE(shown->detailsButton, !details.isEmpty());
        if (!details.isEmpty()) {
            QVERIFY2(shown->details.contains(details), qPrintable(shown->details));
            QVERIFY(!shown->text.contains(details) && !shown->informative.contains(details));
        } else {
            QVERIFY2(shown->details.isEmpty(), qPrintable(shown->details));
        }
        // Nothing was left where the PDF was to go.
        if (std::filesystem::is_directory(outFolder)) {
            std::vector<std::string> left = folderEntries(outFolder);
            std::erase(left, ".filler");
            QCOMPARE(left, std::vector<std::string>{});
        }
    }

    // A PDF that opens only with its password asks for it in the converter's window, again
    // after a wrong one, and converts with it; no command line ever holds it, the PDF made is
    // not encrypted, and the unlocked copy goes with the run.
    // What the system's error number says decides the sentence and the hint, by its kind; an
    // errno of 0 says nothing, so it is neither "no space" nor "Success".
    void writeFailureKinds_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("sentence");
        QTest::addColumn<bool>("hint");
        using platform::FailureKind;
        QTest::newRow("ENOSPC") << ENOSPC << int(FailureKind::NoSpace)
                                << "There is not enough free space" << true;
        QTest::newRow("EDQUOT") << EDQUOT << int(FailureKind::NoSpace)
                                << "There is not enough free space" << true;
        QTest::newRow("EROFS") << EROFS << int(FailureKind::ReadOnly) << "You cannot save in"
                               << true;
        QTest::newRow("ENOTDIR") << ENOTDIR << int(FailureKind::NoFolder)
                                 << "The folder “%@” does not exist" << true;
        QTest::newRow("EIO") << EIO << int(FailureKind::Other) << "The PDF cannot be written"
                             << false;
        QTest::newRow("errno 0") << 0 << int(FailureKind::Other) << "The PDF cannot be written"
                                 << false;
    }
    void writeFailureKinds()
    {
        QFETCH(int, error);
        QFETCH(int, kind);
        QFETCH(QString, sentence);
        QFETCH(bool, hint);
        const platform::Failure failure = CannotWriteIn("/srv/out", error);
        QCOMPARE(int(failure.kind), kind);
        QVERIFY2(QString::fromStdString(failure.pattern).startsWith(sentence.left(20)),
                 failure.pattern.c_str());
        QCOMPARE(failure.detail, error ? std::string(std::strerror(error)) : std::string());
        QCOMPARE(WhatToDoAbout(failure, true) != nullptr, hint);
    }

    void protectedPdf_data()
    {
        QTest::addColumn<QStringList>("answers"); // "" cancels
        QTest::addColumn<int>("status");
        QTest::addColumn<QList<bool>>("wrongShown");
        QTest::newRow("the right password")
            << QStringList{"s3cret pass"} << int(kExitDone) << QList<bool>{false};
        QTest::newRow("a wrong one, then the right one")
            << QStringList{"guess", "s3cret pass"} << int(kExitDone) << QList<bool>{false, true};
        QTest::newRow("cancelled") << QStringList{""} << int(kExitCancelled) << QList<bool>{false};
        QTest::newRow("a wrong one, then cancelled")
            << QStringList{"guess", ""} << int(kExitCancelled) << QList<bool>{false, true};
    }
    void protectedPdf()
    {
        QFETCH(QStringList, answers);
        QFETCH(int, status);
        QFETCH(QList<bool>, wrongShown);
        const std::string password = "s3cret pass";
        const std::string dir = m_box.makeDir("protected-" + std::to_string(++m_case));
        const std::string source = dir + "/locked.pdf";
        QVERIFY(
            run({"qpdf", "--encrypt", password, "owner-" + password, "256", "--", m_pdf, source}));
        const std::string out = m_box.makeDir("protected-out-" + std::to_string(m_case));
        const std::string tmp = m_box.makeDir("protected-tmp-" + std::to_string(m_case));
        const std::string oldTmp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
        const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        ::setenv("TMPDIR", tmp.c_str(), 1);
        std::vector<std::string> given;
        for (const QString& a : answers)
            given.push_back(a.toStdString());

        const ProtectedRun r =
            runProtected(standardRequest(source, out + "/Report.pdf"), password, given);
        if (oldTmp.empty())
            ::unsetenv("TMPDIR");
        else
            ::setenv("TMPDIR", oldTmp.c_str(), 1);

        QCOMPARE(r.status, status);
        QCOMPARE(r.passwordWindows, int(wrongShown.size()));
        QCOMPARE(QList<bool>(r.wrongShown.begin(), r.wrongShown.end()), wrongShown);
        QVERIFY(!r.passwordInACommandLine);
        // Ghostscript was watched while it made the PDF from the unlocked copy. (Its first run,
        // which meets the password, may end before the watching starts.)
        if (status == int(kExitDone))
            QVERIFY(r.ghostscriptsSeen > 0);
        // Nothing of the run is left in the temporary folder: no unlocked copy.
        QCOMPARE(folderEntries(tmp), std::vector<std::string>{});
        if (status != int(kExitDone)) {
            QCOMPARE(folderEntries(out), std::vector<std::string>{});
            return;
        }
        const std::string made = out + "/Report.pdf";
        std::string pages;
        QVERIFY(run({"qpdf", "--show-npages", made}, &pages));
        QCOMPARE(std::stoi(pages), 2);
        std::string encryption;
        QVERIFY(run({"qpdf", "--show-encryption", made}, &encryption));
        QVERIFY2(encryption.find("File is not encrypted") != std::string::npos, encryption.c_str());
    }

    // Without a display the refusal is the one it always was, and nothing is asked.
    void protectedPdfWithoutDisplay()
    {
        const std::string dir = m_box.makeDir("protected-headless");
        const std::string source = dir + "/locked.pdf";
        QVERIFY(run({"qpdf", "--encrypt", "secret", "owner", "256", "--", m_pdf, source}));
        const ConverterRun process =
            runConverter(standardRequest(source, dir + "/Report.pdf"), dir + "/stderr",
                         {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"});
        QCOMPARE(process.status, int(kExitFailed));
        QVERIFY2(process.standardError.find("“locked.pdf” is protected by a password, so it "
                                            "cannot be converted. Nothing was saved.") !=
                     std::string::npos,
                 process.standardError.c_str());
        // Ghostscript's own words stay in the details.
        QVERIFY2(process.standardError.find("requires a password") != std::string::npos,
                 process.standardError.c_str());
        QVERIFY(!std::filesystem::exists(dir + "/Report.pdf"));
    }

    // The converter speaks the desktop's language, here German.
    void failureInGerman()
    {
        const std::string dir = m_box.makeDir("german");
        const std::string source = dir + "/notes.txt";
        writeFile(source, "Just some words.\n");
        const ConverterRun process = runConverter(
            standardRequest(source, dir + "/Report.pdf"), dir + "/stderr",
            {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "LANGUAGE=de", "LC_ALL=C.UTF-8"});
        QCOMPARE(process.status, int(kExitFailed));
        const QString said = QString::fromStdString(process.standardError);
        QVERIFY2(said.contains(QStringLiteral("„notes.txt“ kann nicht in ein PDF umgewandelt "
                                              "werden.")),
                 qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("Diese Dateiarten können umgewandelt werden")),
                 qPrintable(said));
    }

private:
    testsupport::Sandbox m_box;
    std::string m_pdf;
    int m_case = 0;
};

QTEST_MAIN(FailureAlertsTest)
#include "tst_failure_alerts.moc"
