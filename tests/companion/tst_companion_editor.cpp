// The companion preset editor: what it opens on, what Save writes and announces, and the names
// and situations in which it writes nothing.
#include "EditorPosts.h"
#include "companion/CompanionUI.h"
#include "companion/PresetEditor.h"
#include "presets/PresetSettingsData.h"
#include "support/TestSupport.h"

#include <QtTest>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cerrno>
#include <cstring>

using platform::Path;
using testsupport::observePosts;
using testsupport::posted;
using testsupport::Sandbox;

namespace {
// Compared whole with the description field, so it has to match the text stored in Standard.xml to
// the letter, including the space that joins the two literals.
const QString kStandardDescription = QStringLiteral(
    "A good all-round choice for everyday documents that are read on screen and printed in the "
    "office.");

// Sorted, because a folder listing comes in no promised order and the callers compare whole lists.
// That also makes a leftover file fail them, not just a missing one.
QStringList folderContents(const Path& dir)
{
    QStringList names;
    for (const Path& p : platform::subpathsAtPath(dir))
        names.append(platform::toDisplay(p));
    names.sort();
    return names;
}

// Reads the file back through the preset parser instead of searching its text, so XML escaping is
// undone and the result can be compared with what was typed. InitData() comes before ParseFile().
std::string descriptionOf(const Path& path)
{
    PresetSettingsData data;
    data.InitData();
    data.ParseFile(path);
    return data.description();
}

// The path is relative to the sandbox and must name the folder that userPresetDir() returns, since
// existingPreset() writes here and reads there. The name includes its .xml extension. Call it
// before building the editor that is to find the preset.
void writeUserPreset(const Sandbox& sandbox, const std::string& name, const std::string& content)
{
    sandbox.makeFile("data/Orlix Software/Pressline/VN/SettingTemplate/" + name, content);
}
} // namespace

// Each test builds its own Sandbox before any editor. posted() is one list shared by the whole
// process and is emptied by observePosts(), so a test has to call that before it checks
// announcements.
class CompanionEditorTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void opensOnThePreset_data();
    void opensOnThePreset();
    void saveWritesThePresetAndAnnouncesIt();
    void refusedNames_data();
    void refusedNames();
    void existingPreset_data();
    void existingPreset();
    void unwritableFolderIsReported();
    void keyboardAndLabels();
    void showEditUIReturnsWhenTheEditorCloses();
};

void CompanionEditorTest::opensOnThePreset_data()
{
    QTest::addColumn<QString>("preset");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("source"); // below the sandbox, or "data:" for the data folder
    // The offered name gets " Copy" because saving under the built-in title itself is refused, as
    // refusedNames() checks.
    QTest::newRow("a built-in preset, as a copy")
        << "Standard"
        << "Standard Copy" << kStandardDescription << "data:Standard.xml";
    // The description says PDF/A-1b but the offered name keeps the hyphens: a name with a slash in
    // it would be refused on Save.
    QTest::newRow("built-in preset 1 by its base name")
        << "PDF-A-1b"
        << "PDF-A-1b Copy"
        << "Makes documents that conform to PDF/A-1b for long-term archiving. Fonts are embedded "
           "and colours are tagged, so the file looks the same when it is opened years from now."
        << "data:PDF-A-1b.xml";
    // A user preset is opened under its own name, with no suffix, so that Save replaces it.
    QTest::newRow("a user preset") << "Draft"
                                   << "Draft"
                                   << "Draft text"
                                   << "data/Orlix Software/Pressline/VN/SettingTemplate/Draft.xml";
    QTest::newRow("no preset") << ""
                               << ""
                               << ""
                               << "";
}

void CompanionEditorTest::opensOnThePreset()
{
    QFETCH(QString, preset);
    QFETCH(QString, name);
    QFETCH(QString, description);
    QFETCH(QString, source);
    Sandbox sandbox;
    // Written for every row though only the Draft row opens it, and before the editor, which looks
    // its preset up while it is being constructed.
    writeUserPreset(sandbox, "Draft.xml", "<P><Description Desc=\"Draft text\"/></P>");
    companion::PresetEditor editor(preset);
    QCOMPARE(editor.nameField()->text(), name);
    QCOMPARE(editor.descriptionField()->text(), description);
    // Five characters are cut for the "data:" mark, so "data:Standard.xml" becomes Standard.xml in
    // the build's data folder. The Draft row begins with "data/", not "data:", and so is taken
    // below the sandbox.
    const Path expected =
        source.isEmpty() ? Path()
        : source.startsWith("data:")
            ? testsupport::buildDataDirectory() + "/" + source.mid(5).toStdString()
            : sandbox.root() + "/" + source.toStdString();
    QCOMPARE(editor.sourceFile(), expected);
}

void CompanionEditorTest::saveWritesThePresetAndAnnouncesIt()
{
    Sandbox sandbox;
    companion::PresetEditor editor("Standard");
    observePosts(editor);
    editor.show();
    // The blanks at both ends must go: the file is expected as Mine.xml and the announcement as
    // "saved: Mine".
    editor.nameField()->setText("  Mine  ");
    // These characters have a meaning in XML, so the description reads back equal only if it was
    // escaped on writing.
    editor.descriptionField()->setText("Sharper & <smaller> \"quoted\"");
    QTest::mouseClick(editor.saveButton(), Qt::LeftButton);

    QCOMPARE(editor.result(), int(QDialog::Accepted));
    QCOMPARE(folderContents(sandbox.userPresetDir()), QStringList{"Mine.xml"});
    const Path saved = sandbox.userPresetDir() + "/Mine.xml";
    QCOMPARE(descriptionOf(saved), std::string("Sharper & <smaller> \"quoted\""));
    // The rest of the source preset comes along.
    QVERIFY(testsupport::readFile(saved).find("ColorResolution=\"150\"") != std::string::npos);
    QCOMPARE(posted(), QStringList{"saved: Mine"});

    // Saved again under its own name, with the description untouched, it is simply replaced.
    companion::PresetEditor again("Mine");
    QCOMPARE(again.sourceFile(), saved);
    QVERIFY(again.save());
    QCOMPARE(descriptionOf(saved), std::string("Sharper & <smaller> \"quoted\""));
    QCOMPARE(folderContents(sandbox.userPresetDir()), QStringList{"Mine.xml"});
    // Counts both saves. Replacing a preset from an editor opened on it asks nothing, unlike
    // taking the name of another preset, as in existingPreset().
    QCOMPARE(platform::script().alerts.size(), size_t(0));
}

void CompanionEditorTest::refusedNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    const QString unusable = "This name cannot be used for a preset.";
    QTest::newRow("../x") << "../x" << unusable;
    QTest::newRow("a/b") << "a/b" << unusable;
    QTest::newRow("empty") << "" << unusable;
    // Three blanks trim to nothing, so this gets the same refusal as the empty name.
    QTest::newRow("blank") << "   " << unusable;
    QTest::newRow("..") << ".." << unusable;
    QTest::newRow(".") << "." << unusable;
    QTest::newRow("a built-in title") << "Standard"
                                      << "\u201cStandard\u201d is the name of a built-in preset.";
    // Built-in presets are guarded by base file name as well as by title.
    QTest::newRow("a built-in base name")
        << "PDF-A-1b"
        << "\u201cPDF-A-1b\u201d is the name of a built-in preset.";
}

void CompanionEditorTest::refusedNames()
{
    QFETCH(QString, name);
    QFETCH(QString, message);
    Sandbox sandbox;
    platform::script().alertAnswers = {platform::AlertAnswer::Accept};
    companion::PresetEditor editor("Standard");
    observePosts(editor);
    editor.show();
    editor.nameField()->setText(name);
    // Return in a line edit presses the dialog's default button, so this goes the same way as a
    // click on Save.
    QTest::keyClick(editor.nameField(), Qt::Key_Return);

    QVERIFY(editor.isVisible());
    QCOMPARE(platform::script().alerts.size(), size_t(1));
    QCOMPARE(platform::script().alerts[0].messageText, message);
    // Listed from the data home, not the preset folder, so that a file which "../x" put one level
    // up would be noticed too.
    QCOMPARE(folderContents(sandbox.dataHome()), QStringList{});
    QCOMPARE(posted(), QStringList{});
}

void CompanionEditorTest::existingPreset_data()
{
    QTest::addColumn<platform::AlertAnswer>("answer");
    // Tells which description the file ends up with, and doubles as the expected outcome: "new"
    // means that save() succeeded and was announced once, "old" that it returned false and
    // announced nothing.
    QTest::addColumn<std::string>("kept");
    QTest::newRow("replace") << platform::AlertAnswer::Accept << std::string("new");
    QTest::newRow("keep") << platform::AlertAnswer::Reject << std::string("old");
}

void CompanionEditorTest::existingPreset()
{
    QFETCH(platform::AlertAnswer, answer);
    QFETCH(std::string, kept);
    Sandbox sandbox;
    writeUserPreset(sandbox, "Taken.xml", "<P><Description Desc=\"old\"/></P>");
    platform::script().alertAnswers = {answer};
    // Opened on a different preset than the one whose name it takes, which is what makes the
    // editor ask.
    companion::PresetEditor editor("Standard");
    observePosts(editor);
    editor.nameField()->setText("Taken");
    editor.descriptionField()->setText("new");

    QCOMPARE(editor.save(), kept == "new");
    QCOMPARE(platform::script().alerts.size(), size_t(1));
    QCOMPARE(platform::script().alerts[0].messageText,
             QString("A preset named \u201cTaken\u201d already exists."));
    QCOMPARE(descriptionOf(sandbox.userPresetDir() + "/Taken.xml"), kept);
    QCOMPARE(posted().size(), kept == "new" ? 1 : 0);
}

void CompanionEditorTest::unwritableFolderIsReported()
{
    Sandbox sandbox;
    // A plain file sits where a folder is needed, so nothing can be created below it and the
    // system answers ENOTDIR.
    sandbox.makeFile("data", "a file where the data folder should be");
    platform::script().alertAnswers = {platform::AlertAnswer::Accept};
    companion::PresetEditor editor("Standard");
    observePosts(editor);
    editor.nameField()->setText("Mine");
    QVERIFY(!editor.save());
    QCOMPARE(platform::script().alerts.size(), size_t(1));
    QCOMPARE(platform::script().alerts[0].messageText, QString("The preset could not be saved."));
    // Which file, and what the system said of it.
    const QString why = platform::script().alerts[0].informativeText;
    // The text must end with the error of the failed write itself, so errno has to be kept until
    // the message is put together.
    QVERIFY2(why.contains("/Mine.xml” could not be written.") &&
                 why.endsWith(std::strerror(ENOTDIR)),
             qPrintable(why));
    QCOMPARE(posted(), QStringList{});
}

void CompanionEditorTest::keyboardAndLabels()
{
    Sandbox sandbox;
    companion::PresetEditor editor("Standard");
    observePosts(editor);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    QVERIFY(!editor.nameField()->accessibleName().isEmpty());
    QVERIFY(!editor.descriptionField()->accessibleName().isEmpty());
    QVERIFY(!editor.saveButton()->text().isEmpty() && !editor.cancelButton()->text().isEmpty());
    int buddies = 0;
    // Each comparison adds 0 or 1. One label for each of the two fields makes 2, and labels tied
    // to other controls add nothing.
    for (QLabel* label : editor.findChildren<QLabel*>())
        buddies +=
            label->buddy() == editor.nameField() || label->buddy() == editor.descriptionField();
    QCOMPARE(buddies, 2);
    QVERIFY(editor.saveButton()->isDefault());

    // Leaves an unsaved edit behind, so that Escape has something to drop.
    editor.descriptionField()->setText("changed");
    QTest::keyClick(editor.descriptionField(), Qt::Key_Escape);
    QCOMPARE(editor.result(), int(QDialog::Rejected));
    QVERIFY(!editor.isVisible());
    QCOMPARE(folderContents(sandbox.dataHome()), QStringList{});
    QCOMPARE(posted(), QStringList{});
}

void CompanionEditorTest::showEditUIReturnsWhenTheEditorCloses()
{
    Sandbox sandbox;
    QStringList selected;
    QString shownName;
    // Queued first because ShowEditUI() blocks until the editor closes: the timer fires inside
    // that modal loop. Capturing locals by reference works since they outlive the call. If no
    // editor is the active modal widget, shownName stays empty and the comparison below fails.
    QTimer::singleShot(0, [&] {
        auto* editor = qobject_cast<companion::PresetEditor*>(QApplication::activeModalWidget());
        if (!editor)
            return;
        shownName = editor->nameField()->text();
        editor->nameField()->setText("From the editor");
        // Saving closes the editor, and that lets ShowEditUI() return.
        editor->saveButton()->click();
    });
    companion::ShowEditUI(2, "USPTO", QPointF(0, 0), std::nullopt,
                          [&selected](const QString& title) { selected.append(title); });
    QCOMPARE(shownName, QString("USPTO Copy"));
    // The callback gets the title that was saved, not the one that was opened, and gets it once.
    QCOMPARE(selected, QStringList{"From the editor"});
    QVERIFY(platform::fileExistsAtPath(sandbox.userPresetDir() + "/From the editor.xml"));
}

QTEST_MAIN(CompanionEditorTest)
#include "tst_companion_editor.moc"
