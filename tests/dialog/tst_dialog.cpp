// The dialog: its fixed lists, the enabling rule, the light-bulb picture, the remembered choices,
// the Browse lists and the keyboard.
#include "dialog/Choices.h"
#include "handoff/EditorRequest.h"
#include "support/DialogFixture.h"

#include <QtTest>

using platform::Path;
using testsupport::loadDialog;
using testsupport::Sandbox;
namespace popup = platform::popup;

namespace {
// Call it before loadDialog(), because the dialog restores its choices while it starts. The reload
// makes the shared defaults object drop what it read for an earlier test.
void seedDefaults(const Sandbox& sandbox, const QByteArray& json)
{
    sandbox.makeFile("config/save-as-orlix-pdf/defaults.json", json.toStdString());
    platform::UserDefaults::standard().reload();
}

platform::UserDefaults& defaults()
{
    platform::UserDefaults& d = platform::UserDefaults::standard();
    d.reload(); // read what is on disk now, not what this process cached
    return d;
}

// Checks all four controls, so a half-switched state satisfies neither this function nor its
// counterpart below.
bool targetFolderSideEnabled(const SaveOrlixEx& d)
{
    return d.targetFolderList()->isEnabled() && d.targetFolderButton()->isEnabled() &&
           !d.targetFileList()->isEnabled() && !d.targetFileButton()->isEnabled();
}

bool targetFileSideEnabled(const SaveOrlixEx& d)
{
    return !d.targetFolderList()->isEnabled() && !d.targetFolderButton()->isEnabled() &&
           d.targetFileList()->isEnabled() && d.targetFileButton()->isEnabled();
}

// An accepted panel with one path, ready to be queued as a scripted answer.
platform::PanelResult chosen(const Path& path)
{
    return {QDialog::Accepted, {path}};
}
} // namespace

// Each test makes its Sandbox before the dialog, then drives the dialog through its widgets.
// Panels and alerts take their answers from platform::script(), so an answer has to be queued
// before the click or key that needs it.
class DialogTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fixedListsInOrder();
    void documentsEntryNamesTheRealFolder_data();
    void documentsEntryNamesTheRealFolder();
    void missingEditorEndsBeforeTheDialogIsUsed();
    void enablingRule_data();
    void enablingRule();
    void restore_data();
    void restore();
    void saveEncodesTheChoices_data();
    void saveEncodesTheChoices();
    void cancelSavesNothing();
    void keyboard();
    void controlsAreLabelled();
    void lightBulbFollowsTheAppearance();
    void browseForAFolder();
    void browseForAFile();
    void cancelledOrVanishedChoices();
};

void DialogTest::fixedListsInOrder()
{
    Sandbox sandbox;
    auto d = loadDialog();
    QCOMPARE(popup::itemTitles(d->fileExistsList()),
             (QStringList{"Overwrite existing file", "Add a numeric suffix", "Prompt User",
                          "Insert before existing file", "Insert after existing file"}));
    QCOMPARE(popup::itemTitles(d->targetFolderList()),
             (QStringList{"Prompt for file name", "Documents"}));
    QCOMPARE(popup::itemTitles(d->targetFileList()), QStringList{"Prompt User"});
    // Other tests rely on these positions: "Standard" at index 3 is the fallback for a stored
    // preset that does not fit.
    QCOMPARE(
        popup::itemTitles(d->presetList()).mid(0, 5),
        (QStringList{"High Quality Print", "PDF/A-1b", "Smallest File Size", "Standard", "USPTO"}));
    QVERIFY(d->selectPath().empty());
    QVERIFY(d->pendingPresetTitle().isEmpty());
    QVERIFY(d->savePanelDelegate());
    QCOMPARE(sandbox.terminations, 0);
}

void DialogTest::documentsEntryNamesTheRealFolder_data()
{
    QTest::addColumn<QByteArray>("userDirs"); // user-dirs.dirs, as xdg-user-dirs writes it
    QTest::addColumn<QString>("title");
    QTest::newRow("no user-dirs.dirs") << QByteArray() << "Documents";
    QTest::newRow("a German desktop") << QByteArray("XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                                                    "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n")
                                      << "Dokumente";
    QTest::newRow("a folder of the user's choice")
        << QByteArray("XDG_DOCUMENTS_DIR=\"$HOME/Work/Papers\"\n") << "Papers";
}

void DialogTest::documentsEntryNamesTheRealFolder()
{
    QFETCH(QByteArray, userDirs);
    QFETCH(QString, title);
    Sandbox sandbox;
    // The first row leaves the file out altogether instead of writing an empty one.
    if (!userDirs.isEmpty())
        sandbox.makeFile("config/user-dirs.dirs", userDirs.toStdString());
    // The folder's title is read while the dialog loads, so user-dirs.dirs must already be in
    // place.
    auto d = loadDialog(sandbox.makeFile("in/Report.ps", "%!PS"));
    QCOMPARE(popup::itemTitleAtIndex(d->targetFolderList(), 1), title);
    // The entry and the line that says where OK writes name the same folder.
    popup::selectItemAtIndex(d->fileExistsList(), 1);
    popup::selectItemAtIndex(d->targetFolderList(), 1);
    d->ShowPlannedOutput();
    QVERIFY2(d->plannedOutputLine()->fullText().endsWith(" in " + title),
             qPrintable(d->plannedOutputLine()->fullText()));
}

void DialogTest::missingEditorEndsBeforeTheDialogIsUsed()
{
    Sandbox sandbox;
    // The alert comes up during loadDialog(), so its answer and the wrong editor path are both set
    // beforehand.
    platform::script().alertAnswers.push_back(platform::AlertAnswer::Accept);
    handoff::setEditorPathForTesting(sandbox.root() + "/no-editor");
    auto d = loadDialog();
    // Termination is only counted in the tests and the process goes on, which lets the state left
    // behind be checked.
    QCOMPARE(sandbox.terminations, 1);
    QCOMPARE(static_cast<int>(platform::script().alerts.size()), 1);
    // The start-up sequence never ran: nothing was restored or stored.
    QVERIFY(d->descriptionLabel()->text().isEmpty());
    QVERIFY(!platform::fileExistsAtPath(sandbox.defaultsFile()));
}

// Policies 3 and 4 insert into an existing file and need the target-file controls. Policies 0 to
// 2, and no selection at all, need the target-folder controls.
void DialogTest::enablingRule_data()
{
    QTest::addColumn<int>("policy");
    QTest::addColumn<bool>("targetFile");
    QTest::newRow("none selected") << -1 << false;
    for (int policy = 0; policy < 5; ++policy)
        QTest::addRow("policy %d", policy) << policy << (policy >= 3);
}

// Tests the rule on both paths that apply it: restoring a stored policy, and a change of selection
// in the running dialog. The stored number is the list index plus one, so policy 3 is seeded as 4.
void DialogTest::enablingRule()
{
    QFETCH(int, policy);
    QFETCH(bool, targetFile);
    Sandbox sandbox;
    // At start-up, from the remembered policy.
    if (policy >= 0)
        seedDefaults(sandbox,
                     QByteArray("{\"FileExists\": ") + QByteArray::number(policy + 1) + "}");
    auto d = loadDialog();
    // The row without a selection can't be seeded: a start without a usable stored policy selects
    // index 2.
    if (policy >= 0) {
        QCOMPARE(popup::indexOfSelectedItem(d->fileExistsList()), policy);
        QVERIFY(targetFile ? targetFileSideEnabled(*d.dialog) : targetFolderSideEnabled(*d.dialog));
    }
    // On change, from the opposite side, with the other selections kept.
    const int opposite = targetFile ? 0 : 4;
    popup::selectItemAtIndex(d->fileExistsList(), opposite);
    // Confirms that the controls did switch to the other side, so the final check can't pass on a
    // state that never changed.
    QVERIFY(targetFile ? targetFolderSideEnabled(*d.dialog) : targetFileSideEnabled(*d.dialog));
    // Index 1 is not the start-up selection, so a policy change that reset this list would show.
    const int folderChoice = 1;
    popup::selectItemAtIndex(d->targetFolderList(), folderChoice);
    popup::selectItemAtIndex(d->fileExistsList(), policy);
    QVERIFY(targetFile ? targetFileSideEnabled(*d.dialog) : targetFolderSideEnabled(*d.dialog));
    QCOMPARE(popup::indexOfSelectedItem(d->targetFolderList()), folderChoice);
}

// ViewResults, TargetFolder and FileExists are stored counting from one, DefaultSetting from zero.
// Unusable values lead to view on, folder index 0 and policy index 2; a preset number outside the
// list leads to index 3.
void DialogTest::restore_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<int>("preset");
    QTest::addColumn<bool>("viewOn");
    QTest::addColumn<int>("targetFolder");
    QTest::addColumn<int>("policy");
    // A key that is missing or holds no integer reads as 0, which is why most rows expect 0 here.
    QTest::addColumn<int>("storedPresetAfter"); // "DefaultSetting" once the dialog is up

    QTest::newRow("first start") << QByteArray() << 0 << true << 0 << 2 << 0;
    // Traced through: preset 4 stays 4, view 2 means off, folder 2 becomes index 1 and policy 5
    // becomes index 4.
    QTest::newRow("everything stored")
        << QByteArray(R"({"DefaultSetting":4,"ViewResults":2,"TargetFolder":2,"FileExists":5})")
        << 4 << false << 1 << 4 << 4;
    QTest::newRow("preset -1 falls back to Standard")
        << QByteArray(R"({"DefaultSetting":-1})") << 3 << true << 0 << 2 << 3;
    // The list has five entries, 0 to 4, so 5 is the first number past its end.
    QTest::newRow("preset past the list falls back to Standard")
        << QByteArray(R"({"DefaultSetting":5})") << 3 << true << 0 << 2 << 3;
    // Only the stored value 2 turns the box off; this row and the next two show that 1, 0 and 5
    // leave it on.
    QTest::newRow("view 1") << QByteArray(R"({"ViewResults":1})") << 0 << true << 0 << 2 << 0;
    QTest::newRow("view 0") << QByteArray(R"({"ViewResults":0})") << 0 << true << 0 << 2 << 0;
    QTest::newRow("view 5") << QByteArray(R"({"ViewResults":5})") << 0 << true << 0 << 2 << 0;
    QTest::newRow("target folder 1")
        << QByteArray(R"({"TargetFolder":1})") << 0 << true << 0 << 2 << 0;
    QTest::newRow("target folder past the list")
        << QByteArray(R"({"TargetFolder":7})") << 0 << true << 0 << 2 << 0;
    QTest::newRow("policy 0") << QByteArray(R"({"FileExists":0})") << 0 << true << 0 << 2 << 0;
    QTest::newRow("policy -4") << QByteArray(R"({"FileExists":-4})") << 0 << true << 0 << 2 << 0;
    // 6 would be index 5, one past the last policy.
    QTest::newRow("policy past the list")
        << QByteArray(R"({"FileExists":6})") << 0 << true << 0 << 2 << 0;
    QTest::newRow("broken file") << QByteArray("{\"FileExists\":") << 0 << true << 0 << 2 << 0;
    // Nothing is converted: the text "2" does not select preset 2, and 4.5 is not cut down to 4,
    // which would have selected index 3.
    QTest::newRow("values of the wrong type")
        << QByteArray(R"({"DefaultSetting":"2","ViewResults":[2],"FileExists":4.5})") << 0 << true
        << 0 << 2 << 0;
}

void DialogTest::restore()
{
    QFETCH(QByteArray, stored);
    QFETCH(int, preset);
    QFETCH(bool, viewOn);
    QFETCH(int, targetFolder);
    QFETCH(int, policy);
    QFETCH(int, storedPresetAfter);
    Sandbox sandbox;
    // isNull() and not isEmpty(): only the "first start" row, with its default-built array, goes
    // without a defaults file.
    if (!stored.isNull())
        seedDefaults(sandbox, stored);
    auto d = loadDialog();
    QCOMPARE(popup::indexOfSelectedItem(d->presetList()), preset);
    QCOMPARE(popup::state(d->viewCheckBox()), viewOn ? 1 : 0);
    QCOMPARE(popup::indexOfSelectedItem(d->targetFolderList()), targetFolder);
    QCOMPARE(popup::indexOfSelectedItem(d->fileExistsList()), policy);
    // Only the fallback to "Standard" writes at start-up.
    QCOMPARE(defaults().integerForKey(choices::RegDefaultSettings),
             std::int64_t(storedPresetAfter));
}

void DialogTest::saveEncodesTheChoices_data()
{
    QTest::addColumn<int>("preset");
    QTest::addColumn<bool>("viewOn");
    QTest::addColumn<int>("targetFolder"); // 2: a folder added with Browse
    QTest::addColumn<int>("policy");
    QTest::addColumn<QList<qint64>>(
        "expected"); // DefaultSetting, ViewResults, TargetFolder, FileExists
    QTest::newRow("view on, prompt, overwrite") << 1 << true << 0 << 0 << QList<qint64>{1, 1, 1, 1};
    QTest::newRow("view off, documents, insert after")
        << 4 << false << 1 << 4 << QList<qint64>{4, 2, 2, 5};
    // The added folder sits at index 2, but 1 is stored and not 3. The folder itself is remembered
    // separately, since the next start lists and selects it again.
    QTest::newRow("an added folder is saved as prompt")
        << 0 << true << 2 << 1 << QList<qint64>{0, 1, 1, 2};
    // The preset's -1 is stored as it is, while the folder list falls back to 1 and the policy
    // list to 3, the stored numbers of "Prompt for file name" and "Prompt User".
    QTest::newRow("nothing selected") << -1 << true << -1 << -1 << QList<qint64>{-1, 1, 1, 3};
}

void DialogTest::saveEncodesTheChoices()
{
    QFETCH(int, preset);
    QFETCH(bool, viewOn);
    QFETCH(int, targetFolder);
    QFETCH(int, policy);
    QFETCH(QList<qint64>, expected);
    Sandbox sandbox;
    auto d = loadDialog();
    // Index 2 does not exist in a new list until the folder has been added.
    if (targetFolder == 2)
        d->AddItemForTargetFolderPopUpButton(sandbox.makeDir("out"));
    else
        popup::selectItemAtIndex(d->targetFolderList(), targetFolder);
    popup::selectItemAtIndex(d->presetList(), preset);
    popup::setState(d->viewCheckBox(), viewOn ? 1 : 0);
    popup::selectItemAtIndex(d->fileExistsList(), policy);

    // Despite its name, this is the call that writes the four choices to the defaults.
    d->GetSettingTabSelected();

    platform::UserDefaults& stored = defaults();
    QCOMPARE(stored.integerForKey("DefaultSetting"), expected[0]);
    QCOMPARE(stored.integerForKey("ViewResults"), expected[1]);
    QCOMPARE(stored.integerForKey("TargetFolder"), expected[2]);
    QCOMPARE(stored.integerForKey("FileExists"), expected[3]);

    // And the next start shows what was saved, the added folder included.
    auto next = loadDialog();
    QCOMPARE(popup::state(next->viewCheckBox()), viewOn ? 1 : 0);
    // With nothing selected, 1 was stored for the folder and 3 for the policy, which come back as
    // index 0 and index 2.
    QCOMPARE(popup::indexOfSelectedItem(next->targetFolderList()),
             targetFolder < 0 ? 0 : targetFolder);
    QCOMPARE(popup::indexOfSelectedItem(next->fileExistsList()), policy < 0 ? 2 : policy);
}

void DialogTest::cancelSavesNothing()
{
    Sandbox sandbox;
    auto d = loadDialog();
    popup::selectItemAtIndex(d->fileExistsList(), 4);
    // Read after the selection has changed, so the comparison below isolates what the Cancel
    // button does. The later check for 0 shows that the key was never written, not even by the
    // selection.
    const std::string before = testsupport::readFile(sandbox.defaultsFile());
    d->cancelButton()->click();
    QCOMPARE(sandbox.terminations, 1);
    QCOMPARE(testsupport::readFile(sandbox.defaultsFile()), before);
    QCOMPARE(defaults().integerForKey("FileExists"), std::int64_t(0));
}

void DialogTest::keyboard()
{
    Sandbox sandbox;
    // "Prompt for file name" and a numeric suffix: OK asks for a name, and the answer is Cancel.
    seedDefaults(sandbox, R"({"TargetFolder": 1, "FileExists": 1})");
    auto d = loadDialog(sandbox.makeFile("in/Report.ps", "%!PS"));
    d->show();
    QVERIFY(QTest::qWaitForWindowExposed(d.dialog.get()));
    // Escape must act like Cancel. The dialog object outlives the counted termination, so the test
    // can go on with Return.
    QTest::keyClick(d.dialog.get(), Qt::Key_Escape);
    QCOMPARE(sandbox.terminations, 1);
    // Both outcomes are fine: no defaults file at all, or one that still holds the seeded 1.
    QVERIFY(!platform::fileExistsAtPath(sandbox.defaultsFile()) ||
            defaults().integerForKey("FileExists") == 1);

    platform::script().savePanelAnswers.push_back({QDialog::Rejected, {}});
    popup::selectItemAtIndex(d->fileExistsList(), 1);
    // Return is pressed in a list and not on the OK button, and must confirm the dialog all the
    // same.
    d->fileExistsList()->setFocus();
    QTest::keyClick(d->fileExistsList(), Qt::Key_Return);
    QCOMPARE(platform::script().savePanels.size(), size_t(1));
    // Index 1 is stored as 2 although the save panel was cancelled: the choices are saved whether
    // or not a name is given.
    QCOMPARE(defaults().integerForKey("FileExists"), std::int64_t(2));
}

void DialogTest::controlsAreLabelled()
{
    Sandbox sandbox;
    auto d = loadDialog();
    // The order matters: the first eight are also the expected Tab order. The description label
    // comes last because it only needs an accessible name.
    const QList<QWidget*> controls{
        d->presetList(),       d->editButton(),         d->viewCheckBox(),
        d->targetFolderList(), d->targetFolderButton(), d->fileExistsList(),
        d->targetFileList(),   d->targetFileButton(),   d->descriptionLabel()};
    for (QWidget* control : controls)
        QVERIFY2(!control->accessibleName().isEmpty(), qPrintable(control->objectName()));
    // Tab follows the layout, top to bottom.
    QList<QWidget*> order;
    QWidget* w = d->presetList();
    // The focus chain is a ring, so the walk ends when it is back at the preset list. The test
    // stands at the end of the loop because the walk also starts there.
    do {
        // The chain also holds widgets outside this list; they are skipped, so only the relative
        // order of the eight counts.
        if (controls.mid(0, 8).contains(w))
            order.append(w);
        w = w->nextInFocusChain();
    } while (w != d->presetList());
    QCOMPARE(order, controls.mid(0, 8));
}

void DialogTest::lightBulbFollowsTheAppearance()
{
    Sandbox sandbox;
    QPalette light = QApplication::palette();
    light.setColor(QPalette::Window, Qt::white);
    QApplication::setPalette(light);
    auto d = loadDialog();
    QLabel* bulb = d->m_BulbViewRef();
    QCOMPARE(bulb->property("imageName").toString(), QString("Light bulb"));
    // The property only names the picture; this shows that an image was really loaded for it.
    QVERIFY(!bulb->pixmap().isNull());

    // The palette the dialog is painted with decides, whether it comes from the application
    // or is the dialog's own.
    QPalette dark = light;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    QApplication::setPalette(dark);
    // A palette set on the application may reach the dialog only through the event loop, so the
    // check is repeated until it holds or times out.
    QTRY_COMPARE(bulb->property("imageName").toString(), QString("Light bulb_dark"));
    QApplication::setPalette(light);
    // Back to light first, so that the dialog's own palette is the only possible cause of the last
    // change.
    QTRY_COMPARE(bulb->property("imageName").toString(), QString("Light bulb"));
    d->setPalette(dark);
    // A palette set on the widget itself takes effect within the call, so no waiting is needed.
    QCOMPARE(bulb->property("imageName").toString(), QString("Light bulb_dark"));
}

void DialogTest::browseForAFolder()
{
    Sandbox sandbox;
    auto d = loadDialog();
    const Path out = sandbox.makeDir("out dir");
    const Path other = sandbox.makeDir("other");
    platform::script().openPanelAnswers = {chosen(out), chosen(other), chosen(out)};

    // The added entries go from "out dir" to "out dir, other" and then, with the first folder
    // chosen again, to "other, out dir". Events are processed after each click so that work it has
    // posted is done before the next one.
    for (int i = 0; i < 3; ++i) {
        d->targetFolderButton()->click();
        QCoreApplication::processEvents();
    }

    // Chosen again, a folder moves to the end and is listed once.
    QCOMPARE(popup::itemTitles(d->targetFolderList()),
             (QStringList{"Prompt for file name", "Documents", platform::toDisplay(other),
                          platform::toDisplay(out)}));
    QCOMPARE(popup::indexOfSelectedItem(d->targetFolderList()), 3);
    // A choice is no news: nothing goes to the log or standard error.
    QVERIFY(sandbox.logLines.isEmpty());
    // The first panel starts in Documents, each later one where the last choice was.
    const auto& panels = platform::script().openPanels;
    QCOMPARE(panels[0].directory, sandbox.documents());
    // The panel's record keeps the folder it opened in, not the one chosen in it, so the second
    // one shows the first choice.
    QCOMPARE(panels[1].directory, out);
    QVERIFY(panels[0].canChooseDirectories && panels[0].canCreateDirectories);
    QVERIFY(!panels[0].canChooseFiles && !panels[0].allowsMultipleSelection);
    QVERIFY(panels[0].allowedFileTypes.isEmpty());
    QCOMPARE(*defaults().valueForKey(""), platform::toDisplay(out));
}

void DialogTest::browseForAFile()
{
    Sandbox sandbox;
    // The stored 4 selects index 3, which enables the target-file side. With the button disabled,
    // click() would do nothing and no panel would open.
    seedDefaults(sandbox, R"({"FileExists": 4})");
    auto d = loadDialog();
    const Path a = sandbox.makeFile("a.pdf");
    const Path b = sandbox.makeFile("b.pdf");
    platform::script().openPanelAnswers = {chosen(a), chosen(b)};
    d->targetFileButton()->click();
    QCoreApplication::processEvents();
    d->targetFileButton()->click();
    QCoreApplication::processEvents();

    QCOMPARE(popup::itemTitles(d->targetFileList()),
             (QStringList{"Prompt User", platform::toDisplay(a), platform::toDisplay(b)}));
    QCOMPARE(popup::indexOfSelectedItem(d->targetFileList()), 2);
    QCOMPARE(d->selectPath(), b);
    // Selecting another entry does not change the target-file path.
    popup::selectItemAtIndex(d->targetFileList(), 1);
    // The path follows the last file browsed for, not the list's selection. Code that needs the
    // selected entry can't take it from selectPath().
    QCOMPARE(d->selectPath(), b);
    const auto& panel = platform::script().openPanels[1];
    // The panel is handed the path of the file itself, not that of its folder.
    QCOMPARE(panel.directory, a);
    QVERIFY(!panel.canChooseDirectories && !panel.canCreateDirectories && panel.canChooseFiles);
    QCOMPARE(panel.allowedFileTypes, QStringList{"pdf"});

    // The folder panel starts at the file chosen last.
    platform::script().openPanelAnswers = {{QDialog::Rejected, {}}};
    // Switches to the target-folder side; until then the folder button is disabled and its click
    // would be lost.
    popup::selectItemAtIndex(d->fileExistsList(), 0);
    d->targetFolderButton()->click();
    QCoreApplication::processEvents();
    // Both Browse buttons share one remembered location. A cancelled panel is still recorded, so
    // this one is at index 2.
    QCOMPARE(platform::script().openPanels[2].directory, b);
}

void DialogTest::cancelledOrVanishedChoices()
{
    Sandbox sandbox;
    seedDefaults(sandbox, R"({"FileExists": 4})");
    auto d = loadDialog();
    // Only the path is built and no file is made, which stands for one deleted between choosing
    // and adding.
    const Path gone = sandbox.root() + "/gone.pdf";
    const Path notAFolder = sandbox.makeFile("file.txt");
    platform::script().openPanelAnswers = {{QDialog::Rejected, {}}, chosen(gone)};
    d->targetFileButton()->click();
    QCoreApplication::processEvents();
    QVERIFY(sandbox.logLines.isEmpty());
    // A cancelled panel must not leave a remembered location behind.
    QVERIFY(!defaults().valueForKey("").has_value());

    // A file that vanished before it was added is remembered, not listed.
    d->targetFileButton()->click();
    QCoreApplication::processEvents();
    QVERIFY(sandbox.logLines.isEmpty());
    QCOMPARE(*defaults().valueForKey(""), platform::toDisplay(gone));
    QCOMPARE(popup::numberOfItems(d->targetFileList()), 1);
    // The list keeps only "Prompt User", and the missing file does not become the target path
    // either.
    QVERIFY(d->selectPath().empty());

    // Called directly, past the panel that would offer folders only. A path to a plain file is
    // refused and the list keeps its two fixed entries.
    d->AddItemForTargetFolderPopUpButton(notAFolder);
    QCOMPARE(popup::numberOfItems(d->targetFolderList()), 2);
}

QTEST_MAIN(DialogTest)
#include "tst_dialog.moc"
