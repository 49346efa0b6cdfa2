// Nothing is lost on the way from OK to the editor, whatever the editor does: real files, the
// real dialog and a real child editor told to succeed, fail, crash or not be a program at all.
// Each row says what lies in the output folder afterwards, byte for byte.
#include "app/EndingSignals.h"
#include "destination/SetAside.h"
#include "handoff/EditorRequest.h"
#include "support/DialogFixture.h"
#include "support/FolderContents.h"

#include <QDir>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

using platform::Path;
using testsupport::createEntries;
using testsupport::loadDialog;
using testsupport::Sandbox;
namespace popup = platform::popup;

namespace {

constexpr int kPanel = 0;
constexpr int kAddedFolder = 2;
constexpr int kStays = -1; // the dialog stays open: the program does not end

// What the test editor writes for a source holding `content`.
QByteArray pdfOf(const QByteArray& content)
{
    return "%PDF-1.4\n% from: " + content + "\n%%EOF\n";
}

// A folder's entries, sorted: "name=content" for a file, "name -> target" for a link,
// "name/" for a folder.
QByteArrayList contents(const Path& folder)
{
    return testsupport::folderEntries(folder, testsupport::withContent);
}

QByteArray choicesJson(int targetFolder, int policy)
{
    // An added folder is stored as "Prompt for file name"; the test adds and selects it.
    return QStringLiteral(
               R"({"DefaultSetting":3,"ViewResults":1,"TargetFolder":%1,"FileExists":%2})")
        .arg(targetFolder == kPanel ? 1 : 2)
        .arg(policy + 1)
        .toUtf8();
}

// One press of OK in a sandbox: the source, the output folder "out", the editor and its mode.
struct Road
{
    Sandbox sandbox;
    Path out = sandbox.root() + "/out";
    Path source;

    void storeChoices(int choice, int policy)
    {
        sandbox.makeFile("config/save-as-orlix-pdf/defaults.json",
                         choicesJson(choice, policy).toStdString());
        platform::UserDefaults::standard().reload();
    }

    // Loads the dialog, points it at `out` and the editor, and presses OK. `confirm` is the name
    // the save panel confirms. Answers the program's exit status, or kStays.
    int pressOk(int choice, const QByteArray& confirm, const QString& editorMode,
                const Path& editor = SAOP_TEST_EDITOR)
    {
        ::setenv("SAOP_EDITOR_MODE", editorMode.toUtf8().constData(), 1);
        handoff::setEditorPathForTesting(SAOP_TEST_EDITOR);
        auto d = loadDialog(source);
        if (choice == kAddedFolder)
            d->AddItemForTargetFolderPopUpButton(out);
        if (choice == kPanel)
            platform::script().savePanelAnswers = {
                {QDialog::Accepted, {out + "/" + confirm.toStdString()}}};
        platform::script().alertAnswers.assign(4, platform::AlertAnswer::Accept);
        handoff::setEditorPathForTesting(editor);
        tweak(*d.dialog);
        d->okButton()->click();
        ::unsetenv("SAOP_EDITOR_MODE");
        if (sandbox.terminations == 0)
            return kStays;
        return platform::terminationStatus();
    }
    std::function<void(SaveOrlixEx&)> tweak = [](SaveOrlixEx&) {};

    int alerts() const { return static_cast<int>(platform::script().alerts.size()); }
};

} // namespace

class OkRoadTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void whatIsLeftOnDisk_data();
    void whatIsLeftOnDisk();
    void sourceStaysUnderEveryPolicy_data();
    void sourceStaysUnderEveryPolicy();
    void refusedBeforeAnythingIsTouched_data();
    void refusedBeforeAnythingIsTouched();
    void documentThatCannotBeConverted_data();
    void documentThatCannotBeConverted();
    void editorFailureAlertNamesTheDestination();
    void anotherFolderAfterAFailedSave_data();
    void anotherFolderAfterAFailedSave();
    void fullDiskPutsTheOldFileBack();
    void endingSignalSettlesBeforeTheProgramEnds();
    void overwriteWithOwnConverter_data();
    void overwriteWithOwnConverter();
};

void OkRoadTest::whatIsLeftOnDisk_data()
{
    QTest::addColumn<int>("choice");
    QTest::addColumn<int>("policy");
    QTest::addColumn<QByteArray>(
        "sourceName"); // below the sandbox; "out/…" is in the output folder
    QTest::addColumn<QByteArrayList>("before"); // in out/
    QTest::addColumn<QByteArray>("confirm");    // the name confirmed in the save panel
    QTest::addColumn<QString>("editor");        // a mode of the test editor, or "not-a-program"
    QTest::addColumn<QByteArrayList>("after");  // in out/; "PDF" stands for the editor's output
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("alerts");

    const QByteArray report = "in/Report.ps";
    const QByteArrayList old{"Report.pdf=old"};
    const QByteArrayList made{"Report.pdf=PDF"};

    // The old file is the only copy until the editor has made the new one.
    QTest::newRow("overwrite, editor succeeds")
        << kAddedFolder << 0 << report << old << QByteArray() << "succeed" << made << 0 << 0;
    QTest::newRow("overwrite, editor fails")
        << kAddedFolder << 0 << report << old << QByteArray() << "fail" << old << 3 << 0;
    QTest::newRow("overwrite, editor writes and then fails")
        << kAddedFolder << 0 << report << old << QByteArray() << "write-then-fail" << made << 4
        << 0;
    QTest::newRow("overwrite, editor crashes") << kAddedFolder << 0 << report << old << QByteArray()
                                               << "crash" << old << 128 + SIGKILL << 1;
    QTest::newRow("overwrite, editor cannot start")
        << kAddedFolder << 0 << report << old << QByteArray() << "cannot-start" << old << 1 << 1;
    QTest::newRow("overwrite, editor not executable")
        << kAddedFolder << 0 << report << old << QByteArray() << "not-executable" << old << 1 << 1;
    QTest::newRow("save panel overwrite, editor succeeds")
        << kPanel << 0 << report << QByteArrayList{"Chosen.pdf=old"} << QByteArray("Chosen.pdf")
        << "succeed" << QByteArrayList{"Chosen.pdf=PDF"} << 0 << 0;
    QTest::newRow("save panel overwrite, editor fails")
        << kPanel << 0 << report << QByteArrayList{"Chosen.pdf=old"} << QByteArray("Chosen.pdf")
        << "fail" << QByteArrayList{"Chosen.pdf=old"} << 3 << 0;
    QTest::newRow("save panel overwrite, editor crashes")
        << kPanel << 0 << report << QByteArrayList{"Chosen.pdf=old"} << QByteArray("Chosen.pdf")
        << "crash" << QByteArrayList{"Chosen.pdf=old"} << 128 + SIGKILL << 1;
    QTest::newRow("numeric suffix, editor fails")
        << kAddedFolder << 1 << report << old << QByteArray() << "fail" << old << 3 << 0;
    QTest::newRow("numeric suffix, editor succeeds")
        << kAddedFolder << 1 << report << old << QByteArray() << "succeed"
        << QByteArrayList{"Report(1).pdf=PDF", "Report.pdf=old"} << 0 << 0;

    // The output would be the source itself: the PDF goes beside it, and the source stays.
    QTest::newRow("the source is the output")
        << kAddedFolder << 0 << QByteArray("out/Report.pdf") << old << QByteArray() << "succeed"
        << QByteArrayList{"Report(1).pdf=PDF", "Report.pdf=old"} << 0 << 0;
    QTest::newRow("the source is the output, editor fails")
        << kAddedFolder << 0 << QByteArray("out/Report.pdf") << old << QByteArray() << "fail" << old
        << 3 << 0;
    QTest::newRow("the source confirmed in the save panel: keep both")
        << kPanel << 0 << QByteArray("out/Report.pdf") << old << QByteArray("Report.pdf")
        << "succeed" << QByteArrayList{"Report(1).pdf=PDF", "Report.pdf=old"} << 0 << 1;
    QTest::newRow("the output is a link to the source")
        << kAddedFolder << 0 << QByteArray("out/kept/Report.pdf")
        << QByteArrayList{"Report.pdf -> kept/Report.pdf", "kept/Report.pdf=old"} << QByteArray()
        << "fail" << QByteArrayList{"Report.pdf -> kept/Report.pdf", "kept/", "kept/Report.pdf=old"}
        << 3 << 0;

    // Only the last extension goes.
    QTest::newRow("dotted names stay apart")
        << kAddedFolder << 0 << QByteArray("in/Report v1.2.ps")
        << QByteArrayList{"Report v1.3.pdf=other", "Report v1.pdf=older"} << QByteArray()
        << "succeed"
        << QByteArrayList{"Report v1.2.pdf=PDF", "Report v1.3.pdf=other", "Report v1.pdf=older"}
        << 0 << 0;
    QTest::newRow("a name that is only an extension")
        << kAddedFolder << 0 << QByteArray("in/.ps") << QByteArrayList{} << QByteArray()
        << "succeed" << QByteArrayList{".ps.pdf=PDF"} << 0 << 0;

    // A dangling link holds its name: nothing is written through it.
    QTest::newRow("dangling link, numeric suffix")
        << kAddedFolder << 1 << report << QByteArrayList{"Report.pdf -> elsewhere.pdf"}
        << QByteArray() << "succeed"
        << QByteArrayList{"Report(1).pdf=PDF", "Report.pdf -> elsewhere.pdf"} << 0 << 0;
    QTest::newRow("dangling link, overwrite")
        << kAddedFolder << 0 << report << QByteArrayList{"Report.pdf -> elsewhere.pdf"}
        << QByteArray() << "succeed" << made << 0 << 0;
    QTest::newRow("dangling link, overwrite, editor fails")
        << kAddedFolder << 0 << report << QByteArrayList{"Report.pdf -> elsewhere.pdf"}
        << QByteArray() << "fail" << QByteArrayList{"Report.pdf -> elsewhere.pdf"} << 3 << 0;
}

void OkRoadTest::whatIsLeftOnDisk()
{
    QFETCH(int, choice);
    QFETCH(int, policy);
    QFETCH(QByteArray, sourceName);
    QFETCH(QByteArrayList, before);
    QFETCH(QByteArray, confirm);
    QFETCH(QString, editor);
    QFETCH(QByteArrayList, after);
    QFETCH(int, status);
    QFETCH(int, alerts);

    Road road;
    road.storeChoices(choice, policy);
    createEntries(road.out, before);
    road.source = road.sandbox.root() + "/" + sourceName.toStdString();
    if (!files::ItemExists(road.source))
        road.sandbox.makeFile(sourceName.toStdString(), "%!PS report");
    const QByteArray sourceContent = QByteArray::fromStdString(testsupport::readFile(road.source));

    Path program = SAOP_TEST_EDITOR;
    if (editor == "not-executable" || editor == "cannot-start") {
        program = road.sandbox.makeFile("editor", "neither ELF nor script");
        ::chmod(program.c_str(), editor == "cannot-start" ? 0755 : 0644);
    }

    QCOMPARE(road.pressOk(choice, confirm, editor, program), status);

    QByteArrayList expected;
    for (const QByteArray& entry : after)
        expected.append(entry.endsWith("=PDF") ? entry.chopped(3) + pdfOf(sourceContent) : entry);
    QCOMPARE(contents(road.out), expected);
    QCOMPARE(road.alerts(), alerts);
    // Everything was settled: the journal holds nothing.
    QVERIFY(!files::ItemExists(destination::JournalPath()));
}

void OkRoadTest::sourceStaysUnderEveryPolicy_data()
{
    QTest::addColumn<int>("choice");
    QTest::addColumn<int>("policy");
    QTest::addColumn<QString>("editor");
    QTest::addColumn<QByteArrayList>("after"); // in out/, beside the source Report.pdf=old
    QTest::addColumn<int>("alerts");

    const char* const names[] = {"overwrite", "numeric suffix", "prompt user", "insert before",
                                 "insert after"};
    const QByteArrayList beside{"Report(1).pdf=PDF", "Report.pdf=old"};
    for (int policy = 0; policy <= 4; ++policy) {
        if (policy >= 3) {
            // Pages added to the source itself were asked for; the dialog hands the source over
            // untouched, and the editor that fails leaves it as it was.
            QTest::addRow("%s into the source", names[policy])
                << kAddedFolder << policy << "fail" << QByteArrayList{"Report.pdf=old"} << 0;
            continue;
        }
        QTest::addRow("added folder, %s", names[policy])
            << kAddedFolder << policy << "succeed" << beside << (policy == 2 ? 1 : 0);
        QTest::addRow("save panel, %s", names[policy])
            << kPanel << policy << "succeed" << beside << (policy == 1 ? 0 : 1);
    }
}

void OkRoadTest::sourceStaysUnderEveryPolicy()
{
    QFETCH(int, choice);
    QFETCH(int, policy);
    QFETCH(QString, editor);
    QFETCH(QByteArrayList, after);
    QFETCH(int, alerts);

    Road road;
    road.storeChoices(choice, policy);
    createEntries(road.out, {"Report.pdf=old"});
    road.source = road.out + "/Report.pdf";
    if (policy >= 3) {
        road.tweak = [&road](SaveOrlixEx& d) { d.AddItemForTargetFilePopUpButton(road.source); };
    }
    const Path record = road.sandbox.root() + "/request";
    ::setenv("SAOP_RECORD_FILE", record.c_str(), 1);

    QCOMPARE(road.pressOk(choice, "Report.pdf", editor), editor == "succeed" ? 0 : 3);

    ::unsetenv("SAOP_RECORD_FILE");
    QByteArrayList expected;
    for (const QByteArray& entry : after)
        expected.append(entry.endsWith("=PDF") ? entry.chopped(3) + pdfOf("old") : entry);
    QCOMPARE(contents(road.out), expected);
    QCOMPARE(road.alerts(), alerts);
    const std::vector<std::string> request = testsupport::readRecordedArguments(record);
    QCOMPARE(request.size(), size_t(1));
    const std::string destination = policy >= 3 ? road.source : road.out + "/Report(1).pdf";
    QVERIFY2(request.front().find(";destination=" + destination + ";exists=" +
                                  std::to_string(policy + 1) + ";") != std::string::npos,
             request.front().c_str());
    QVERIFY(!files::ItemExists(destination::JournalPath()));
}

void OkRoadTest::refusedBeforeAnythingIsTouched_data()
{
    QTest::addColumn<int>("choice");
    QTest::addColumn<int>("policy");
    QTest::addColumn<QByteArray>("sourceName");
    QTest::addColumn<QByteArray>("confirm");
    QTest::addColumn<QByteArrayList>("before");
    QTest::addColumn<bool>("noPreset");
    QTest::addColumn<QString>("alertNames"); // what the alert's message names; "" for no alert

    const QByteArrayList old{"Report.pdf=old"};
    const QByteArray longName(251, 'L');
    QTest::newRow("no preset selected")
        << kAddedFolder << 0 << QByteArray("in/Report.ps") << QByteArray() << old << true << "";
    QTest::newRow("a key text in the source")
        << kAddedFolder << 0 << QByteArray("in/Q3;exists=1;.ps") << QByteArray()
        << QByteArrayList{"Q3;exists=1;.pdf=old"} << false << "Q3;exists=1;.ps";
    QTest::newRow("a key text in the confirmed name")
        << kPanel << 0 << QByteArray("in/Report.ps") << QByteArray("A;view-result=1.pdf")
        << QByteArrayList{"A;view-result=1.pdf=old"} << false << "A;view-result=1.pdf";
    QTest::newRow("a name too long for the folder")
        << kPanel << 0 << QByteArray("in/Report.ps") << QByteArray(300, 'x') + ".pdf" << old
        << false << "xxx";
    QTest::newRow("too long once numbered")
        << kAddedFolder << 1 << QByteArray("in/" + longName + ".ps") << QByteArray()
        << QByteArrayList{longName + ".pdf=old"} << false << "LLL";
}

void OkRoadTest::refusedBeforeAnythingIsTouched()
{
    QFETCH(int, choice);
    QFETCH(int, policy);
    QFETCH(QByteArray, sourceName);
    QFETCH(QByteArray, confirm);
    QFETCH(QByteArrayList, before);
    QFETCH(bool, noPreset);
    QFETCH(QString, alertNames);

    Road road;
    road.storeChoices(choice, policy);
    createEntries(road.out, before);
    road.source = road.sandbox.makeFile(sourceName.toStdString(), "%!PS");
    if (noPreset)
        road.tweak = [](SaveOrlixEx& d) { popup::selectItemAtIndex(d.presetList(), -1); };
    const QByteArrayList unchanged = contents(road.out);
    const Path record = road.sandbox.root() + "/request";
    ::setenv("SAOP_RECORD_FILE", record.c_str(), 1);

    QCOMPARE(road.pressOk(choice, confirm, "succeed"), kStays);

    ::unsetenv("SAOP_RECORD_FILE");
    QCOMPARE(contents(road.out), unchanged);
    QVERIFY(!files::ItemExists(record));
    QCOMPARE(road.alerts(), alertNames.isEmpty() ? 0 : 1);
    if (!alertNames.isEmpty()) {
        const platform::AlertRequest& alert = platform::script().alerts.front();
        QVERIFY2(alert.messageText.contains(alertNames), qPrintable(alert.messageText));
        QCOMPARE(alert.style, platform::AlertStyle::Warning);
    }
    QVERIFY(!files::ItemExists(destination::JournalPath()));
}

void OkRoadTest::documentThatCannotBeConverted_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("gone") << "gone"
                          << "The document Report.ps cannot be found.";
    QTest::newRow("a folder") << "folder"
                              << "The document Report.ps cannot be read.";
    if (::geteuid() != 0) // root reads every file
        QTest::newRow("unreadable") << "unreadable"
                                    << "The document Report.ps cannot be read.";
}

void OkRoadTest::documentThatCannotBeConverted()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    Road road;
    road.storeChoices(kAddedFolder, 0);
    createEntries(road.out, {"Report.pdf=old"});
    road.source = road.sandbox.root() + "/in/Report.ps";
    if (kind == "folder") {
        road.sandbox.makeDir("in/Report.ps");
    } else if (kind == "unreadable") {
        road.sandbox.makeFile("in/Report.ps", "%!PS");
        ::chmod(road.source.c_str(), 0);
    }

    QCOMPARE(road.pressOk(kAddedFolder, {}, "succeed"), 1);

    QCOMPARE(contents(road.out), QByteArrayList{"Report.pdf=old"});
    QCOMPARE(road.alerts(), 1);
    QCOMPARE(platform::script().alerts.front().messageText, message);
    QVERIFY(platform::script().alerts.front().informativeText.contains(
        platform::toDisplay(road.sandbox.root() + "/in")));
}

void OkRoadTest::anotherFolderAfterAFailedSave_data()
{
    QTest::addColumn<int>("choice");
    QTest::addColumn<int>("policy");
    QTest::addColumn<QByteArrayList>("before"); // in unwritable/, and as it stays there
    QTest::addColumn<QByteArrayList>("after");  // in out/; "PDF" stands for the editor's output

    const QByteArrayList old{"Report.pdf=old"};
    QTest::newRow("overwrite: the old file is put back meanwhile")
        << kAddedFolder << 0 << old << QByteArrayList{"Report.pdf=PDF"};
    QTest::newRow("numeric suffix") << kAddedFolder << 1 << old << QByteArrayList{"Report.pdf=PDF"};
    QTest::newRow("a name from the save panel")
        << kPanel << 2 << QByteArrayList{} << QByteArrayList{"Report.pdf=PDF"};
}

// The editor cannot save where OK said and the user asks for another folder: the dialog comes
// back with the same document and choices, the document is kept, and the next OK succeeds.
void OkRoadTest::anotherFolderAfterAFailedSave()
{
    QFETCH(int, choice);
    QFETCH(int, policy);
    QFETCH(QByteArrayList, before);
    QFETCH(QByteArrayList, after);
    Road road;
    road.storeChoices(choice, policy);
    const Path unwritable = road.sandbox.root() + "/unwritable";
    createEntries(unwritable, before);
    QVERIFY(platform::createDirectoryWithIntermediates(road.out));
    road.source = road.sandbox.makeFile("in/Report.ps", "%!PS report");
    ::setenv("SAOP_EDITOR_MODE", "another-folder", 1);
    handoff::setEditorPathForTesting(SAOP_TEST_EDITOR);
    auto d = loadDialog(road.source);
    d->show();
    if (choice == kAddedFolder)
        d->AddItemForTargetFolderPopUpButton(unwritable);
    else
        platform::script().savePanelAnswers = {{QDialog::Accepted, {unwritable + "/Report.pdf"}}};
    const int viewState = popup::state(d->viewCheckBox());

    d->okButton()->click();

    // Back, with nothing ended, nothing lost, and the reason under the document line.
    QCOMPARE(road.sandbox.terminations, 0);
    QVERIFY(d->isVisible());
    QCOMPARE(contents(unwritable), before);
    QCOMPARE(testsupport::readFile(road.source), std::string("%!PS report"));
    QVERIFY(d->documentNote()->isVisible());
    QCOMPARE(d->documentNote()->text(),
             "The PDF could not be saved in the folder “" + platform::toDisplay(unwritable) +
                 "”. Choose another folder, or change the choices, and press OK.");
    QCOMPARE(d->focusWidget(), d->targetFolderList());
    QCOMPARE(popup::indexOfSelectedItem(d->fileExistsList()), policy);
    QCOMPARE(popup::state(d->viewCheckBox()), viewState);
    QVERIFY(d->okButton()->isEnabled());

    if (choice == kAddedFolder)
        d->AddItemForTargetFolderPopUpButton(road.out);
    else
        platform::script().savePanelAnswers = {{QDialog::Accepted, {road.out + "/Report.pdf"}}};
    d->okButton()->click();
    ::unsetenv("SAOP_EDITOR_MODE");

    QCOMPARE(road.sandbox.terminations, 1);
    QCOMPARE(platform::terminationStatus(), 0);
    QByteArrayList expected;
    for (const QByteArray& entry : after)
        expected.append(QByteArray(entry).replace(QByteArray("=PDF"),
                                                  QByteArray("=").append(pdfOf("%!PS report"))));
    QCOMPARE(contents(road.out), expected);
    QCOMPARE(contents(unwritable), before);
}

void OkRoadTest::editorFailureAlertNamesTheDestination()
{
    Road road;
    road.storeChoices(kAddedFolder, 2);
    road.source = road.sandbox.makeFile("in/Report.ps", "%!PS");
    QVERIFY(platform::createDirectoryWithIntermediates(road.out));

    QCOMPARE(road.pressOk(kAddedFolder, {}, "crash"), 128 + SIGKILL);

    const platform::AlertRequest& alert = platform::script().alerts.front();
    QCOMPARE(alert.style, platform::AlertStyle::Warning);
    QCOMPARE(alert.messageText,
             "The conversion to " + platform::toDisplay(road.out) + "/Report.pdf did not finish.");
    QCOMPARE(alert.informativeText, QString("Orlix PDF Editor ended unexpectedly."));
    QCOMPARE(alert.acceptButton, QString("OK"));
    QCOMPARE(alert.rejectButton, QString());
}

void OkRoadTest::fullDiskPutsTheOldFileBack()
{
    Road road;
    testsupport::FullDisk disk(road.out);
    if (!disk.mounted())
        QSKIP("needs root to mount a small file system");
    road.storeChoices(kAddedFolder, 0);
    road.source = road.sandbox.makeFile("in/Report.ps", std::string(64 * 1024, 'p'));
    createEntries(road.out, {"Report.pdf=old"});
    disk.fill();

    // The editor cannot write its output and says so with its status.
    QCOMPARE(road.pressOk(kAddedFolder, {}, "succeed"), 1);

    QByteArrayList left = contents(road.out);
    left.removeIf([](const QByteArray& e) { return e.startsWith(".filler="); });
    QCOMPARE(left, QByteArrayList{"Report.pdf=old"});
    QCOMPARE(road.alerts(), 0);
}

void OkRoadTest::endingSignalSettlesBeforeTheProgramEnds()
{
    Road road;
    road.storeChoices(kAddedFolder, 0);
    road.source = road.sandbox.makeFile("in/Report.ps", "%!PS");
    createEntries(road.out, {"Report.pdf=old"});
    QVERIFY(app::WatchEndingSignals(handoff::EndOnSignal));

    // The editor ends us with SIGTERM while it runs, then waits until the old file is back.
    QCOMPARE(road.pressOk(kAddedFolder, {}, "term-parent"), 128 + SIGTERM);

    QCOMPARE(road.sandbox.terminations, 1);
    QCOMPARE(contents(road.out), QByteArrayList{"Report.pdf=old"});
    QVERIFY(!files::ItemExists(destination::JournalPath()));
}

namespace {
// The running child of this process that is the converter, or 0.
pid_t converterChild()
{
    for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        const std::string entry = name.toStdString();
        if (entry.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::string stat = testsupport::readFile("/proc/" + entry + "/stat");
        const size_t close = stat.rfind(')');
        const size_t open = stat.find('(');
        if (close == std::string::npos || open == std::string::npos ||
            stat.compare(open + 1, 13, "save-as-orlix") != 0)
            continue;
        // After the name: the state, then the parent.
        long parent = 0;
        char state = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %ld", &state, &parent) == 2 &&
            parent == ::getpid())
            return static_cast<pid_t>(std::stol(entry));
    }
    return 0;
}
} // namespace

// With the program's own converter, which replaces the old file itself in one rename once the
// new one is whole on disk, "Overwrite" moves nothing aside: the converter is stopped while it
// works and the folder holds the old file under its own name (beside the converter's hidden
// temporary file) and nothing else. When the converter fails or is killed, the old file is
// there as it was, with nothing to settle.
void OkRoadTest::overwriteWithOwnConverter_data()
{
    QTest::addColumn<int>("choice");
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<bool>("kill"); // the stopped converter is killed rather than continued
    QTest::addColumn<bool>("replaced");

    const QByteArray page = "%!PS\n/Helvetica findfont 24 scalefont setfont 72 720 moveto "
                            "(Report) show showpage\n";
    QTest::newRow("added folder, converter succeeds") << kAddedFolder << page << false << true;
    QTest::newRow("save panel, converter succeeds") << kPanel << page << false << true;
    QTest::newRow("converter fails")
        << kAddedFolder << QByteArray("%!PS\nnot-an-operator\n") << false << false;
    QTest::newRow("converter killed")
        << kAddedFolder << QByteArray("%!PS\n{ 1 pop } loop\n") << true << false;
}

void OkRoadTest::overwriteWithOwnConverter()
{
    QFETCH(int, choice);
    QFETCH(QByteArray, document);
    QFETCH(bool, kill);
    QFETCH(bool, replaced);

    Road road;
    road.sandbox.makeFile("config/save-as-orlix-pdf/defaults.json",
                          QStringLiteral(R"({"DefaultSetting":3,"ViewResults":0,"TargetFolder":%1,)"
                                         R"("FileExists":1})")
                              .arg(choice == kPanel ? 1 : 2)
                              .toStdString());
    platform::UserDefaults::standard().reload();
    road.source = road.sandbox.makeFile("in/Report.ps", document.toStdString());
    createEntries(road.out, {"Report.pdf=old"});
    handoff::setEditorPathForTesting(SAOP_CONVERTER);
    QVERIFY(handoff::EditorIsOwnConverter());

    // Caught while it works: stopped, the folder listed, then continued or killed.
    QByteArrayList seen;
    QTimer catcher;
    QObject::connect(&catcher, &QTimer::timeout, [&] {
        const pid_t converter = handoff::EditorIsRunning() ? converterChild() : 0;
        if (converter == 0)
            return;
        catcher.stop();
        ::kill(converter, SIGSTOP);
        seen = contents(road.out);
        ::kill(converter, kill ? SIGKILL : SIGCONT);
    });
    catcher.start(1);
    // Without a display the converter tells its failure on standard error, not in a window
    // nobody would answer.
    const QByteArray platformName = qgetenv("QT_QPA_PLATFORM");
    ::unsetenv("QT_QPA_PLATFORM");
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    const int status = road.pressOk(choice, "Report.pdf", {}, SAOP_CONVERTER);
    ::setenv("QT_QPA_PLATFORM", platformName.constData(), 1);

    QVERIFY2(!seen.isEmpty(), "the converter was not caught while it worked");
    QVERIFY2(seen.contains("Report.pdf=old"), seen.join(", ").constData());
    for (const QByteArray& entry : seen) {
        QVERIFY2(entry == "Report.pdf=old" || entry.startsWith(".save-as-orlix-pdf-"),
                 entry.constData());
    }
    QVERIFY(!files::ItemExists(destination::JournalPath()));
    const std::string after = testsupport::readFile(road.out + "/Report.pdf");
    if (replaced) {
        QCOMPARE(status, 0);
        QVERIFY2(after.rfind("%PDF-", 0) == 0, after.substr(0, 40).c_str());
        QCOMPARE(contents(road.out).size(), qsizetype(1));
        return;
    }
    QCOMPARE(status == 0, false);
    QCOMPARE(after, std::string("old"));
    // A killed converter's hidden temporary file is the next run's to remove.
    for (const QByteArray& entry : contents(road.out)) {
        QVERIFY2(entry == "Report.pdf=old" || (kill && entry.startsWith(".save-as-orlix-pdf-")),
                 entry.constData());
    }
}

QTEST_MAIN(OkRoadTest)
#include "tst_ok_road.moc"
