// The platform semantics the rest of the program builds on.
#include "files/Names.h"
#include "files/UniqueFd.h"
#include "platform/Platform.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>

#include <unistd.h>

using platform::Path;
using testsupport::Sandbox;

// Qt Test runs each private slot as a test. A slot ending in _data fills a table first, and the
// slot of the same name without that ending then runs once per row, taking its columns by name
// through QFETCH. A column renamed in one of the two must be renamed in the other.
class PlatformTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void pathOperations_data();
    void pathOperations();
    void joinUsesExactlyOneSlash();
    void numberedNames_data();
    void numberedNames();
    void shownPathsLeadBackToTheSameBytes();
    void formatFillsInOnePass();
    void localizedKeys();
    void fileOperationsNeverLoseData();
    void subpathsListEverythingBelow();
    void defaultsRoundTrip();
    void defaultsSurviveBrokenFiles_data();
    void defaultsSurviveBrokenFiles();
    void defaultsBatchWritesOnce();
    void defaultsFailedWriteKeepsTheOldFile_data();
    void defaultsFailedWriteKeepsTheOldFile();
    void defaultsUnchangedWritesNothing();
    void logLinesGoToTheSinkOrTheSystemLog();
    void warningAlertIsWideEnoughForItsTitle_data();
    void warningAlertIsWideEnoughForItsTitle();
    void alertKeysFollowTheButtonRoles_data();
    void alertKeysFollowTheButtonRoles();
    void popUpListSemantics();
    void handlesCloseOnceWithTheirOwner();
    void closingAStreamReportsAWriteThatFailed_data();
    void closingAStreamReportsAWriteThatFailed();
};

void PlatformTest::pathOperations_data()
{
    // Paths travel through the table as bytes, not as QString, because a file name on disk need
    // not be valid UTF-8.
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("last");
    QTest::addColumn<QByteArray>("folder");
    QTest::addColumn<QByteArray>("extension");
    QTest::addColumn<QByteArray>("withoutExtension");
    QTest::newRow("file") << QByteArray("/x/Report.pdf") << QByteArray("Report.pdf")
                          << QByteArray("/x") << QByteArray("pdf") << QByteArray("/x/Report");
    QTest::newRow("several dots") << QByteArray("/x/a.b.c") << QByteArray("a.b.c")
                                  << QByteArray("/x") << QByteArray("c") << QByteArray("/x/a.b");
    QTest::newRow("no extension") << QByteArray("/x/README") << QByteArray("README")
                                  << QByteArray("/x") << QByteArray("") << QByteArray("/x/README");
    // Only the last component may supply an extension. A search for the last dot in the whole path
    // would cut this one at "/x".
    QTest::newRow("dot in a folder name")
        << QByteArray("/x.d/README") << QByteArray("README") << QByteArray("/x.d") << QByteArray("")
        << QByteArray("/x.d/README");
    // The slash at the end is passed over when the name and the folder are taken, but
    // WithoutExtension hands the path back with it.
    QTest::newRow("trailing slash") << QByteArray("/x/y/") << QByteArray("y") << QByteArray("/x")
                                    << QByteArray("") << QByteArray("/x/y/");
    QTest::newRow("top level") << QByteArray("/a.pdf") << QByteArray("a.pdf") << QByteArray("/")
                               << QByteArray("pdf") << QByteArray("/a");
    // The root is its own name and its own folder, so code that climbs with FolderOf settles at
    // "/".
    QTest::newRow("root") << QByteArray("/") << QByteArray("/") << QByteArray("/") << QByteArray("")
                          << QByteArray("/");
    QTest::newRow("relative") << QByteArray("a.pdf") << QByteArray("a.pdf") << QByteArray("")
                              << QByteArray("pdf") << QByteArray("a");
    QTest::newRow("empty") << QByteArray("") << QByteArray("") << QByteArray("") << QByteArray("")
                           << QByteArray("");
    // A lone \xff or \xe9 is not valid UTF-8, so a detour through decoded text could change it. In
    // the literals a hex escape runs on over any hex digit that follows; here "/" and "." end it.
    QTest::newRow("not UTF-8") << QByteArray("/x\xff/R\xe9.ps") << QByteArray("R\xe9.ps")
                               << QByteArray("/x\xff") << QByteArray("ps")
                               << QByteArray("/x\xff/R\xe9");
}

void PlatformTest::pathOperations()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, last);
    QFETCH(QByteArray, folder);
    QFETCH(QByteArray, extension);
    QFETCH(QByteArray, withoutExtension);
    const std::string p = path.toStdString();
    QCOMPARE(QByteArray::fromStdString(files::FileName(p)), last);
    QCOMPARE(QByteArray::fromStdString(files::FolderOf(p)), folder);
    QCOMPARE(QByteArray::fromStdString(files::Extension(p)), extension);
    QCOMPARE(QByteArray::fromStdString(files::WithoutExtension(p)), withoutExtension);
}

// The one numbering rule of the dialog and the converter: the number follows the whole stem.
void PlatformTest::numberedNames_data()
{
    // The column n is the number to put into the name; 0 asks for the path unchanged.
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<int>("n");
    QTest::addColumn<QByteArray>("numbered");
    QTest::newRow("the name itself")
        << QByteArray("/x/Report.pdf") << 0 << QByteArray("/x/Report.pdf");
    QTest::newRow("first") << QByteArray("/x/Report.pdf") << 1 << QByteArray("/x/Report(1).pdf");
    // A number already in the name is neither read nor raised: "Scan(3)" is the stem, and 1 is
    // added behind it.
    QTest::newRow("a number already")
        << QByteArray("/x/Scan(3).pdf") << 1 << QByteArray("/x/Scan(3)(1).pdf");
    QTest::newRow("several dots") << QByteArray("/x/a.b.pdf") << 2 << QByteArray("/x/a.b(2).pdf");
    // The dot belongs to the folder "/x.d", so the file has no extension and the number goes to
    // the very end.
    QTest::newRow("no extension") << QByteArray("/x.d/README") << 1 << QByteArray("/x.d/README(1)");
    // A dot that starts the name does not start an extension. The stem is ".pdf" as a whole, which
    // gives ".pdf(1)" and not "(1).pdf".
    QTest::newRow("hidden name") << QByteArray("/x/.pdf") << 1 << QByteArray("/x/.pdf(1)");
    QTest::newRow("top level") << QByteArray("/a.pdf") << 1 << QByteArray("/a(1).pdf");
    QTest::newRow("relative") << QByteArray("a.pdf") << 1 << QByteArray("a(1).pdf");
    QTest::newRow("not UTF-8") << QByteArray("/x/R\xe9.pdf") << 1 << QByteArray("/x/R\xe9(1).pdf");
}

void PlatformTest::numberedNames()
{
    QFETCH(QByteArray, path);
    QFETCH(int, n);
    QFETCH(QByteArray, numbered);
    // No row holds a negative n, so the cast to unsigned keeps its value.
    QCOMPARE(QByteArray::fromStdString(files::NumberedName(path.toStdString(), unsigned(n))),
             numbered);
}

void PlatformTest::joinUsesExactlyOneSlash()
{
    // Three seams: a slash on both sides is merged into one, a slash on neither side is added, and
    // the root's own slash is not doubled.
    QCOMPARE(files::Join("/a/", "/b"), std::string("/a/b"));
    QCOMPARE(files::Join("/a", "b.pdf"), std::string("/a/b.pdf"));
    QCOMPARE(files::Join("/", "b"), std::string("/b"));
    // The extension is passed without its dot and goes behind a number already in place.
    QCOMPARE(files::WithExtension("/a/Report(2)", "pdf"), std::string("/a/Report(2).pdf"));
}

void PlatformTest::shownPathsLeadBackToTheSameBytes()
{
    // In order: plain ASCII; valid UTF-8 with two-byte and four-byte characters; stray Latin-1
    // bytes with a lead byte cut off from its successor; an encoded surrogate and an overlong
    // slash, both of which a strict UTF-8 decoder refuses. If any of them came back changed, a
    // path shown to the user would lead to another file.
    for (const std::string& bytes : {std::string("/home/u/Report.pdf"),
                                     std::string("/in/R\xc3\xa9sum\xc3\xa9 \xf0\x9f\x93\x84.ps"),
                                     std::string("/in/R\xe9sum\xe9\xff\xc3.ps"),
                                     std::string("/in/\xed\xa0\x80 overlong \xc0\xaf")}) {
        QCOMPARE(platform::fromDisplay(platform::toDisplay(bytes)), bytes);
    }
    // Valid UTF-8 must still read as normal text: the bytes C3 A9 become the one character U+00E9.
    QCOMPARE(platform::toDisplay("/in/R\xc3\xa9sum\xc3\xa9.ps"),
             QString("/in/R\u00e9sum\u00e9.ps"));
    // Text that never came from toDisplay, such as a typed path, is encoded as UTF-8.
    QCOMPARE(platform::fromDisplay(QString("/a/\u00e9")), std::string("/a/\xc3\xa9"));
}

void PlatformTest::formatFillsInOnePass()
{
    // Both arguments hold something that looks like a placeholder. Filled in one after the other,
    // the second would land in the "%@" of "a%@b", and chained QString::arg calls would take "%1"
    // for a marker.
    QCOMPARE(platform::format("%@ already exists in %@.", {"a%@b", "%1"}),
             QString("a%@b already exists in %1."));
    // An argument without a placeholder is dropped.
    QCOMPARE(platform::format("no placeholder", {"x"}), QString("no placeholder"));
}

void PlatformTest::localizedKeys()
{
    QCOMPARE(platform::localized(""), QString());
    // A key without a translation comes back as its own text, so the source wording is what the
    // user sees.
    QCOMPARE(platform::localized("An untranslated text"), QString("An untranslated text"));
}

void PlatformTest::fileOperationsNeverLoseData()
{
    Sandbox sandbox;
    const auto a = sandbox.makeFile("a.pdf", "A");
    const auto b = sandbox.makeFile("b.pdf", "B");
    // A folder named like a document, with a file inside: the type has to come from the file
    // system, not from the extension.
    const auto folder = sandbox.makeDir("Report.pdf");
    sandbox.makeFile("Report.pdf/keep.txt", "keep");
    const auto link = sandbox.root() + "/link.pdf";
    QCOMPARE(::symlink(a.c_str(), link.c_str()), 0);

    // Starts as true so that the first check also proves that the call writes false for a file.
    bool isDir = true;
    QVERIFY(platform::fileExistsAtPath(a, &isDir) && !isDir);
    QVERIFY(platform::fileExistsAtPath(folder, &isDir) && isDir);
    QVERIFY(!platform::fileExistsAtPath(sandbox.root() + "/missing"));

    // A plain POSIX rename would replace b without a word; this move has to refuse when the target
    // exists.
    const auto refused = platform::moveItemAtPath(a, b);
    QVERIFY(!refused);
    // The failure carries source and target, in this order, and the system's own text for EEXIST.
    QCOMPARE(refused.failure().args, (std::vector<std::string>{a, b}));
    QCOMPARE(refused.failure().detail, std::string(std::strerror(EEXIST)));
    QCOMPARE(testsupport::readFile(b), std::string("B"));
    // The same move to a free name succeeds and takes the file from its old place.
    QVERIFY(platform::moveItemAtPath(b, sandbox.root() + "/c.pdf"));
    QVERIFY(!platform::fileExistsAtPath(b));

    // Removal is for files only: a folder is refused and its content stays.
    const auto folderKept = platform::removeFileAtPath(folder);
    QVERIFY(!folderKept);
    QVERIFY2(platform::shownSentence(folderKept.failure()).contains("is a folder"),
             qPrintable(platform::shownSentence(folderKept.failure())));
    QCOMPARE(testsupport::readFile(folder + "/keep.txt"), std::string("keep"));
    // A link goes, its target stays.
    QVERIFY(platform::removeFileAtPath(link));
    QCOMPARE(testsupport::readFile(a), std::string("A"));
    // The second removal finds no link and must fail, although the link's former target still
    // exists.
    QVERIFY(!platform::removeFileAtPath(link));
}

void PlatformTest::subpathsListEverythingBelow()
{
    Sandbox sandbox;
    const auto dir = sandbox.makeDir("tree");
    sandbox.makeFile("tree/a.xml");
    sandbox.makeFile("tree/sub/b.xml");
    sandbox.makeDir("tree/sub/empty");
    std::vector<std::string> found = platform::subpathsAtPath(dir);
    // The check does not depend on the order in which the file system yields entries.
    std::sort(found.begin(), found.end());
    // Paths are relative to the folder asked about, go down to every depth and name folders too,
    // even an empty one. The starting folder itself is not listed.
    QCOMPARE(found, (std::vector<std::string>{"a.xml", "sub", "sub/b.xml", "sub/empty"}));
    // A missing folder gives an empty list, the same answer as an empty folder; a caller that must
    // tell them apart has to check first.
    QVERIFY(platform::subpathsAtPath(sandbox.root() + "/missing").empty());
}

void PlatformTest::defaultsRoundTrip()
{
    Sandbox sandbox;
    platform::UserDefaults& defaults = platform::UserDefaults::standard();
    // The settings path points into the sandbox, so the calls below leave the user's real settings
    // alone.
    QCOMPARE(defaults.filePath(), platform::toDisplay(sandbox.defaultsFile()));
    // An absent integer reads as 0, so it cannot be told from a stored 0 through this call.
    QCOMPARE(defaults.integerForKey("Absent"), std::int64_t(0));
    QVERIFY(!defaults.valueForKey("").has_value());
    defaults.setInteger(-1, "DefaultSetting");
    defaults.setValue("/home/u/Report.pdf", "");
    // Values are read from the file again, so the comparisons below test what was saved and not
    // what was still in memory. The setters take the value first and the key second.
    defaults.reload();
    QCOMPARE(defaults.integerForKey("DefaultSetting"), std::int64_t(-1));
    QCOMPARE(*defaults.valueForKey(""), QString("/home/u/Report.pdf"));
    // Integers stay integers in the file.
    QVERIFY(testsupport::readFile(sandbox.defaultsFile()).find("\"DefaultSetting\": -1") !=
            std::string::npos);
}

void PlatformTest::defaultsBatchWritesOnce()
{
    Sandbox sandbox;
    const Path file = sandbox.makeFile("config/save-as-orlix-pdf/defaults.json", "{}");
    platform::UserDefaults& defaults = platform::UserDefaults::standard();
    // UserDefaults::standard() is one object shared by the tests, so a file put in place by hand
    // counts only after a reload.
    defaults.reload();
    {
        // While the batch lives, the setters leave the file untouched; the save comes when it goes
        // out of scope. The inner braces set that moment, and without them the reload below would
        // come too early.
        platform::UserDefaults::Batch batch(defaults);
        defaults.setInteger(3, "DefaultSetting");
        defaults.setInteger(1, "ViewResults");
        QCOMPARE(testsupport::readFile(file), std::string("{}"));
        defaults.setInteger(2, "TargetFolder");
        defaults.setInteger(1, "FileExists");
        QCOMPARE(testsupport::readFile(file), std::string("{}"));
    }
    defaults.reload();
    QCOMPARE(defaults.integerForKey("DefaultSetting"), std::int64_t(3));
    QCOMPARE(defaults.integerForKey("FileExists"), std::int64_t(1));
}

void PlatformTest::defaultsFailedWriteKeepsTheOldFile_data()
{
    QTest::addColumn<int>("pathLength");
    // 64 * 1024 gives a value of 65536 characters, too much to wait in a buffer, so writing itself
    // meets the full disk. The 8 characters of the other row may be held back until a flush or the
    // close, where an unchecked result would hide the error.
    QTest::newRow("larger than any buffer") << 64 * 1024;
    QTest::newRow("small, as at every start") << 8;
}

void PlatformTest::defaultsFailedWriteKeepsTheOldFile()
{
    QFETCH(int, pathLength);
    Sandbox sandbox;
    // Mounted before the old settings file is made: a later mount over the same folder would hide
    // that file.
    testsupport::FullDisk disk(sandbox.configHome() + "/save-as-orlix-pdf");
    if (!disk.mounted())
        QSKIP("needs root to mount a small file system");
    const std::string old = R"({"DefaultSetting": 1, "UserSavePath": "/home/u/Out"})";
    const Path file = sandbox.makeFile("config/save-as-orlix-pdf/defaults.json", old);
    platform::UserDefaults& defaults = platform::UserDefaults::standard();
    defaults.reload();
    // Filled only after the old file is written and loaded, since both need a disk that still
    // works.
    disk.fill();

    {
        // Both changes go into one save, which is why exactly one log line is expected below. The
        // save runs as the batch ends, where no result can be returned, so the log is where the
        // failure shows.
        platform::UserDefaults::Batch batch(defaults);
        defaults.setInteger(3, "DefaultSetting");
        defaults.setValue(QString(pathLength, QLatin1Char('p')), "UserSavePath");
    }

    QCOMPARE(testsupport::readFile(file), old);
    QCOMPARE(sandbox.logLines.size(), 1);
    const QString line = sandbox.logLines.first();
    // The line names the file and gives the system's reason, here the text for ENOSPC.
    QVERIFY2(line.startsWith("cannot save the remembered choices: “" + platform::toDisplay(file) +
                             "” could not be written.") &&
                 line.contains(QString::fromLocal8Bit(std::strerror(ENOSPC))),
             qPrintable(line));
    // Nothing is left behind beside it.
    std::vector<std::string> names =
        platform::subpathsAtPath(sandbox.configHome() + "/save-as-orlix-pdf");
    // A temporary file left by the failed save would show up as a third name.
    std::sort(names.begin(), names.end());
    QCOMPARE(names, (std::vector<std::string>{".filler", "defaults.json"}));
}

// Setting the values the file already holds leaves it alone: not even rewritten.
void PlatformTest::defaultsUnchangedWritesNothing()
{
    Sandbox sandbox;
    const Path file = sandbox.makeFile("config/save-as-orlix-pdf/defaults.json",
                                       R"({"DefaultSetting": 3, "AddedTargetFolders": ["/a"]})");
    // The word struct is needed because the function stat hides the type of the same name; the
    // empty braces zero the fields.
    struct stat before
    {
    };
    QCOMPARE(::stat(file.c_str(), &before), 0);
    platform::UserDefaults& defaults = platform::UserDefaults::standard();
    defaults.reload();
    defaults.setInteger(3, "DefaultSetting");
    defaults.setStringArray({"/a"}, "AddedTargetFolders");
    struct stat after
    {
    };
    QCOMPARE(::stat(file.c_str(), &after), 0);
    // The inode number is the evidence. A save puts a new file in place of the old one, so an
    // unchanged number means that no save took place.
    QCOMPARE(after.st_ino, before.st_ino);
    // The counter-check: a real change, 3 to 2, does give a new inode. Without it the comparison
    // above would prove nothing if saves wrote in place.
    defaults.setInteger(2, "DefaultSetting");
    QCOMPARE(::stat(file.c_str(), &after), 0);
    QVERIFY(after.st_ino != before.st_ino);
}

namespace {
// A second category, to show that lines are sorted out by category and not by text or level.
Q_LOGGING_CATEGORY(lcOther, "other")
}

// The program's lines reach the sink whole and unquoted, and only they do.
void PlatformTest::logLinesGoToTheSinkOrTheSystemLog()
{
    Sandbox sandbox;
    // Expects the foreign line and fails the test if it never arrives, so this also proves that
    // such messages are still passed on to Qt.
    QTest::ignoreMessage(QtWarningMsg, "not ours");
    // A QString is logged in quotes unless noquote() is set, whereas the plain char literal of the
    // next line is not.
    qCWarning(platform::lcLog).noquote() << QStringLiteral("ours “%1”").arg("Résumé");
    qCWarning(lcOther) << "not ours";
    QCOMPARE(sandbox.logLines, QStringList{QStringLiteral("ours “Résumé”")});

    // Without a sink, a line goes to standard error with the program's name before it.
    platform::setLogSinkForTesting({});
    // Collects what the lambda writes to standard error, by way of a file in the sandbox.
    const std::string written = testsupport::standardErrorOf(
        [] { qCWarning(platform::lcLog).noquote() << QStringLiteral("to the system log"); },
        sandbox.root() + "/stderr");
    QCOMPARE(written, std::string("save-as-orlix-pdf: to the system log\n"));
}

void PlatformTest::warningAlertIsWideEnoughForItsTitle_data()
{
    // Both enums are carried as int; the style is cast back when the request is filled in.
    QTest::addColumn<int>("style");
    QTest::addColumn<int>("icon");
    QTest::newRow("warning") << int(platform::AlertStyle::Warning) << int(QMessageBox::Warning);
    QTest::newRow("informational")
        << int(platform::AlertStyle::Informational) << int(QMessageBox::Information);
}

void PlatformTest::warningAlertIsWideEnoughForItsTitle()
{
    QFETCH(int, style);
    QFETCH(int, icon);
    Sandbox sandbox;
    platform::script().active = false; // the real alert
    QApplication::setApplicationDisplayName(QStringLiteral("Save As Orlix PDF"));
    platform::AlertRequest request;
    request.style = platform::AlertStyle(style);
    request.messageText = QStringLiteral("Error");
    request.informativeText = QStringLiteral("Short.");
    request.acceptButton = QStringLiteral("OK");
    // Looked at while it is shown, then closed; checked once it has returned.
    int width = 0;
    int titleWidth = 0;
    QMessageBox::Icon shown = QMessageBox::NoIcon;
    // runAlert returns only once the box is closed, so the look at it is arranged beforehand: the
    // zero timer fires when the box's event loop runs. The lambda may hold references to the
    // locals because they outlive that call.
    QTimer::singleShot(0, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Without a box nothing is recorded: the width stays 0 and the checks below fail, instead
        // of a null pointer being followed.
        if (!box)
            return;
        width = box->width();
        titleWidth = box->fontMetrics().horizontalAdvance(box->windowTitle());
        shown = box->icon();
        // No reject button was requested, so the first button is the accept button; the click also
        // ends runAlert.
        box->buttons().first()->click();
    });

    QCOMPARE(platform::runAlert(request), platform::AlertAnswer::Accept);
    // The title is measured with the box's own font: one that is 120 pixels wide asks for a box of
    // at least 220.
    QCOMPARE(int(shown), icon);
    // The title bar's text, its buttons and margins all fit.
    QVERIFY2(width >= titleWidth + 100, qPrintable(QString::number(width)));
}

void PlatformTest::alertKeysFollowTheButtonRoles_data()
{
    QTest::addColumn<QString>("rejectButton"); // empty: the alert has one button
    QTest::addColumn<int>("key");              // 0: the window is closed
    QTest::addColumn<platform::AlertAnswer>("answer");
    // The declining button is found by its role, so its words may be anything.
    QTest::newRow("Return") << "Keep" << int(Qt::Key_Return) << platform::AlertAnswer::Accept;
    QTest::newRow("Escape") << "Abbrechen" << int(Qt::Key_Escape) << platform::AlertAnswer::Reject;
    // Closing the window counts as declining, just like Escape.
    QTest::newRow("window closed") << "Keep" << 0 << platform::AlertAnswer::Reject;
    // With a single button there is nothing to decline, so Escape gives that button's answer.
    QTest::newRow("Escape, one button")
        << "" << int(Qt::Key_Escape) << platform::AlertAnswer::Accept;
}

void PlatformTest::alertKeysFollowTheButtonRoles()
{
    QFETCH(QString, rejectButton);
    QFETCH(int, key);
    QFETCH(platform::AlertAnswer, answer);
    Sandbox sandbox;
    platform::script().active = false; // the real alert
    platform::AlertRequest request;
    request.messageText = QStringLiteral("Replace it?");
    request.acceptButton = QStringLiteral("Replace");
    request.rejectButton = rejectButton;
    QStringList shown;
    QTimer::singleShot(0, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        // The texts are gathered before the box is answered, since it need not exist after
        // runAlert returns.
        for (QAbstractButton* button : box->buttons())
            shown << button->text();
        if (key)
            QTest::keyClick(box, Qt::Key(key));
        else
            box->close();
    });

    QCOMPARE(platform::runAlert(request), answer);
    const QStringList buttons =
        rejectButton.isEmpty() ? QStringList{"Replace"} : QStringList{"Replace", rejectButton};
    // An exact comparison: an extra standard button or a changed order fails as well.
    QCOMPARE(shown, buttons);
}

void PlatformTest::defaultsSurviveBrokenFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("empty") << QByteArray("");
    // The text breaks off after a complete pair, yet the test expects 0 for FileExists: a file
    // that does not parse counts as a whole, and its readable part is not used.
    QTest::newRow("not JSON") << QByteArray("{\"FileExists\": 5,");
    // Valid JSON, but an array at the top has no keys to look up.
    QTest::newRow("not an object") << QByteArray("[5]");
    // Nothing is converted: the string "5" does not become 5, 1.5 is not cut to 1, and true is not
    // taken as text.
    QTest::newRow("wrong types") << QByteArray(
        "{\"FileExists\": \"5\", \"TargetFolder\": 1.5, \"\": 3, \"UserSavePath\": true}");
}

void PlatformTest::defaultsSurviveBrokenFiles()
{
    QFETCH(QByteArray, content);
    Sandbox sandbox;
    sandbox.makeFile("config/save-as-orlix-pdf/defaults.json", content.toStdString());
    platform::UserDefaults& defaults = platform::UserDefaults::standard();
    defaults.reload();
    QCOMPARE(defaults.integerForKey("FileExists"), std::int64_t(0));
    QCOMPARE(defaults.integerForKey("TargetFolder"), std::int64_t(0));
    QVERIFY(!defaults.valueForKey("").has_value());
    QVERIFY(!defaults.valueForKey("UserSavePath").has_value());
    // The next write leaves a good file.
    defaults.setInteger(4, "FileExists");
    defaults.reload();
    QCOMPARE(defaults.integerForKey("FileExists"), std::int64_t(4));
}

void PlatformTest::popUpListSemantics()
{
    namespace popup = platform::popup;
    QComboBox box;
    // A list without items has no selection, which reads as -1.
    QCOMPARE(popup::indexOfSelectedItem(&box), -1);
    popup::addItemWithTitle(&box, "a");
    popup::addItemWithTitle(&box, "b");
    // Adding a title that is already there moves it to the end: a, b and a again leave b, a.
    popup::addItemWithTitle(&box, "a");
    QCOMPARE(popup::itemTitles(&box), (QStringList{"b", "a"}));
    // Titles are compared with regard to case.
    QCOMPARE(popup::indexOfItemWithTitle(&box, "A"), -1);
    popup::selectItemWithTitle(&box, "a");
    QCOMPARE(popup::indexOfSelectedItem(&box), 1);
    QCOMPARE(popup::titleOfSelectedItem(&box), QString("a"));
    // An index outside the two items clears the selection; it is not clamped to the last one.
    popup::selectItemAtIndex(&box, 7);
    QCOMPARE(popup::indexOfSelectedItem(&box), -1);
    QCOMPARE(popup::titleOfSelectedItem(&box), QString());

    // A list that is gone reads as index 0 and takes nothing.
    QPointer<QComboBox> gone(new QComboBox);
    // QPointer turns null when its widget is deleted, so the calls below receive a null list. The
    // 0 they read differs from the -1 of a list that has no selection.
    delete gone.data();
    QCOMPARE(popup::indexOfSelectedItem(gone), 0);
    QVERIFY(popup::itemTitles(gone).isEmpty());
    popup::addItemWithTitle(gone, "x");
}

// Whoever holds a descriptor closes it, once: moved, it goes with its new holder; released, it
// stays open for whoever took it.
void PlatformTest::handlesCloseOnceWithTheirOwner()
{
    // F_GETFD only asks about the descriptor and fails once it is closed. Numbers are reused, so
    // the question has to come before anything else is opened.
    const auto isOpen = [](int fd) { return ::fcntl(fd, F_GETFD) != -1; };
    int raw = -1;
    {
        files::UniqueFd first(::open("/dev/null", O_RDONLY | O_CLOEXEC));
        QVERIFY(first);
        raw = first.get();
        // After the move the first holder must be empty. If both kept the number, the second close
        // could hit a descriptor opened by someone else in between.
        const files::UniqueFd second(std::move(first));
        QVERIFY(!first);
        QCOMPARE(second.get(), raw);
        QVERIFY(isOpen(raw));
    }
    QVERIFY(!isOpen(raw));

    files::UniqueFd kept(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    // From here to the reset below no object owns the descriptor, so an early return would leave
    // it open.
    raw = kept.release();
    QVERIFY(!kept);
    QVERIFY(isOpen(raw));
    kept.reset(raw);
    // Gives 0 when the close succeeded and empties the holder, so its destructor does not close
    // the number again.
    QCOMPARE(kept.closeChecked(), 0);
    QVERIFY(!kept);
    QVERIFY(!isOpen(raw));
}

void PlatformTest::closingAStreamReportsAWriteThatFailed_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<int>("error");
    QTest::newRow("taken") << "/dev/null" << 0;
    // On Linux /dev/full takes the open but answers every write with ENOSPC, a full disk that
    // needs neither root nor a mount.
    QTest::newRow("a full disk") << "/dev/full" << ENOSPC;
}

// A stream's last bytes reach the file only as it closes: a full disk shows there, and only
// there.
void PlatformTest::closingAStreamReportsAWriteThatFailed()
{
    QFETCH(QString, device);
    QFETCH(int, error);
    // The "e" in the mode sets close-on-exec, as O_CLOEXEC does for open. The temporary bytes of
    // the name live until the whole expression ends, so the pointer stays valid for fopen.
    files::UniqueFile stream(std::fopen(device.toUtf8().constData(), "we"));
    QVERIFY(stream);
    // Succeeds even on /dev/full, because six bytes merely go into the stream's buffer.
    QVERIFY(std::fputs("a page", stream.get()) >= 0);
    // Returns the error number of the close, or 0, and empties the handle; a second fclose from
    // its destructor would be undefined behaviour.
    QCOMPARE(files::CloseChecked(stream), error);
    QVERIFY(!stream);
}

// With Qt Widgets in use this macro creates a QApplication, which the message boxes and the
// QComboBox need.
QTEST_MAIN(PlatformTest)
#include "tst_platform.moc"
