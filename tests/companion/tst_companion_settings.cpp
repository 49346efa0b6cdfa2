// The preset editor's settings: a labelled control for every attribute the converter honours,
// round trips that keep what the editor does not know, stored values that are not allowed shown
// and kept, rename, delete and reset, PDF/A and what it fixes, and a changed setting reaching
// the converter's output.
#include "ConvertSupport.h"
#include "EditorPosts.h"
#include "companion/PresetEditor.h"
#include "convert/Converter.h"
#include "presets/PresetCatalogue.h"
#include "presets/PresetDocument.h"
#include "support/TestSupport.h"

#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>

#include <cerrno>
#include <cstring>

using platform::Path;
using presets::AttributeRule;
using presets::AttributeType;
using presets::PresetDocument;
using testsupport::observePosts;
using testsupport::posted;
using testsupport::readFile;
using testsupport::Sandbox;

namespace {

// Relative to the sandbox and ending in a slash, so a file name is appended directly. It is a
// plain char pointer, so a literal added to it must first be made a std::string.
const char* const kPresetFolder = "data/Orlix Software/Pressline/VN/SettingTemplate/";

// Its known settings are valid, so the converter accepts the file. Around them stand an unknown
// version, attributes, a comment, a child element and a whole element, which the editor has to
// carry through a save. Most settings are left out, which tests that absent ones stay absent.
const std::string kUnknown = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<PresetSettings Version=\"2\" Vendor=\"future\">\n"
                             "  <!-- made by a newer version -->\n"
                             "  <Description Desc=\"From the future\" Lang=\"en\"/>\n"
                             "  <General Compatibility=\"1.5\" Linearize=\"later\"/>\n"
                             "  <Images ColorResolution=\"200\"><Profile Name=\"x\"/></Images>\n"
                             "  <Future Level=\"3\">text kept</Future>\n"
                             "</PresetSettings>\n";

// One bad value for each kind of control: a number beyond its range for the spin box, an unknown
// choice for the combo box and a word that is neither true nor false for the check box.
// GrayResolution is valid, so that roundTrip() can change it while the bad ones stay.
const std::string kOutOfRange =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<PresetSettings Version=\"1\">\n"
    "  <Description Desc=\"Broken\"/>\n"
    "  <Images ColorResolution=\"99999\" Downsample=\"lanczos\" GrayResolution=\"200\"/>\n"
    "  <Fonts EmbedAll=\"yes\"/>\n"
    "</PresetSettings>\n";

// Finds the table entry by element and name together. The names are wrapped in QLatin1String so
// that their text is compared, not their addresses. An unknown pair is a mistake in the test
// itself, and qFatal() ends the process, so nothing needs to be returned after the loop.
const AttributeRule& rule(const char* element, const char* name)
{
    for (const AttributeRule& r : presets::Attributes()) {
        if (QLatin1String(r.element) == QLatin1String(element) &&
            QLatin1String(r.name) == QLatin1String(name))
            return r;
    }
    qFatal("no attribute %s/%s", element, name);
}

// Returns the raw text in the file, even a value that is not allowed, and nullopt when the
// attribute is absent. A file that cannot be read gives a marker text instead, so that it is not
// mistaken for a missing attribute.
std::optional<std::string> stored(const Path& file, const char* element, const char* name)
{
    PresetDocument doc;
    if (!doc.read(file))
        return std::string("(unreadable)");
    return doc.storedValue(rule(element, name));
}

// Changes one setting through its control, as a user would.
void change(companion::PresetEditor& editor, const char* element, const char* name,
            const QString& value)
{
    // A check that fails in here marks the test as failed but returns only from this helper; the
    // calling test carries on.
    QWidget* control = editor.control(element, name);
    QVERIFY(control);
    QVERIFY2(control->isEnabled(), name);
    if (auto* box = qobject_cast<QCheckBox*>(control)) {
        // A click toggles the box, so it is made only when the state differs from the one wanted.
        if (box->isChecked() != (value == "true"))
            box->click();
    } else if (auto* spin = qobject_cast<QSpinBox*>(control)) {
        // Selecting everything first makes the typed digits replace the old number instead of
        // joining it. interpretText() then takes the typed text as the value at once, without
        // waiting for the focus to leave.
        spin->setFocus();
        spin->selectAll();
        QTest::keyClicks(spin, value);
        spin->interpretText();
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
        // Looks for the stored value, not the text shown. An unknown value gives index -1, which
        // selects nothing, and the comparison below then fails.
        combo->setCurrentIndex(combo->findData(value));
    }
    QCOMPARE(QString::fromStdString(editor.shownValue(element, name)), value);
}

QString pdfHeader(const Path& pdf)
{
    // Eight characters are just the signature and version, as in "%PDF-1.6".
    return QString::fromStdString(readFile(pdf).substr(0, 8));
}

} // namespace

// Several tests walk presets::Attributes(), the table the converter reads by. An attribute added
// there without a fitting control in the editor fails them with no change made here.
class CompanionSettingsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void everySettingHasALabelledControlOnItsGroupsPage();
    void controlsTakeOnlyWhatTheConverterTakes();
    void roundTrip_data();
    void roundTrip();
    void outOfRangeValuesAreShownAndKept();
    void renameMovesTheUserPreset();
    void renameThatCannotBeWrittenKeepsTheOldPreset();
    void deleteAsksFirst_data();
    void deleteAsksFirst();
    void builtInOpensAsACopyAndResets();
    void pdfaFixesWhatItRequires();
    void changedSettingReachesTheOutput_data();
    void changedSettingReachesTheOutput();
};

void CompanionSettingsTest::everySettingHasALabelledControlOnItsGroupsPage()
{
    Sandbox sandbox;
    companion::PresetEditor editor("Standard");
    observePosts(editor);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    QStringList titles;
    for (int i = 0; i < editor.tabs()->count(); ++i)
        titles << editor.tabs()->tabText(i);
    QCOMPARE(titles,
             QStringList({"General", "Images", "Fonts", "Colour", "Standards", "Security"}));

    // Element names in the order of the pages: the position here is the page index, so Fonts
    // belongs on page 2. They differ from the titles above in one spelling, Color for Colour.
    const QStringList groups = {"General", "Images", "Fonts", "Color", "Standards", "Security"};
    for (const AttributeRule& r : presets::Attributes()) {
        const QByteArray what = QByteArray(r.element) + "/" + r.name;
        QWidget* control = editor.control(r.element, r.name);
        QVERIFY2(control, what);
        QVERIFY2(!control->accessibleName().isEmpty(), what);
        // Tests the bit for Tab, since a control that takes focus by click alone could not be
        // reached from the keyboard.
        QVERIFY2(control->focusPolicy() & Qt::TabFocus, what);
        // indexOf() knows only the pages themselves, so a control has to be a direct child of its
        // page. Putting it in a box inside the page would give -1 here.
        QCOMPARE(editor.tabs()->indexOf(control->parentWidget()),
                 int(groups.indexOf(QLatin1String(r.element))));
        // A check box carries its own text and so its own shortcut letter, marked by the
        // ampersand. Any other control needs exactly one label that has the letter and names the
        // control as its buddy.
        if (auto* box = qobject_cast<QCheckBox*>(control)) {
            QVERIFY2(box->text().contains('&'), what);
        } else {
            int buddies = 0;
            for (QLabel* label : editor.findChildren<QLabel*>())
                buddies += label->buddy() == control && label->text().contains('&');
            QVERIFY2(buddies == 1, what);
        }
    }
    for (QPushButton* button :
         {editor.saveButton(), editor.cancelButton(), editor.resetButton(), editor.deleteButton()})
        QVERIFY(!button->accessibleName().isEmpty() || !button->text().isEmpty());
    QVERIFY(!editor.tabs()->accessibleName().isEmpty());

    // Keyboard: Tab goes from the description into the settings, Return saves, Escape cancels.
    editor.descriptionField()->setFocus();
    // Sent to whichever widget has the focus, as real typing would be. The focus may land on the
    // tab widget or on something inside it, and either will do.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QVERIFY(editor.tabs()->isAncestorOf(QApplication::focusWidget()) ||
            QApplication::focusWidget() == editor.tabs());
    // The focus is now in the settings, so Escape has to get from there to the dialog.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QCOMPARE(editor.result(), int(QDialog::Rejected));
    QCOMPARE(posted(), QStringList{});
}

void CompanionSettingsTest::controlsTakeOnlyWhatTheConverterTakes()
{
    Sandbox sandbox;
    companion::PresetEditor editor("Standard");
    for (const AttributeRule& r : presets::Attributes()) {
        QWidget* control = editor.control(r.element, r.name);
        if (auto* spin = qobject_cast<QSpinBox*>(control)) {
            // The limits come from the converter's own table, so a range changed there has to
            // reach the control as well.
            QCOMPARE(spin->minimum(), r.minimum);
            QCOMPARE(spin->maximum(), r.maximum);
        } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
            std::vector<std::string> offered;
            for (int i = 0; i < combo->count(); ++i)
                offered.push_back(combo->itemData(i).toString().toStdString());
            // Compares the stored values behind the entries, not their shown texts. Order and
            // number count too, so an additional or misplaced entry fails.
            QVERIFY2(offered == r.choices, r.name);
        } else {
            // What is neither a spin box nor a combo box must be a yes-or-no setting. A new kind
            // of control needs a branch here and in change().
            QCOMPARE(r.type, AttributeType::Boolean);
            QVERIFY(qobject_cast<QCheckBox*>(control));
        }
    }
    auto* spin = qobject_cast<QSpinBox*>(editor.control("Images", "ColorResolution"));
    spin->setFocus();
    spin->selectAll();
    // Types a number above the maximum. Whether the spin box refuses a digit or corrects the
    // result is left open; only the final value must stay within the limit.
    QTest::keyClicks(spin, "99999");
    spin->interpretText();
    QVERIFY(spin->value() <= rule("Images", "ColorResolution").maximum);
    QVERIFY(spin->suffix().contains("dpi"));
}

void CompanionSettingsTest::roundTrip_data()
{
    QTest::addColumn<QString>("open");       // a built-in base name, or a user preset's name
    QTest::addColumn<QByteArray>("content"); // the user preset's file, for a user preset
    QTest::addColumn<QString>("element");    // the setting changed
    QTest::addColumn<QString>("name");
    // Given as stored in the file, since change() finds combo entries by their data.
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("kept"); // texts the saved file must still hold
    // One row for each built-in preset. The empty content tells roundTrip() that there is no user
    // file to create.
    for (const char* builtIn : presets::pDefSettingArray)
        QTest::newRow(builtIn) << QString(builtIn) << QByteArray() << "Images"
                               << "ColorResolution"
                               << "123" << QStringList{};
    // Changes a setting in the very element that also holds the unknown Linearize attribute, so an
    // element rewritten from known settings alone would lose it.
    QTest::newRow("unknown elements and attributes")
        << "Future" << QByteArray::fromStdString(kUnknown) << "General"
        << "Compatibility"
        << "1.3"
        << QStringList{"Version=\"2\"",
                       "Vendor=\"future\"",
                       "<!-- made by a newer version -->",
                       "Lang=\"en\"",
                       "Linearize=\"later\"",
                       "<Profile Name=\"x\"/>",
                       "<Future Level=\"3\">text kept</Future>"};
    QTest::newRow("values out of range")
        << "Broken" << QByteArray::fromStdString(kOutOfRange) << "Images"
        << "GrayResolution"
        << "250"
        << QStringList{"ColorResolution=\"99999\"", "Downsample=\"lanczos\"", "EmbedAll=\"yes\""};
}

void CompanionSettingsTest::roundTrip()
{
    QFETCH(QString, open);
    QFETCH(QByteArray, content);
    QFETCH(QString, element);
    QFETCH(QString, name);
    QFETCH(QString, value);
    QFETCH(QStringList, kept);
    Sandbox sandbox;
    if (!content.isEmpty())
        sandbox.makeFile(kPresetFolder + open.toStdString() + ".xml", content.toStdString());

    companion::PresetEditor editor(open);
    observePosts(editor);
    // Read before saving, because a user preset saved as Trip is renamed and its old file is then
    // gone.
    PresetDocument before;
    QVERIFY(before.read(editor.sourceFile()));
    editor.nameField()->setText("Trip");
    change(editor, qPrintable(element), qPrintable(name), value);
    QVERIFY(editor.save());
    QCOMPARE(posted(), QStringList{"saved: Trip"});

    const Path saved = sandbox.userPresetDir() + "/Trip.xml";
    PresetDocument after;
    QVERIFY(after.read(saved));
    // Every setting reads back as it was, but the one changed.
    for (const AttributeRule& r : presets::Attributes()) {
        const bool changed = element == QLatin1String(r.element) && name == QLatin1String(r.name);
        // An absent attribute equals only another absent one, so the editor may not fill in
        // defaults. The Future row, for example, has no Fonts element: EmbedAll is "(absent)"
        // before and must be so after.
        QCOMPARE(after.storedValue(r).value_or("(absent)"),
                 changed ? value.toStdString() : before.storedValue(r).value_or("(absent)"));
    }
    QCOMPARE(after.description(), before.description());
    const QString text = QString::fromStdString(readFile(saved));
    // Looked up in the raw text, since storedValue() can be asked only for attributes in the
    // table, and much of this is not there.
    for (const QString& k : kept)
        QVERIFY2(text.contains(k), qPrintable(k + " lost in\n" + text));
    // The converter reads what the editor wrote, through the same table.
    const auto read = presets::ReadPresetSettings(saved);
    // The change to GrayResolution was valid, but ColorResolution is still 99999, so the converter
    // must go on refusing the file.
    if (content == QByteArray::fromStdString(kOutOfRange)) {
        QVERIFY(!read);
    } else {
        QVERIFY2(read, qPrintable(platform::loggedText(read.failure())));
        // The converter's reader and the editor's document must arrive at equal settings from the
        // same file.
        QVERIFY(*read == after.settings());
    }
    // No temporary file is left beside it.
    QStringList files;
    for (const Path& p : platform::subpathsAtPath(sandbox.userPresetDir()))
        files << QString::fromStdString(p);
    files.sort();
    // A user preset saved under another name is renamed: its old file is gone too.
    const QStringList expected = {"Trip.xml"};
    QCOMPARE(files, expected);
}

void CompanionSettingsTest::outOfRangeValuesAreShownAndKept()
{
    Sandbox sandbox;
    const Path file = sandbox.makeFile(kPresetFolder + std::string("Broken.xml"), kOutOfRange);
    companion::PresetEditor editor("Broken");
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));

    QVERIFY(editor.notice()->isVisible());
    QVERIFY(editor.notice()->text().contains("Images/ColorResolution"));
    auto* spin = qobject_cast<QSpinBox*>(editor.control("Images", "ColorResolution"));
    auto* combo = qobject_cast<QComboBox*>(editor.control("Images", "Downsample"));
    auto* box = qobject_cast<QCheckBox*>(editor.control("Fonts", "EmbedAll"));
    QVERIFY(spin->text().contains("99999"));
    QVERIFY(combo->currentText().contains("lanczos"));
    // Neither true nor false can stand for "yes", so the box takes its third state.
    QCOMPARE(box->checkState(), Qt::PartiallyChecked);
    editor.tabs()->setCurrentIndex(1);
    for (const auto& [element, name, raw] : {std::tuple{"Images", "ColorResolution", "99999"},
                                             {"Images", "Downsample", "lanczos"},
                                             {"Fonts", "EmbedAll", "yes"}}) {
        QLabel* problem = editor.problemLabel(element, name);
        // isHidden() and not isVisible(): only one page is in front, so the label on the Fonts
        // page is not visible while the Images page is open, even though it has not been hidden.
        QVERIFY(!problem->isHidden());
        QVERIFY(problem->text().contains(raw));
        QVERIFY(editor.control(element, name)->accessibleDescription().contains(raw));
        // The value shown is the stored text itself, not one brought into range.
        QCOMPARE(editor.shownValue(element, name), std::string(raw));
    }

    // Saved untouched, the file keeps the values as they were.
    const std::string original = readFile(file);
    QVERIFY(editor.save());
    QCOMPARE(stored(file, "Images", "ColorResolution"), std::string("99999"));
    QCOMPARE(stored(file, "Images", "Downsample"), std::string("lanczos"));
    QCOMPARE(stored(file, "Fonts", "EmbedAll"), std::string("yes"));

    // Chosen away, the value is gone and so is its mark.
    change(editor, "Images", "ColorResolution", "300");
    QVERIFY(editor.problemLabel("Images", "ColorResolution")->isHidden());
    // Either state will do after the click, which is why the saved value is compared below with
    // what the editor shows and not with a fixed word.
    box->click();
    QVERIFY(box->checkState() != Qt::PartiallyChecked);
    QVERIFY(editor.problemLabel("Fonts", "EmbedAll")->isHidden());
    QVERIFY(editor.save());
    QCOMPARE(stored(file, "Images", "ColorResolution"), std::string("300"));
    QCOMPARE(stored(file, "Fonts", "EmbedAll"), editor.shownValue("Fonts", "EmbedAll"));
    // Mending two of the values must not touch the third, which nobody changed.
    QCOMPARE(stored(file, "Images", "Downsample"), std::string("lanczos"));
}

void CompanionSettingsTest::renameMovesTheUserPreset()
{
    Sandbox sandbox;
    const Path draft = sandbox.makeFile(kPresetFolder + std::string("Draft.xml"), kUnknown);
    companion::PresetEditor editor("Draft");
    observePosts(editor);
    // The editor is never shown in this test, so isVisible() would be false for every button.
    // isVisibleTo() tells whether the button would appear if the editor did.
    QVERIFY(!editor.resetButton()->isVisibleTo(&editor));
    QVERIFY(editor.deleteButton()->isVisibleTo(&editor));
    editor.nameField()->setText("Final");
    QVERIFY(editor.save());
    QVERIFY(!files::ItemExists(draft));
    const std::string final = readFile(sandbox.userPresetDir() + "/Final.xml");
    QVERIFY(final.find("<Future Level=\"3\">text kept</Future>") != std::string::npos);
    QCOMPARE(posted(), QStringList{"saved: Final"});
    // Renaming to a free name asks nothing.
    QCOMPARE(platform::script().alerts.size(), size_t(0));

    // Onto a name that is taken, only after the user agrees to replace it.
    const Path other = sandbox.makeFile(kPresetFolder + std::string("Other.xml"), kOutOfRange);
    companion::PresetEditor again("Final");
    again.nameField()->setText("Other");
    platform::script().alertAnswers = {platform::AlertAnswer::Reject};
    QVERIFY(!again.save());
    // Refusing leaves both presets in place: the one being renamed under its old name, and the
    // other with its content unchanged.
    QVERIFY(files::ItemExists(sandbox.userPresetDir() + "/Final.xml"));
    QCOMPARE(readFile(other), kOutOfRange);
}

// The old file goes only once the new one is written.
void CompanionSettingsTest::renameThatCannotBeWrittenKeepsTheOldPreset()
{
    Sandbox sandbox;
    const Path draft = sandbox.makeFile(kPresetFolder + std::string("Draft.xml"), kUnknown);
    companion::PresetEditor editor("Draft");
    observePosts(editor);
    // Passes the editor's own checks on names but, with .xml added, makes 304 characters, beyond
    // the 255 bytes that common file systems allow. The failure therefore comes from the system,
    // as ENAMETOOLONG.
    editor.nameField()->setText(QString(300, 'x'));
    platform::script().alertAnswers = {platform::AlertAnswer::Accept};
    QVERIFY(!editor.save());
    QCOMPARE(platform::script().alerts.size(), size_t(1));
    QCOMPARE(platform::script().alerts[0].messageText, QString("The preset could not be saved."));
    QVERIFY2(platform::script().alerts[0].informativeText.endsWith(std::strerror(ENAMETOOLONG)),
             qPrintable(platform::script().alerts[0].informativeText));
    QCOMPARE(readFile(draft), kUnknown);
    // Just the old preset is there, so the failed attempt has left no partial or temporary file
    // beside it.
    QCOMPARE(platform::subpathsAtPath(sandbox.userPresetDir()).size(), size_t(1));
    QCOMPARE(posted(), QStringList{});
}

void CompanionSettingsTest::deleteAsksFirst_data()
{
    QTest::addColumn<platform::AlertAnswer>("answer");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("delete") << platform::AlertAnswer::Accept << true;
    QTest::newRow("cancel") << platform::AlertAnswer::Reject << false;
}

void CompanionSettingsTest::deleteAsksFirst()
{
    QFETCH(platform::AlertAnswer, answer);
    QFETCH(bool, deleted);
    Sandbox sandbox;
    const Path draft = sandbox.makeFile(kPresetFolder + std::string("Draft.xml"), kUnknown);
    companion::PresetEditor editor("Draft");
    observePosts(editor);
    editor.show();
    // Set before the click, because the question is asked and answered while the click is being
    // handled.
    platform::script().alertAnswers = {answer};
    QTest::mouseClick(editor.deleteButton(), Qt::LeftButton);
    QCOMPARE(platform::script().alerts.size(), size_t(1));
    QCOMPARE(platform::script().alerts[0].messageText,
             QString("Do you want to delete the preset \u201cDraft\u201d?"));
    QCOMPARE(files::ItemExists(draft), !deleted);
    // Deleting closes the editor as well. After a refusal it stays open, with the file in place
    // and nothing announced.
    QCOMPARE(editor.isVisible(), !deleted);
    QCOMPARE(posted(), deleted ? QStringList{"deleted"} : QStringList{});
}

void CompanionSettingsTest::builtInOpensAsACopyAndResets()
{
    Sandbox sandbox;
    // Its text is taken first, to check after the save that editing a copy left the built-in file
    // as it was, byte for byte.
    const Path builtInFile = presets::ComposedBuiltInPresetPath(0);
    const std::string builtInText = readFile(builtInFile);
    {
        companion::PresetEditor editor("High Quality Print");
        QVERIFY(!editor.deleteButton()->isVisibleTo(&editor));
        QVERIFY(editor.resetButton()->isVisibleTo(&editor));
        QCOMPARE(editor.nameField()->text(), QString("High Quality Print Copy"));
        change(editor, "Images", "ColorResolution", "72");
        QVERIFY(editor.save());
    }
    QCOMPARE(readFile(builtInFile), builtInText);
    const Path copy = sandbox.userPresetDir() + "/High Quality Print Copy.xml";
    QCOMPARE(stored(copy, "Images", "ColorResolution"), std::string("72"));

    companion::PresetEditor editor("High Quality Print Copy");
    // The copy is a user preset now and still offers a reset, unlike Draft in
    // renameMovesTheUserPreset(), which comes from no built-in preset.
    QVERIFY(editor.resetButton()->isVisibleTo(&editor));
    // An unsaved change on top of the saved 72 dpi. The reset has to undo both, bringing back 300
    // and flate, and not merely return to the copy's file.
    change(editor, "Images", "Compression", "jpeg");
    QTest::mouseClick(editor.resetButton(), Qt::LeftButton);
    QCOMPARE(editor.shownValue("Images", "ColorResolution"), std::string("300"));
    QCOMPARE(editor.shownValue("Images", "Compression"), std::string("flate"));
    QVERIFY(editor.save());
    PresetDocument original;
    QVERIFY(original.read(builtInFile));
    PresetDocument saved;
    QVERIFY(saved.read(copy));
    // Compares the settings as read, not the text, so the two files may differ in layout or
    // description.
    QVERIFY(saved.settings() == original.settings());
}

void CompanionSettingsTest::pdfaFixesWhatItRequires()
{
    Sandbox sandbox;
    companion::PresetEditor editor("Standard");
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    auto* conformance = qobject_cast<QComboBox*>(editor.control("Standards", "Conformance"));
    QStringList levels;
    for (int i = 0; i < conformance->count(); ++i)
        levels << conformance->itemText(i);
    QCOMPARE(levels, QStringList({"None", "PDF/A-1b", "PDF/A-2b", "PDF/A-3b"}));
    // Both are set against what PDF/A demands, so that fixing them and later giving them back are
    // changes that can be seen.
    change(editor, "Security", "Encrypt", "true");
    change(editor, "Fonts", "EmbedAll", "false");

    // The complete list of what a PDF/A level fixes. Every one of these must be disabled under a
    // level and enabled again without one.
    const std::vector<std::tuple<const char*, const char*>> fixed = {
        {"General", "Compatibility"}, {"General", "Optimize"},   {"Fonts", "EmbedAll"},
        {"Color", "Conversion"},      {"Color", "OutputIntent"}, {"Security", "Encrypt"}};
    // Chosen by the text shown, as a user would; change() would need the value stored behind it.
    conformance->setCurrentIndex(conformance->findText("PDF/A-2b"));
    for (const auto& [element, name] : fixed) {
        QVERIFY2(!editor.control(element, name)->isEnabled(), name);
        QVERIFY(editor.control(element, name)->accessibleDescription().contains("PDF/A-2b"));
    }
    QCOMPARE(editor.shownValue("Fonts", "EmbedAll"), std::string("true"));
    QCOMPARE(editor.shownValue("Color", "OutputIntent"), std::string("sRGB IEC61966-2.1"));
    QCOMPARE(editor.shownValue("Security", "Encrypt"), std::string("false"));
    QCOMPARE(editor.shownValue("General", "Compatibility"), std::string("1.7"));
    for (const char* group : {"General", "Fonts", "Color", "Security"}) {
        QVERIFY(!editor.fixedReason(group)->isHidden());
        QVERIFY(editor.fixedReason(group)->text().contains("PDF/A-2b"));
    }
    QVERIFY(editor.fixedReason("Images")->isHidden());

    // Goes from one level to another without passing None. The compatibility follows from 1.7 to
    // 1.4, but the values to give back must remain those from before the first level: 1.6 is
    // expected below, not 1.7.
    conformance->setCurrentIndex(conformance->findText("PDF/A-1b"));
    QCOMPARE(editor.shownValue("General", "Compatibility"), std::string("1.4"));

    // Turned off, the values it replaced come back and can be changed again.
    conformance->setCurrentIndex(conformance->findText("None"));
    QCOMPARE(editor.shownValue("Security", "Encrypt"), std::string("true"));
    QCOMPARE(editor.shownValue("Fonts", "EmbedAll"), std::string("false"));
    QCOMPARE(editor.shownValue("General", "Compatibility"), std::string("1.6"));
    for (const auto& [element, name] : fixed)
        QVERIFY2(editor.control(element, name)->isEnabled(), name);
    QVERIFY(editor.fixedReason("Fonts")->isHidden());

    // Encrypt is true and EmbedAll false again at this point, so the saved file proves that the
    // fixed values are written and not the remembered ones.
    conformance->setCurrentIndex(conformance->findText("PDF/A-3b"));
    editor.nameField()->setText("Archive");
    QVERIFY(editor.save());
    const auto read = presets::ReadPresetSettings(sandbox.userPresetDir() + "/Archive.xml");
    QVERIFY(read);
    QCOMPARE(read->pdfaPart(), 3);
    QVERIFY(read->fonts.embedAll);
    QVERIFY(!read->security.encrypt);
    QCOMPARE(read->color.outputIntent, std::string("sRGB IEC61966-2.1"));

    // Opened again, the controls are fixed from the start.
    companion::PresetEditor reopened("Archive");
    // The constructor alone has to apply the fixing, since nobody touches the conformance control
    // here.
    QVERIFY(!reopened.control("Fonts", "EmbedAll")->isEnabled());
    QVERIFY(!reopened.fixedReason("Fonts")->isHidden());
}

void CompanionSettingsTest::changedSettingReachesTheOutput_data()
{
    QTest::addColumn<QString>("element");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    // The two rows are checked in different ways: the version by the header of the PDF, the fonts
    // by asking which ones are not embedded.
    QTest::newRow("compatibility") << "General"
                                   << "Compatibility"
                                   << "1.4";
    QTest::newRow("fonts not embedded") << "Fonts"
                                        << "EmbedAll"
                                        << "false";
}

void CompanionSettingsTest::changedSettingReachesTheOutput()
{
    QFETCH(QString, element);
    QFETCH(QString, name);
    QFETCH(QString, value);
    Sandbox sandbox;
    const Path eps = sandbox.root() + "/figure.eps";
    convertsupport::makeEps(eps, 180, 60);
    // Converts the same figure with the preset given. The cancel flag stays false, so the
    // conversion is not interrupted, and a failure is reported with its logged text.
    const auto convertWith = [&](const Path& preset, const Path& out) {
        const request::Request request = convertsupport::requestFor(preset, eps, out);
        const std::atomic<bool> cancel{false};
        const convert::Outcome o = convert::Convert(request, cancel);
        QVERIFY2(o.done(), qPrintable(platform::loggedText(o.failure)));
    };

    companion::PresetEditor editor("Standard");
    editor.nameField()->setText("Changed");
    change(editor, qPrintable(element), qPrintable(name), value);
    QVERIFY(editor.save());
    const Path before = sandbox.root() + "/before.pdf";
    const Path after = sandbox.root() + "/after.pdf";
    // The index has to be that of the preset the editor was opened on, so that the two PDFs differ
    // by the changed setting alone.
    convertWith(presets::ComposedBuiltInPresetPath(3), before);
    convertWith(sandbox.userPresetDir() + "/Changed.xml", after);
    if (name == "Compatibility") {
        QCOMPARE(pdfHeader(before), QString("%PDF-1.6"));
        QCOMPARE(pdfHeader(after), QString("%PDF-1.4"));
    } else {
        // Both sides are needed: the figure must have all its fonts embedded before and at least
        // one left out after. A figure without text would fail the second check instead of passing
        // unnoticed.
        QVERIFY(convertsupport::fontsNotEmbedded(before).empty());
        QVERIFY(!convertsupport::fontsNotEmbedded(after).empty());
    }
}

QTEST_MAIN(CompanionSettingsTest)
#include "tst_companion_settings.moc"
