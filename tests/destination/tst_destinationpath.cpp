// The output base name and the destination for each target-folder choice, with the existing-file
// policy applied, a scripted save panel and real items in temporary folders.
#include "support/FolderContents.h"

#include "destination/Destination.h"
#include "destination/SetAside.h"
#include "presets/CCommonMethod.h"

using namespace testsupport;

// Checks how an output path is worked out: the base name taken from the source, the path
// GetDestFilePath returns for the save panel, Documents or an added folder, and the forecast
// PlanDestination gives without acting. Qt Test runs a slot once for each row made by the slot of
// the same name ending in _data, or once when there is none. Most tests fill real folders in a
// Sandbox and push scripted answers before the call, which is where panels and alerts get their
// replies. SettlePendingSetAsides puts a set-aside item back, so a check that a name is free has
// to run before it.
class TestDestinationPath : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void outputBaseName_data();
    void outputBaseName();
    void documentsAndAddedFolders_data();
    void documentsAndAddedFolders();
    void savePanel_data();
    void savePanel();
    void savePanelStartsInDocumentsWhenFolderIsGone();
    void sourceIsNeverTheOutput_data();
    void sourceIsNeverTheOutput();
    void documentsFolderIsMade_data();
    void documentsFolderIsMade();
    void documentsFolderThatCannotBeMade();
    void plannedOutput_data();
    void plannedOutput();
};

// Names are kept as QByteArray because a file name need not be valid UTF-8, and a trip through
// QString would lose such bytes.
void TestDestinationPath::outputBaseName_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("base");

    QTest::newRow("Report.pdf") << QByteArray("/x/Report.pdf") << QByteArray("Report");
    // Only the last extension goes, so "Report v1.2" and "Report v1.3" stay apart.
    QTest::newRow("a.b.c.pdf") << QByteArray("/x/a.b.c.pdf") << QByteArray("a.b.c");
    QTest::newRow("Report v1.2.ps") << QByteArray("/x/Report v1.2.ps") << QByteArray("Report v1.2");
    // A dot at the start of the name begins no extension, so ".ps" comes back whole and the base
    // is not empty.
    QTest::newRow("only an extension") << QByteArray("/x/.ps") << QByteArray(".ps");
    QTest::newRow("README") << QByteArray("/x/README") << QByteArray("README");
    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("spaces, ';', '%1', '%@'")
        << QByteArray("/x/My report; %1 %@.v2.pdf") << QByteArray("My report; %1 %@.v2");
    // The escape \xe9 ends at the p, which is no hex digit. With a letter from a to f next, the
    // compiler would read it as part of the escape.
    QTest::newRow("not UTF-8") << QByteArray("/x/R\xe9port.ps") << QByteArray("R\xe9port");
}

void TestDestinationPath::outputBaseName()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, base);
    // toStdString copies the bytes of a QByteArray unchanged, so the function sees the path
    // exactly as the row spells it.
    QCOMPARE(bytes(destination::OutputBaseName(path.toStdString())), base);
}

// Choice 1 is the Documents folder, and 2 or above is an added folder. Policy 0 overwrites, 1 adds
// a numeric suffix and 2 prompts. The sources under /in are not created, so these rows rest on the
// text of the path alone.
void TestDestinationPath::documentsAndAddedFolders_data()
{
    QTest::addColumn<int>("choice");
    QTest::addColumn<int>("policy");
    QTest::addColumn<QByteArray>("source");
    // For an added folder, what lies at its path: "folder", "file" or "nothing".
    QTest::addColumn<QString>("addedFolder");
    QTest::addColumn<QByteArrayList>("before"); // in the target folder
    QTest::addColumn<bool>("found");
    QTest::addColumn<QByteArray>("expected"); // the name in the target folder
    // What the target folder holds once settled. The test returns before reading this column when
    // found is false.
    QTest::addColumn<QByteArrayList>("after");

    const QByteArrayList report{"Report.pdf"};
    const QByteArrayList none;
    const QString folder = QStringLiteral("folder");

    // Overwrite sets the old file aside; with no new file made, settling puts it back.
    QTest::newRow("documents, overwrite: Report.pdf set aside")
        << 1 << 0 << QByteArray("/in/Report.ps") << folder << report << true
        << QByteArray("Report.pdf") << report;
    // The last extension goes and .pdf is added: a.b.c becomes a.b, then a.b.pdf.
    QTest::newRow("documents: a.b.c gives a.b.pdf")
        << 1 << 0 << QByteArray("/in/a.b.c") << folder << none << true << QByteArray("a.b.pdf")
        << none;
    QTest::newRow("documents, suffix: Report(1).pdf")
        << 1 << 1 << QByteArray("/in/Report.ps") << folder << report << true
        << QByteArray("Report(1).pdf") << report;
    // Prompt neither numbers the name nor moves the file at this stage; the taken name comes back
    // as it is.
    QTest::newRow("documents, prompt: unchanged, file kept")
        << 1 << 2 << QByteArray("/in/Report.ps") << folder << report << true
        << QByteArray("Report.pdf") << report;
    QTest::newRow("documents, suffix: name not UTF-8")
        << 1 << 1 << QByteArray("/in/R\xe9port.ps") << folder << QByteArrayList{"R\xe9port.pdf"}
        << true << QByteArray("R\xe9port(1).pdf") << QByteArrayList{"R\xe9port.pdf"};

    QTest::newRow("added folder: README") << 2 << 0 << QByteArray("/in/README") << folder << none
                                          << true << QByteArray("README.pdf") << none;
    QTest::newRow("added folder 5, suffix: Report(1).pdf")
        << 5 << 1 << QByteArray("/in/Report.ps") << folder << report << true
        << QByteArray("Report(1).pdf") << report;
    QTest::newRow("added folder, prompt: unchanged, file kept")
        << 3 << 2 << QByteArray("/in/Report.ps") << folder << report << true
        << QByteArray("Report.pdf") << report;
    // QString::arg would replace %1, and a Cocoa-style format would replace %@. The name has to
    // come through with both still in it.
    const QByteArrayList odd{"x;y %1 %@.pdf"};
    QTest::newRow("added folder, suffix: odd characters")
        << 2 << 1 << QByteArray("/in/x;y %1 %@.gz") << folder << odd << true
        << QByteArray("x;y %1 %@(1).pdf") << odd;
    QTest::newRow("added folder, suffix: name not UTF-8")
        << 2 << 1 << QByteArray("/in/R\xe9port.ps") << folder << QByteArrayList{"R\xe9port.pdf"}
        << true << QByteArray("R\xe9port(1).pdf") << QByteArrayList{"R\xe9port.pdf"};
    // A missing added folder makes the call fail rather than fall back to Documents, whose
    // contents the test compares.
    QTest::newRow("added folder deleted since")
        << 2 << 0 << QByteArray("/in/Report.ps") << QStringLiteral("nothing") << none << false
        << QByteArray() << none;
    QTest::newRow("added folder now a file")
        << 2 << 0 << QByteArray("/in/Report.ps") << QStringLiteral("file") << none << false
        << QByteArray() << none;
}

// Looks first at the path returned and at whether the name is free, then at the folder once
// settled. In a failing row it checks that neither the output path nor Documents has changed.
void TestDestinationPath::documentsAndAddedFolders()
{
    QFETCH(int, choice);
    QFETCH(int, policy);
    QFETCH(QByteArray, source);
    QFETCH(QString, addedFolder);
    QFETCH(QByteArrayList, before);
    QFETCH(bool, found);
    QFETCH(QByteArray, expected);
    QFETCH(QByteArrayList, after);

    Sandbox sandbox;
    const Path scratch = sandbox.makeDir("out");
    const Path added = scratch + "/Added";
    const Path target = choice == 1 ? sandbox.documents() : added;
    if (addedFolder == QStringLiteral("folder"))
        createEntries(added, {});
    else if (addedFolder == QStringLiteral("file"))
        writeFile(added, "Added");
    // An empty list is skipped because createEntries also makes the folder. In the rows where the
    // added path is missing or is a file, that would spoil the very condition under test.
    if (!before.isEmpty())
        createEntries(target, before);
    // Whatever lies in the Documents folder under an added-folder choice must stay.
    if (choice != 1)
        createEntries(sandbox.documents(), {"Report.pdf"});
    // Taken after the Report.pdf above is put there, so the later comparison covers that file as
    // well.
    const QByteArrayList documentsBefore = folderEntries(sandbox.documents());

    destination::DestinationInputs inputs;
    inputs.targetFolderChoice = choice;
    // The added folder is handed over as display text, not as a Path, so the title has to lead
    // back to the real folder.
    inputs.selectedFolderTitle = platform::toDisplay(added);
    inputs.policy = *testsupport::policyAt(policy);
    inputs.sourcePath = source.toStdString();
    inputs.saveFolder = sandbox.makeDir("start");
    CustomSavePanelDelegate delegate;
    // A marker value: if it is still there after a failed call, the call did not write to the
    // output path.
    Path out = "untouched";
    Path savedFolder;

    QCOMPARE(destination::GetDestFilePath(&out, inputs, delegate, &savedFolder), found);

    // No panel may open for these choices and no folder may be reported back, even though
    // saveFolder is filled in.
    QVERIFY(platform::script().savePanels.empty());
    QVERIFY(savedFolder.empty());
    QVERIFY(sandbox.logLines.isEmpty());
    if (!found) {
        QCOMPARE(bytes(out), QByteArray("untouched"));
        QCOMPARE(folderEntries(sandbox.documents()), documentsBefore);
        QCOMPARE(bytes(files::FileName(added)), QByteArray("Added"));
        return;
    }
    QCOMPARE(bytes(out), bytes(target + "/" + expected.toStdString()));
    // Has to come before settling, which would put the old Report.pdf back under this name and
    // make the check fail.
    if (policy == 0)
        QVERIFY(!files::ItemExists(out));
    // No PDF is written in this test, so settling finds the name still free and returns the old
    // file to it. That is why the overwrite row expects Report.pdf in the folder afterwards.
    destination::SettlePendingSetAsides();
    QCOMPARE(folderEntries(target), sorted(after));
    if (choice != 1)
        QCOMPARE(folderEntries(sandbox.documents()), documentsBefore);
}

// In these lists a trailing slash marks a folder, and "Report.pdf/mine.txt" is a file inside it.
// The folder rows thus show that the contents survive along with the folder.
void TestDestinationPath::savePanel_data()
{
    QTest::addColumn<int>("policy");
    QTest::addColumn<QByteArrayList>("before"); // in the folder chosen in the panel
    QTest::addColumn<QByteArray>("confirmed");  // empty: the panel is cancelled
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QByteArrayList>("after");
    QTest::addColumn<int>("logLines");

    const QByteArrayList report{"Report.pdf", "Other.pdf"};
    const QByteArrayList folder{"Report.pdf/", "Report.pdf/mine.txt"};

    QTest::newRow("cancelled") << 1 << report << QByteArray() << QByteArray() << report << 0;
    QTest::newRow("overwrite: the delegate sets the file aside")
        << 0 << report << QByteArray("Report.pdf") << QByteArray("Report.pdf") << report << 0;
    // Overwrite does not set a folder aside. It stays in place, one line is logged, and the path
    // still comes back as confirmed.
    QTest::newRow("overwrite: a folder at the name is kept and logged once")
        << 0 << folder << QByteArray("Report.pdf") << QByteArray("Report.pdf") << folder << 1;
    QTest::newRow("suffix: nothing there") << 1 << QByteArrayList{} << QByteArray("Report.pdf")
                                           << QByteArray("Report.pdf") << QByteArrayList{} << 0;
    // On confirmation the delegate moves Report.pdf out of the way, and the suffix policy brings
    // it back before numbering. Without that step the name would look free, and the result would
    // be Report.pdf instead of Report(1).pdf.
    QTest::newRow("suffix: Report.pdf back, output Report(1).pdf")
        << 1 << report << QByteArray("Report.pdf") << QByteArray("Report(1).pdf") << report << 0;
    const QByteArrayList final{"Report.final.pdf"};
    QTest::newRow("suffix: Report.final.pdf confirmed")
        << 1 << final << QByteArray("Report.final.pdf") << QByteArray("Report.final(1).pdf")
        << final << 0;
    const QByteArrayList both{"Report.final.pdf", "Report.pdf"};
    // Numbering follows the confirmed name: Report.final.pdf is taken, so Report.final(1).pdf is
    // next. The Report.pdf beside it plays no part.
    QTest::newRow("suffix: Report.final.pdf confirmed, Report.pdf taken")
        << 1 << both << QByteArray("Report.final.pdf") << QByteArray("Report.final(1).pdf") << both
        << 0;
    QTest::newRow("suffix: folder at the name set aside and back")
        << 1 << folder << QByteArray("Report.pdf") << QByteArray("Report(1).pdf") << folder << 0;
    QTest::newRow("prompt: asked and replaced; unchanged")
        << 2 << report << QByteArray("Report.pdf") << QByteArray("Report.pdf") << report << 0;
}

void TestDestinationPath::savePanel()
{
    QFETCH(int, policy);
    QFETCH(QByteArrayList, before);
    QFETCH(QByteArray, confirmed);
    QFETCH(QByteArray, expected);
    QFETCH(QByteArrayList, after);
    QFETCH(int, logLines);

    Sandbox sandbox;
    const Path scratch = sandbox.makeDir("out");
    const Path chosen = scratch + "/chosen";
    createEntries(chosen, before);
    // Left at its default, this answer is a cancelled panel, which is what a row with an empty
    // confirmed name needs.
    platform::PanelResult answer;
    if (!confirmed.isEmpty())
        answer = {QDialog::Accepted, {chosen + "/" + confirmed.toStdString()}};
    platform::script().savePanelAnswers.push_back(answer);
    // "Prompt User" asks in the panel's stead; the answer is "Replace".
    const bool asks = policy == 2 && !confirmed.isEmpty() &&
                      files::ItemExists(chosen + "/" + confirmed.toStdString());
    // The condition was worked out before the call under test, because that call may move the item
    // and ItemExists would then describe a changed folder.
    if (asks)
        platform::script().alertAnswers.push_back(platform::AlertAnswer::Accept);

    destination::DestinationInputs inputs;
    inputs.targetFolderChoice = 0;
    inputs.policy = *testsupport::policyAt(policy);
    inputs.sourcePath = "/in/Report.final.ps";
    inputs.saveFolder = sandbox.makeDir("start");
    CustomSavePanelDelegate delegate;
    // The delegate starts without a policy, so finding the row's policy in it later proves that
    // GetDestFilePath passed it on.
    delegate.SetDelegateFileExists(std::nullopt);
    Path out = "untouched";
    Path savedFolder;

    const bool found = destination::GetDestFilePath(&out, inputs, delegate, &savedFolder);

    // The checks from here to the alert text come before the early return for a cancelled panel,
    // so they apply to both outcomes.
    QCOMPARE(platform::script().savePanels.size(), size_t(1));
    const platform::SavePanelRequest& request = platform::script().savePanels.front();
    QCOMPARE(bytes(request.directory), bytes(inputs.saveFolder));
    // The panel proposes the source's base name with .pdf added: Report.final.ps gives
    // Report.final.pdf.
    QCOMPARE(request.nameFieldStringValue, QStringLiteral("Report.final.pdf"));
    QVERIFY(delegate.fileExistsPolicy() == testsupport::policyAt(policy));
    // The row with one log line is left out because a folder still holds the name there.
    if (found && policy == 0 && logLines == 0)
        QVERIFY(!files::ItemExists(out));
    // Every item is under its own name again once settled: nothing is left under a digest name.
    destination::SettlePendingSetAsides();
    QCOMPARE(folderEntries(chosen), sorted(after));
    QCOMPARE(sandbox.logLines.size(), logLines);

    QCOMPARE(platform::script().alerts.size(), size_t(asks ? 1 : 0));
    if (asks)
        QCOMPARE(platform::script().alerts.front().messageText,
                 QString(confirmed + " already exists. Do you want to replace it?"));
    QCOMPARE(found, !confirmed.isEmpty());
    if (!found) {
        QCOMPARE(bytes(out), QByteArray("untouched"));
        QVERIFY(savedFolder.empty());
        return;
    }
    QCOMPARE(bytes(out), bytes(chosen + "/" + expected.toStdString()));
    // The folder reported back is the one chosen in the panel, without the file name. After a
    // cancel it stays empty, as checked above.
    QCOMPARE(bytes(savedFolder), bytes(chosen));
}

// When the remembered folder no longer exists, the panel has to open in Documents instead. The
// panel is cancelled here, since what matters is the request it received, and that is recorded
// either way.
void TestDestinationPath::savePanelStartsInDocumentsWhenFolderIsGone()
{
    Sandbox sandbox;
    platform::script().savePanelAnswers.push_back({});

    destination::DestinationInputs inputs;
    inputs.targetFolderChoice = 0;
    inputs.sourcePath = "/in/x;y %1 %@.tar.gz";
    inputs.saveFolder = sandbox.root() + "/gone";
    CustomSavePanelDelegate delegate;
    Path out;
    Path savedFolder;
    QVERIFY(!destination::GetDestFilePath(&out, inputs, delegate, &savedFolder));

    QCOMPARE(platform::script().savePanels.size(), size_t(1));
    const platform::SavePanelRequest& request = platform::script().savePanels.front();
    QCOMPARE(bytes(request.directory), bytes(sandbox.documents()));
    // Just .gz is dropped from x;y %1 %@.tar.gz, so .tar stays in front of the new .pdf.
    QCOMPARE(request.nameFieldStringValue, QStringLiteral("x;y %1 %@.tar.pdf"));
}

namespace {
using Question = std::optional<platform::AlertAnswer>;
// An empty optional means that no question is expected: the test then scripts no answer and
// requires that no alert was shown.
constexpr Question kNoQuestion;
constexpr Question kKeepBoth = platform::AlertAnswer::Accept;
constexpr Question kCancel = platform::AlertAnswer::Reject;
} // namespace

// Three targets, three policies and two ways to reach the source make 18 rows. A cancelled row is
// added wherever a question is asked: overwrite and prompt for the save panel, and prompt for each
// of the other two targets. That gives 22 rows.
void TestDestinationPath::sourceIsNeverTheOutput_data()
{
    QTest::addColumn<int>("choice");
    QTest::addColumn<int>("policy");
    QTest::addColumn<bool>("throughLink");  // the output folder holds a link to the source
    QTest::addColumn<Question>("question"); // the answer to "Keep both?", or kNoQuestion
    QTest::addColumn<bool>("found");

    const char* const policies[] = {"overwrite", "suffix", "prompt"};
    const char* const choices[] = {"save panel", "Documents", "added folder"};
    for (int choice = 0; choice <= 2; ++choice) {
        for (int policy = 0; policy <= 2; ++policy) {
            // The save panel asks unless the policy keeps both anyway; the other targets ask
            // only where the user asked to be asked.
            const bool asks = choice == 0 ? policy != 1 : policy == 2;
            // Through a link, the output name and the source path differ as text but lead to the
            // same file, so comparing the two paths as strings would not be enough.
            for (bool link : {false, true}) {
                QTest::addRow("%s, %s%s", choices[choice], policies[policy],
                              link ? ", through a link" : "")
                    << choice << policy << link << (asks ? kKeepBoth : kNoQuestion) << true;
            }
            if (asks)
                QTest::addRow("%s, %s, cancelled", choices[choice], policies[policy])
                    << choice << policy << false << kCancel << false;
        }
    }
}

// The output name first proposed is the source itself, directly or through a link.
// SettlePendingSetAsides is not called here: it would put a moved item back and so hide that the
// document had been touched.
void TestDestinationPath::sourceIsNeverTheOutput()
{
    QFETCH(int, choice);
    QFETCH(int, policy);
    QFETCH(bool, throughLink);
    QFETCH(Question, question);
    QFETCH(bool, found);

    Sandbox sandbox;
    const Path folder = choice == 1 ? sandbox.documents() : sandbox.makeDir("out");
    const Path kept = sandbox.makeDir("kept");
    // An entry written as "name -> target" makes a link. The target is an absolute path into the
    // kept folder, outside the output folder.
    const QByteArrayList before =
        throughLink ? QByteArrayList{"Report.pdf -> " + QByteArray(kept.c_str()) + "/Report.pdf"}
                    : QByteArrayList{"Report.pdf"};
    createEntries(folder, before);
    const Path source = throughLink ? kept + "/Report.pdf" : folder + "/Report.pdf";
    // The link was made first and dangles until this line writes the file it points to.
    if (throughLink)
        writeFile(source, "Report.pdf");
    const std::string sourceBytes = readFile(source);

    if (choice == 0) {
        // The user picks the source's own name in the panel, which is the case that has to be
        // caught.
        platform::script().savePanelAnswers.push_back(
            {QDialog::Accepted, {folder + "/Report.pdf"}});
        // After "Cancel" the panel stays open; the user then cancels it too.
        if (question == kCancel)
            platform::script().savePanelAnswers.push_back({});
    }
    // Tests whether a question is expected, not how it is answered: kCancel holds Reject and is
    // pushed just as kKeepBoth is.
    if (question)
        platform::script().alertAnswers.push_back(*question);

    destination::DestinationInputs inputs;
    inputs.targetFolderChoice = choice;
    inputs.selectedFolderTitle = platform::toDisplay(folder);
    inputs.policy = *testsupport::policyAt(policy);
    inputs.sourcePath = source;
    CustomSavePanelDelegate delegate;
    Path out;
    Path savedFolder;
    QCOMPARE(destination::GetDestFilePath(&out, inputs, delegate, &savedFolder), found);

    // Nothing was removed, set aside or renamed, and the document is as it was, byte for byte.
    QCOMPARE(folderEntries(folder), sorted(before));
    QCOMPARE(readFile(source), sourceBytes);
    // The journal records files that were set aside, so it must not exist when nothing was moved.
    QVERIFY(!files::ItemExists(destination::JournalPath()));
    // The folder holds just Report.pdf, as a file or a link, so the first number is free and the
    // result is Report(1).pdf under each policy.
    if (found)
        QCOMPARE(bytes(out), bytes(folder + "/Report(1).pdf"));
    QCOMPARE(platform::script().alerts.size(), size_t(question == kNoQuestion ? 0 : 1));
    if (question != kNoQuestion) {
        const platform::AlertRequest& alert = platform::script().alerts.front();
        QCOMPARE(alert.messageText, QStringLiteral("Report.pdf is the document being converted. "
                                                   "It cannot be replaced by its own PDF."));
        QVERIFY2(alert.informativeText.contains(QStringLiteral("as Report(1).pdf")),
                 qPrintable(alert.informativeText));
        QCOMPARE(alert.acceptButton, QString("Keep both"));
        QCOMPARE(alert.rejectButton, QString("Cancel"));
    }
}

// A Documents folder made for the user is theirs as any folder they make: what their umask
// leaves of 0777, as mkdir and xdg-user-dirs make it; one already there keeps its own mode.
void TestDestinationPath::documentsFolderIsMade_data()
{
    // Modes and masks are octal. A new folder gets 0777 without the umask bits: 022 leaves 0755,
    // 077 leaves 0700 and 002 leaves 0775. The last row uses 0750 because umask 022 would give
    // 0755, so a folder made anew or reset would show.
    QTest::addColumn<int>("umask");
    QTest::addColumn<int>("existing"); // the folder's mode when it is there already, else 0
    QTest::addColumn<int>("mode");
    QTest::newRow("made, umask 022") << 022 << 0 << 0755;
    QTest::newRow("made, umask 077") << 077 << 0 << 0700;
    QTest::newRow("made, umask 002") << 002 << 0 << 0775;
    QTest::newRow("there already, kept") << 022 << 0750 << 0750;
}

void TestDestinationPath::documentsFolderIsMade()
{
    QFETCH(int, umask);
    QFETCH(int, existing);
    QFETCH(int, mode);
    Sandbox sandbox;
    const Path documents = sandbox.documents();
    QVERIFY(::rmdir(documents.c_str()) == 0);
    // Given a known mode so that the check further down can tell whether making Documents also
    // changed its parent.
    QVERIFY(::chmod(sandbox.home().c_str(), 0700) == 0);
    if (existing != 0) {
        // mkdir filters its mode through the umask, so chmod follows to set the row's exact value.
        QVERIFY(::mkdir(documents.c_str(), 0700) == 0);
        QVERIFY(::chmod(documents.c_str(), mode_t(existing)) == 0);
    }
    // The umask belongs to the whole process. No check that could return early stands between this
    // line and the one restoring it, which is why the result below is kept in a variable and
    // verified afterwards.
    const mode_t umaskBefore = ::umask(mode_t(umask));

    destination::DestinationInputs inputs;
    inputs.targetFolderChoice = 1;
    inputs.sourcePath = sandbox.makeFile("in/Report.ps");
    CustomSavePanelDelegate delegate;
    Path out;
    const bool found = destination::GetDestFilePath(&out, inputs, delegate, nullptr);
    ::umask(umaskBefore);
    QVERIFY(found);
    QCOMPARE(bytes(out), bytes(documents + "/Report.pdf"));
    bool isDir = false;
    QVERIFY(platform::fileExistsAtPath(documents, &isDir) && isDir);
    struct stat st
    {
    };
    QVERIFY(::stat(documents.c_str(), &st) == 0);
    // The mask 07777 drops the file type bits of st_mode and keeps the permissions with the
    // setuid, setgid and sticky bits.
    QCOMPARE(int(st.st_mode & 07777), mode);
    QVERIFY(::stat(sandbox.home().c_str(), &st) == 0);
    QCOMPARE(st.st_mode & 07777, mode_t(0700));
    QVERIFY(platform::script().alerts.empty());

    // The save panel opens there too when no folder is remembered.
    QVERIFY(::rmdir(documents.c_str()) == 0);
    // An empty answer cancels the panel, so the call returns false although Documents has been
    // made again for the panel to open in.
    platform::script().savePanelAnswers.push_back({});
    inputs.targetFolderChoice = 0;
    QVERIFY(!destination::GetDestFilePath(&out, inputs, delegate, nullptr));
    QCOMPARE(bytes(platform::script().savePanels.front().directory), bytes(documents));
    QVERIFY(platform::fileExistsAtPath(documents, &isDir) && isDir);
}

// A file stands where the Documents folder belongs. The call has to fail with one warning, leave
// that file's contents alone and not write to the output path.
void TestDestinationPath::documentsFolderThatCannotBeMade()
{
    Sandbox sandbox;
    const Path documents = sandbox.documents();
    QVERIFY(::rmdir(documents.c_str()) == 0);
    writeFile(documents, "a file of the user's");
    platform::script().alertAnswers.push_back(platform::AlertAnswer::Accept);

    destination::DestinationInputs inputs;
    inputs.targetFolderChoice = 1;
    inputs.sourcePath = sandbox.makeFile("in/Report.ps");
    CustomSavePanelDelegate delegate;
    Path out = "untouched";
    QVERIFY(!destination::GetDestFilePath(&out, inputs, delegate, nullptr));
    QCOMPARE(bytes(out), QByteArray("untouched"));
    QCOMPARE(readFile(documents), std::string("a file of the user's"));
    QCOMPARE(platform::script().alerts.size(), size_t(1));
    const platform::AlertRequest& alert = platform::script().alerts.front();
    QCOMPARE(alert.style, platform::AlertStyle::Warning);
    QVERIFY2(alert.messageText.contains(platform::toDisplay(documents)),
             qPrintable(alert.messageText));
    // The explanation opens with the system's own wording for ENOTDIR, so the user learns why the
    // folder could not be used.
    QVERIFY2(alert.informativeText.startsWith(QStringLiteral("Not a directory")),
             qPrintable(alert.informativeText));
}

// PlanDestination answers with a kind and a path. The kind is stored as an int, so the column
// needs no extra support for the enum.
void TestDestinationPath::plannedOutput_data()
{
    using Kind = destination::PlannedOutput::Kind;
    QTest::addColumn<int>("choice");
    QTest::addColumn<int>("policy");
    QTest::addColumn<QByteArrayList>("before"); // in the target folder
    QTest::addColumn<QByteArray>("source");     // "" for none; "@" for Report.pdf in the folder
    QTest::addColumn<QByteArray>("targetFile"); // for the insert policies
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("name"); // the planned path's last component

    const QByteArray ps = "in/Report.ps";
    const QByteArrayList none;
    QTest::newRow("no document") << 1 << 0 << none << QByteArray() << QByteArray()
                                 << int(Kind::None) << QByteArray();
    // With the save panel the path is unknown until the user chooses, so the plan has a kind but
    // no name.
    QTest::newRow("save panel") << 0 << 0 << none << ps << QByteArray() << int(Kind::ChosenLater)
                                << QByteArray();
    QTest::newRow("Documents, free")
        << 1 << 0 << none << ps << QByteArray() << int(Kind::NewFile) << QByteArray("Report.pdf");
    QTest::newRow("Documents, overwrite")
        << 1 << 0 << QByteArrayList{"Report.pdf"} << ps << QByteArray() << int(Kind::Replaces)
        << QByteArray("Report.pdf");
    QTest::newRow("Documents, prompt")
        << 1 << 2 << QByteArrayList{"Report.pdf"} << ps << QByteArray() << int(Kind::AsksFirst)
        << QByteArray("Report.pdf");
    // Report.pdf and Report(1).pdf are both taken, so the count goes on to Report(2).pdf, which is
    // why the kind is a new file.
    QTest::newRow("added folder, suffix")
        << 2 << 1 << QByteArrayList{"Report.pdf", "Report(1).pdf"} << ps << QByteArray()
        << int(Kind::NewFile) << QByteArray("Report(2).pdf");
    // Whatever the policy, a source that already has the output's name is kept and the plan moves
    // on to Report(1).pdf. Even prompt gives this answer without asking.
    for (int policy = 0; policy <= 2; ++policy) {
        QTest::addRow("the source's own name, policy %d", policy)
            << 1 << policy << QByteArrayList{"Report.pdf"} << QByteArray("@") << QByteArray()
            << int(Kind::KeepsSource) << QByteArray("Report(1).pdf");
    }
    QTest::newRow("insert, asked at OK")
        << 1 << 3 << none << ps << QByteArray() << int(Kind::ChosenLater) << QByteArray();
    // The plan names the chosen target file, Annual.pdf, and not a name derived from Report.ps.
    QTest::newRow("insert into a chosen file")
        << 1 << 4 << none << ps << QByteArray("target/Annual.pdf") << int(Kind::Inserts)
        << QByteArray("Annual.pdf");
    // The planned path is then the missing folder itself, so its last component is "gone".
    QTest::newRow("added folder gone")
        << 2 << 0 << none << ps << QByteArray() << int(Kind::FolderMissing) << QByteArray("gone");
}

void TestDestinationPath::plannedOutput()
{
    QFETCH(int, choice);
    QFETCH(int, policy);
    QFETCH(QByteArrayList, before);
    QFETCH(QByteArray, source);
    QFETCH(QByteArray, targetFile);
    QFETCH(int, kind);
    QFETCH(QByteArray, name);

    Sandbox sandbox;
    const Path folder = choice == 1 ? sandbox.documents() : sandbox.root() + "/out";
    createEntries(folder, before);
    destination::DestinationInputs inputs;
    inputs.targetFolderChoice = choice;
    // For the missing-folder row the title points to a path that is not created, while the real
    // folder still exists for the listing check at the end.
    inputs.selectedFolderTitle = platform::toDisplay(
        kind == int(destination::PlannedOutput::Kind::FolderMissing) ? sandbox.root() + "/gone"
                                                                     : folder);
    inputs.policy = *testsupport::policyAt(policy);
    if (source == "@")
        inputs.sourcePath = folder + "/Report.pdf";
    else if (!source.isEmpty())
        inputs.sourcePath = sandbox.makeFile(source.toStdString());
    const Path target = targetFile.isEmpty() ? Path() : sandbox.makeFile(targetFile.toStdString());

    // No delegate is passed and no answer is scripted: a plan must come from reading the folders
    // alone.
    const destination::PlannedOutput plan = destination::PlanDestination(inputs, target);
    QCOMPARE(int(plan.kind), kind);
    QCOMPARE(bytes(files::FileName(plan.path)), name);
    // Planning touches nothing and asks nothing.
    QCOMPARE(folderEntries(folder), sorted(before));
    QVERIFY(platform::script().alerts.empty());
}

// Starts the tests without a GUI application, which is enough because panels and alerts are
// scripted. The moc include below is needed since the Q_OBJECT class is defined in a source file,
// not a header.
QTEST_GUILESS_MAIN(TestDestinationPath)

#include "tst_destinationpath.moc"
