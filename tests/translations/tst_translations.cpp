// The German catalogue against the code: every key the program can look up has a finished
// translation in the shipped .qm, the placeholders and shortcuts survive translation, and the
// dialog, its lists and its alerts come up in German. Other languages stay English.
//
// The keys are gathered the way a developer refreshes the catalogue (UpdateTranslations.cmake,
// which runs lupdate over the code), and independently of it: from the key constants the code
// compiles in, from the macros that wrap QT_TRANSLATE_NOOP and from the preset files.
#include "dialog/SaveOrlixEx.h"
#include "handoff/EditorRequest.h"
#include "presets/PresetCatalogue.h"
#include "support/TestSupport.h"

#include <QDirIterator>
#include <QGroupBox>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTranslator>
#include <QXmlStreamReader>
#include <QtTest>

#include <cerrno>
#include <cstring>

#include <unistd.h>

using testsupport::Sandbox;

namespace {

// The constants and the preset descriptions are checked under this context. It is part of a key's
// identity, so a catalogue that filed them under another name would make them count as missing.
const QString kContext = QStringLiteral("SaveAsOrlixPDF");
const QString kSourceDir = QStringLiteral(SAOP_SOURCE_DIR);
// Built from kSourceDir, which must stay above it: constants in one file are initialised from top
// to bottom.
const QString kGermanTs =
    kSourceDir + QStringLiteral("/resources/translations/save-as-orlix-pdf_de.ts");

// A key is the context and the source text together, so the same text in two contexts makes two
// keys. Messages that differ in nothing but their translator comment fall together here.
struct Key
{
    QString context;
    QString source;
    friend bool operator==(const Key&, const Key&) = default;
    // QSet finds this hash by argument-dependent lookup. It must use the same fields as
    // operator==, or equal keys could land in different buckets and the set differences below
    // would go wrong.
    friend size_t qHash(const Key& key, size_t seed = 0)
    {
        return qHashMulti(seed, key.context, key.source);
    }
};

struct Message
{
    Key key;
    QString translation;     // the first plural form of a message about a number
    QString type;            // "unfinished", "vanished", "obsolete" or empty for a finished one
    QStringList pluralForms; // empty unless the message is about a number ("%n")
};

QString describe(const Key& key)
{
    return key.context + QStringLiteral(": \"") + key.source + QLatin1Char('"');
}

// Walks the XML once and adds a message when its translation element has been read. A file that
// can't be opened gives an empty list without a warning, so callers check for emptiness. Messages
// of any type are returned, vanished and obsolete ones too.
QList<Message> readTs(const QString& path)
{
    QList<Message> messages;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return messages;
    QXmlStreamReader xml(&file);
    QString context;
    Message message;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        // Cleared so that a context without a name doesn't inherit the name of the one before it.
        if (xml.name() == QLatin1String("context")) {
            context.clear();
        } else if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("message")) {
            // Starts from a fresh value, because the translation and the plural forms are appended
            // to below and would otherwise carry over from the previous message.
            message = Message{{context, QString()}, QString(), QString(), {}};
        } else if (xml.name() == QLatin1String("source")) {
            message.key.source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
            // A finished message has no type attribute, and a missing attribute reads as an empty
            // string.
            message.type = xml.attributes().value(QLatin1String("type")).toString();
            // Plain text, or one <numerusform> for each plural form of the language.
            while (!xml.atEnd() && !(xml.readNext() == QXmlStreamReader::EndElement &&
                                     xml.name() == QLatin1String("translation"))) {
                // readElementText consumes the text inside a numerusform, so the characters seen
                // here stand directly in the translation element. For a plural message that is
                // just the white space between its forms.
                if (xml.isCharacters())
                    message.translation += xml.text();
                else if (xml.isStartElement() && xml.name() == QLatin1String("numerusform"))
                    message.pluralForms << xml.readElementText();
            }
            // Replaces the white space gathered between the forms with the first form.
            if (!message.pluralForms.isEmpty())
                message.translation = message.pluralForms.first();
            // The source has to come before the translation within a message, since the key is
            // stored as it stands at this point.
            messages.append(message);
        }
    }
    // A parse error ends the loop early. The messages read before it are still returned, so damage
    // shows up as a warning and a shorter list.
    if (xml.hasError())
        qWarning() << path << xml.errorString();
    return messages;
}

// Every key that a refresh of the catalogue would hold, written into a fresh .ts.
QSet<Key> keysOfAFreshCatalogue(const QString& scratch)
{
    // Runs CMake in script mode and reads back the file it writes into the scratch folder. An
    // empty set stands for failure, which the calling test reports.
    QProcess update;
    update.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The -D definitions must come before -P, or the script would not see them.
    update.start(QStringLiteral(SAOP_CMAKE),
                 {QStringLiteral("-DLUPDATE=" SAOP_LUPDATE),
                  QStringLiteral("-DWORK_DIR=") + scratch,
                  QStringLiteral("-DTS_OUTPUT=") + scratch + QStringLiteral("/fresh.ts"),
                  QStringLiteral("-P"),
                  kSourceDir + QStringLiteral("/resources/translations/UpdateTranslations.cmake")});
    // -1 waits without a time limit. waitForFinished also returns false when the process could not
    // be started, so a missing CMake ends here as well.
    if (!update.waitForFinished(-1) || update.exitStatus() != QProcess::NormalExit ||
        update.exitCode() != 0)
        return {};
    QSet<Key> keys;
    for (const Message& m : readTs(scratch + QStringLiteral("/fresh.ts")))
        keys.insert(m.key);
    return keys;
}

// A file that can't be read gives an empty string and so adds no keys; it does not fail the test.
QString programSource(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Takes the top-level folders that have a CMakeLists.txt, apart from the ones listed here and
// those whose name starts with "build", such as "build-debug". Sources lying directly in the root
// are not searched. A new top-level folder that isn't part of the program belongs in the list if
// it has a CMakeLists.txt.
QStringList programSourceFiles()
{
    static const QStringList notProgram = {"tests",     "bench",     "tools",
                                           "resources", "packaging", "scripts"};
    QStringList files;
    const QDir root(kSourceDir);
    for (const QString& dir : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (notProgram.contains(dir) || dir.startsWith(QLatin1String("build")) ||
            !root.exists(dir + QStringLiteral("/CMakeLists.txt")))
            continue;
        // The exclusions apply to top-level names alone; below an accepted folder the search goes
        // into each subfolder.
        QDirIterator it(root.filePath(dir), {"*.cpp", "*.h"}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(it.next());
    }
    return files;
}

// The adjacent string literals of a call, joined and unescaped as the compiler does.
QString joinLiterals(const QString& literals)
{
    // Matches either a plain character or a backslash with the character after it, so an escaped
    // quote doesn't end the literal. The input "Save " "as" gives two matches, joined to: Save as.
    static const QRegularExpression literal(QStringLiteral("\"((?:[^\"\\\\]|\\\\.)*)\""));
    QString text;
    for (const QRegularExpressionMatch& m : literal.globalMatch(literals)) {
        QString part = m.captured(1);
        part.replace(QLatin1String("\\n"), QLatin1String("\n"));
        part.replace(QLatin1String("\\\""), QLatin1String("\""));
        part.replace(QLatin1String("\\\\"), QLatin1String("\\"));
        text += part;
    }
    return text;
}

// lupdate does not expand macros: a macro that wraps QT_TRANSLATE_NOOP hides its callers' keys.
// They are found here, so that the catalogue must list them.
QSet<Key> keysBehindMacros()
{
    // Captures the macro's name, its single parameter and the context. The back reference \2
    // demands that the parameter itself is what gets wrapped, as in #define TR(x)
    // QT_TRANSLATE_NOOP("Ctx", x). The wrapped call must begin on the same line as the macro's
    // name, so a definition continued on the next line before that point is not found.
    static const QRegularExpression definition(
        QStringLiteral("#\\s*define\\s+(\\w+)\\(\\s*(\\w+)\\s*\\)[^\\n]*QT_TRANSLATE_NOOP\\(\\s*\"("
                       "\\w+)\"\\s*,\\s*\\2\\s*\\)"));
    QSet<Key> keys;
    for (const QString& path : programSourceFiles()) {
        const QString code = programSource(path);
        for (const QRegularExpressionMatch& d : definition.globalMatch(code)) {
            // Accepts string literals as the argument and nothing else. That leaves out the
            // definition itself, whose argument is a parameter name, and calls that pass a
            // variable.
            const QRegularExpression call(
                QRegularExpression::escape(d.captured(1)) +
                QStringLiteral("\\(\\s*((?:\"(?:[^\"\\\\]|\\\\.)*\"\\s*)+)\\)"));
            // Calls are looked for in the file that defines the macro. A macro defined in a header
            // and used elsewhere would need a wider search.
            for (const QRegularExpressionMatch& c : call.globalMatch(code))
                keys.insert({d.captured(3), joinLiterals(c.captured(1))});
        }
    }
    return keys;
}

// The keys the code holds as constants and looks up through a variable.
QSet<Key> keysInConstants()
{
    QSet<Key> keys;
    // This list is kept by hand: a new constant that is looked up through a variable must be added
    // here to be checked against the shipped catalogue. The preset titles below come from their
    // own array and follow it.
    for (const char* key :
         {titles::kOverwrite, titles::kNumericSuffix, titles::kPromptUser, titles::kInsertBefore,
          titles::kInsertAfter, titles::kPromptForFileName, titles::kDefaultDescription})
        keys.insert({kContext, QString::fromUtf8(key)});
    for (const char* key : presets::kBuiltInTitleKeys)
        keys.insert({kContext, QString::fromUtf8(key)});
    return keys;
}

// The "Desc" of every "Description" element of the built-in presets.
QStringList presetDescriptions(const QString& dir)
{
    // Kept as a list so that the caller can compare the number of descriptions with the number of
    // built-in presets; a set would hide duplicates.
    QStringList descriptions;
    for (const QFileInfo& info : QDir(dir).entryInfoList({"*.xml"}, QDir::Files)) {
        QFile file(info.filePath());
        // A skipped file leaves the list short, which the caller's count then shows.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QXmlStreamReader xml(&file);
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement &&
                xml.name() == QLatin1String("Description") &&
                xml.attributes().hasAttribute(QLatin1String("Desc")))
                descriptions.append(xml.attributes().value(QLatin1String("Desc")).toString());
        }
    }
    return descriptions;
}

// Tells whether an ampersand marks a shortcut. A doubled one stands for a literal ampersand, so "A
// && B" has no marker while "Save && &Close" has one. An ampersand at the very end has no letter
// to mark and doesn't count.
bool hasMnemonic(const QString& text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == QLatin1Char('&')) {
            if (text[i + 1] != QLatin1Char('&'))
                return true;
            // Steps over the second half of the pair; otherwise it would be taken with the
            // character after it as a marker.
            ++i;
        }
    }
    return false;
}

QString translationsDirectory()
{
    return QString::fromStdString(testsupport::buildDataDirectory()) +
           QStringLiteral("/translations");
}

} // namespace

// Qt Test runs initTestCase first and skips the other slots if it fails, so they can rely on both
// members being loaded. The German default locale set there is also what the dialog and alert
// tests build on. Q_OBJECT in a .cpp file is why the .moc is included at the end.
class TranslationsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        m_committed = readTs(kGermanTs);
        QVERIFY2(!m_committed.isEmpty(), qPrintable(kGermanTs + " holds no messages"));
        QVERIFY(m_shipped.load(QStringLiteral("save-as-orlix-pdf_de"), translationsDirectory()));

        // As a German desktop starts the program: the system language picks the catalogue.
        Sandbox sandbox;
        // Must come before loadTranslations, which is to find German as the language in force.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        platform::loadTranslations();
    }

    // Compares the two key sets in both directions. The differences are gathered first, so one run
    // lists them all; their order may vary, as a QSet has none.
    void catalogueHoldsExactlyTheKeysOfTheCode()
    {
        QTemporaryDir scratch;
        const QSet<Key> fresh = keysOfAFreshCatalogue(scratch.path());
        QVERIFY2(!fresh.isEmpty(), "UpdateTranslations.cmake produced no catalogue");
        QSet<Key> committed;
        for (const Message& m : m_committed)
            committed.insert(m.key);
        QStringList problems;
        for (const Key& key : fresh - committed)
            problems << QStringLiteral("not in the catalogue: ") + describe(key);
        // An entry marked vanished or obsolete is reported here too, because readTs returns it and
        // the fresh catalogue, written from nothing, doesn't hold it.
        for (const Key& key : committed - fresh)
            problems << QStringLiteral("no longer used: ") + describe(key);
        QVERIFY2(
            problems.isEmpty(),
            qPrintable(problems.join('\n') +
                       "\n(cmake --build <build> --target update-translations, then translate)"));
    }

    // Checks the committed .ts itself, form by form, and collects the problems before failing.
    void everyMessageIsTranslatedAndKeepsItsPlaceholders()
    {
        QStringList problems;
        for (const Message& m : m_committed) {
            const bool aboutANumber = m.key.source.contains(QLatin1String("%n"));
            // German has two plural forms: one thing, and any other number of them.
            const QStringList forms = aboutANumber ? m.pluralForms : QStringList{m.translation};
            // A plural message needs exactly two forms and a plain one exactly one, none of them
            // empty. A "%n" message written without numerusform elements has a list of size 0 and
            // is therefore reported.
            if (!m.type.isEmpty() || forms.contains(QString()) ||
                forms.size() != (aboutANumber ? 2 : 1))
                problems << QStringLiteral("untranslated: ") + describe(m.key);
            for (const QString& form : forms) {
                // "%@" must occur as often as in the source, while for "%n" its presence is
                // enough. Each plural form is held to this, so the singular must show its number
                // as well. Shortcuts are compared when the placeholders agree.
                if (form.count(QLatin1String("%@")) != m.key.source.count(QLatin1String("%@")) ||
                    form.contains(QLatin1String("%n")) != aboutANumber)
                    problems << QStringLiteral("placeholders differ: ") + describe(m.key);
                else if (hasMnemonic(form) != hasMnemonic(m.key.source))
                    problems << QStringLiteral("shortcut marker differs: ") + describe(m.key);
            }
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    }

    // Looks the keys up in the built .qm directly. Going through the application's translation
    // would hide a gap, since that falls back to the English source text.
    void everyKeyTheProgramLooksUpIsInTheShippedCatalogue()
    {
        QSet<Key> keys = keysInConstants() + keysBehindMacros();
        const QStringList descriptions = presetDescriptions(kSourceDir + "/resources/presets");
        // Without this count a preset file that is missing or has no description would drop out of
        // the check unnoticed.
        QCOMPARE(descriptions.size(), presets::kBuiltInCount);
        for (const QString& description : descriptions)
            keys.insert({kContext, description});
        // Adds the keys of the .ts, so that a message lost on the way into the .qm is found as
        // well.
        for (const Message& m : m_committed)
            keys.insert(m.key);
        QStringList missing;
        for (const Key& key : keys) {
            // QTranslator returns an empty string for a key it doesn't hold.
            if (m_shipped.translate(qPrintable(key.context), qPrintable(key.source)).isEmpty())
                missing << describe(key);
        }
        QVERIFY2(missing.isEmpty(), qPrintable("not translated:\n" + missing.join('\n')));
    }

    void dialogIsGerman()
    {
        Sandbox sandbox;
        // A German desktop's documents folder, as xdg-user-dirs names it.
        sandbox.makeFile("config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
        // Created after the folder setting is written, so that setUp can offer "Dokumente" as the
        // target folder.
        SaveOrlixEx dialog;
        handoff::CheckEditorInstalled(&dialog);
        dialog.setUp();

        QCOMPARE(dialog.windowTitle(), QStringLiteral("Als Orlix PDF speichern"));
        QCOMPARE(platform::popup::itemTitles(dialog.fileExistsList()),
                 QStringList({"Vorhandene Datei überschreiben", "Fortlaufende Nummer anhängen",
                              "Benutzer fragen", "Vor vorhandener Datei einfügen",
                              "Nach vorhandener Datei einfügen"}));
        QCOMPARE(platform::popup::itemTitles(dialog.targetFolderList()),
                 QStringList({"Nach Dateinamen fragen", "Dokumente"}));
        QCOMPARE(platform::popup::itemTitles(dialog.targetFileList()),
                 QStringList({"Benutzer fragen"}));
        QCOMPARE(platform::popup::itemTitles(dialog.presetList()),
                 QStringList({"Hochwertiger Druck", "PDF/A-1b", "Kleinste Dateigröße", "Standard",
                              "USPTO"}));
        // A first start shows the first preset's description.
        QCOMPARE(dialog.presetList()->currentIndex(), 0);
        QCOMPARE(dialog.descriptionLabel()->text(),
                 QStringLiteral("Hält Bilder scharf und bettet alle Schriften ein, für den Druck "
                                "auf Desktopdruckern und Proof-Geräten. Die Dateien werden größer "
                                "als mit den anderen Einstellungen."));
        // Index 3 is "Standard" in the list checked above. The slot is then called directly to
        // bring the description up to date.
        platform::popup::selectItemAtIndex(dialog.presetList(), 3);
        dialog.DefaultSettingsSelected();
        QCOMPARE(dialog.descriptionLabel()->text(),
                 QStringLiteral("Eine gute Wahl für alltägliche Dokumente, die am Bildschirm "
                                "gelesen und im Büro gedruckt werden."));
        QCOMPARE(dialog.okButton()->text(), QStringLiteral("OK"));
        QCOMPARE(dialog.cancelButton()->text(), QStringLiteral("Abbrechen"));

        // No English text of the catalogue is left anywhere in the dialog.
        QSet<QString> english;
        // Texts that are the same in both languages, such as a button reading "OK", are left out;
        // they would otherwise be reported as untranslated.
        for (const Message& m : m_committed) {
            if (m.translation != m.key.source)
                english.insert(m.key.source);
        }
        QStringList shown{dialog.windowTitle()};
        // findChildren descends through all levels. QAbstractButton covers push buttons, check
        // boxes and radio buttons alike.
        for (QWidget* w : dialog.findChildren<QWidget*>()) {
            shown << w->accessibleName() << w->toolTip();
            if (auto* label = qobject_cast<QLabel*>(w))
                shown << label->text();
            if (auto* button = qobject_cast<QAbstractButton*>(w))
                shown << button->text();
            if (auto* group = qobject_cast<QGroupBox*>(w))
                shown << group->title();
            if (auto* box = qobject_cast<QComboBox*>(w))
                shown << platform::popup::itemTitles(box);
        }
        // The comparison is of whole strings, so an English fragment inside a longer text, or a
        // key whose placeholders have been filled in, is not detected here.
        for (const QString& text : shown)
            QVERIFY2(!english.contains(text), qPrintable("shown in English: " + text));
    }

    // Answers are queued in the script before the call that raises the alert, and the alerts
    // raised are read back from it afterwards. The three cases share one recording, so their order
    // fixes the indices 0 to 2.
    void alertsAreGerman()
    {
        Sandbox sandbox;
        SaveOrlixEx dialog;
        handoff::CheckEditorInstalled(&dialog);
        dialog.setUp();

        const platform::Path existing = sandbox.makeFile("home/Documents/Report.pdf");
        // Index 2 is "Benutzer fragen", the choice that leads to a question when the file exists.
        platform::popup::selectItemAtIndex(dialog.fileExistsList(), 2);
        platform::popup::selectItemAtIndex(dialog.targetFolderList(), 1);
        platform::script().alertAnswers.push_back(platform::AlertAnswer::Reject);
        // True here goes with the rejected alert: the existing file is not to be replaced.
        QVERIFY(dialog.IfFileExistAlert(existing));

        // Points at a path where nothing exists, which makes the check below fail and raise its
        // alert.
        handoff::setEditorPathForTesting(sandbox.root() + "/no editor here");
        platform::script().alertAnswers.push_back(platform::AlertAnswer::Accept);
        QVERIFY(!handoff::CheckEditorInstalled());

        // A reference, so the third alert raised further down shows up in it without fetching the
        // list again.
        const std::vector<platform::AlertRequest>& alerts = platform::script().alerts;
        QCOMPARE(alerts.size(), size_t(2));
        QCOMPARE(alerts[0].messageText,
                 QStringLiteral("„Report.pdf“ ist bereits vorhanden. Möchten Sie es ersetzen?"));
        QCOMPARE(alerts[0].informativeText,
                 QStringLiteral("Im Ordner „Documents“ ist bereits eine Datei oder ein Ordner mit "
                                "demselben Namen vorhanden. Beim Ersetzen wird der aktuelle Inhalt "
                                "überschrieben."));
        QCOMPARE(alerts[0].acceptButton, QString("Ersetzen"));
        QCOMPARE(alerts[0].rejectButton, QString("Abbrechen"));
        QCOMPARE(alerts[1].messageText, QStringLiteral("Fehler"));
        QCOMPARE(alerts[1].informativeText,
                 QStringLiteral("„Als Orlix PDF speichern“ kann nicht verwendet werden, weil Orlix "
                                "PDF Editor nicht richtig installiert ist."));
        QCOMPARE(alerts[1].acceptButton, QString("OK"));
        // An empty reject text means the alert offers a single button.
        QCOMPARE(alerts[1].rejectButton, QString());

        // A document that is no kind the converter takes.
        const platform::Path converter = sandbox.makeDir("bin") + "/save-as-orlix-pdf-convert";
        // Gives the editor path an existing target again, under the converter's name, so that the
        // next alert is about the document and not about the installation.
        QVERIFY(::symlink(SAOP_RECORDER, converter.c_str()) == 0);
        handoff::setEditorPathForTesting(converter);
        platform::script().alertAnswers.push_back(platform::AlertAnswer::Accept);
        QVERIFY(!handoff::CheckConvertibleSource(sandbox.makeFile("Notiz.txt", "Worte.\n")));
        QCOMPARE(alerts.size(), size_t(3));
        QCOMPARE(alerts[2].messageText,
                 QStringLiteral("„Notiz.txt“ kann nicht in ein PDF umgewandelt werden."));
        // Compares the beginning of the text and leaves the rest of the list of kinds open.
        QVERIFY2(alerts[2].informativeText.startsWith(
                     QStringLiteral("Diese Dateiarten können umgewandelt werden: PDF-, "
                                    "PostScript- und EPS-Dokumente")),
                 qPrintable(alerts[2].informativeText));
    }

    // A number of things takes the plural form German uses for it, and the number shows.
    void pluralForms_data()
    {
        // The singular differs in more than its noun: "nur dieses" against "nur das letzte". A
        // wrong choice of form therefore shows in the whole sentence.
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("german");
        QTest::newRow("one") << 1
                             << "1 Dokument wurde übergeben; nur dieses, „x.ps“, wird umgewandelt.";
        QTest::newRow("two") << 2
                             << "2 Dokumente wurden auf einmal übergeben; nur das letzte, „x.ps“, "
                                "wird umgewandelt.";
        QTest::newRow("36") << 36
                            << "36 Dokumente wurden auf einmal übergeben; nur das letzte, "
                               "„x.ps“, wird umgewandelt.";
    }
    void pluralForms()
    {
        QFETCH(int, count);
        QFETCH(QString, german);
        // localized picks the plural form and puts in the count; format then fills the remaining
        // placeholder with the file name.
        QCOMPARE(platform::format(platform::localized(titles::kOnlyLastConverted, count), {"x.ps"}),
                 german);
    }

    // A failure is put into words only where it is shown: German for the user, English in the
    // log, the system's own words and a name that is not UTF-8 as they are in both.
    void failuresAreGermanWhereShownAndEnglishInTheLog()
    {
        Sandbox sandbox;
        const platform::Path from = sandbox.makeFile("Bericht.pdf", "A");
        // The byte 0xE9 followed by a full stop is not valid UTF-8, so this name can't pass
        // through a plain UTF-8 conversion unchanged.
        const platform::Path to = sandbox.makeFile("Alt\xe9.pdf", "B");
        // The destination already exists, and the move must refuse with EEXIST and not overwrite
        // it.
        const auto refused = platform::moveItemAtPath(from, to);
        QVERIFY(!refused);
        // Asked of the system and not written out, because its wording depends on the platform and
        // the locale.
        const QString system = QString::fromLocal8Bit(std::strerror(EEXIST));
        QCOMPARE(platform::shownText(refused.failure()),
                 "„" + platform::toDisplay(from) + "“ konnte nicht nach „" +
                     platform::toDisplay(to) + "“ verschoben werden.\n\n" + system);
        QCOMPARE(platform::loggedText(refused.failure()),
                 "“" + platform::toDisplay(from) + "” could not be moved to “" +
                     platform::toDisplay(to) + "”. (" + system + ")");
        // Converting the shown sentence back must give the original bytes of the path, 0xE9
        // included. This holds as long as toDisplay and fromDisplay are exact inverses.
        QVERIFY(platform::fromDisplay(platform::shownSentence(refused.failure())).find(to) !=
                std::string::npos);
    }

    void missingPresetFileGivesAnEmptyDescription()
    {
        Sandbox sandbox;
        const platform::Path data = sandbox.makeDir("data folder without presets");
        // Set before the dialog is created, so that its set-up already meets the folder without
        // presets.
        platform::setResourcesDirectoryForTesting(data);
        SaveOrlixEx dialog;
        handoff::CheckEditorInstalled(&dialog);
        dialog.setUp();
        QCOMPARE(dialog.presetList()->currentIndex(), 0);
        QCOMPARE(dialog.descriptionLabel()->text(), QString());
        // Choosing another preset must leave the description empty as well, and must not fail.
        platform::popup::selectItemAtIndex(dialog.presetList(), 3);
        dialog.DefaultSettingsSelected();
        QCOMPARE(dialog.descriptionLabel()->text(), QString());
    }

    void otherLanguagesStayEnglish()
    {
        // A catalogue ships for each .ts and for nothing else; for any other language the
        // program finds none and shows its English keys.
        QStringList sources =
            QDir(kSourceDir + "/resources/translations").entryList({"*.ts"}, QDir::Files);
        // Turns each .ts name into the .qm name expected for it. Both folder listings are sorted
        // by name, so the lists can be compared directly.
        sources.replaceInStrings(QRegularExpression(QStringLiteral("\\.ts$")), ".qm");
        QCOMPARE(QDir(translationsDirectory()).entryList({"*.qm"}, QDir::Files), sources);
        for (const QLocale& locale : {QLocale(QLocale::English, QLocale::UnitedStates),
                                      QLocale(QLocale::French, QLocale::France),
                                      QLocale(QLocale::Dutch, QLocale::Netherlands)}) {
            // For "fr_FR" the part before the underscore is "fr", giving save-as-orlix-pdf_fr.qm.
            // A language that has gained a catalogue is skipped, so adding one doesn't break this
            // test.
            if (sources.contains("save-as-orlix-pdf_" + locale.name().section('_', 0, 0) + ".qm"))
                continue;
            QTranslator translator;
            QVERIFY2(!translator.load(locale, QStringLiteral("save-as-orlix-pdf"),
                                      QStringLiteral("_"), translationsDirectory()),
                     qPrintable(locale.name()));
        }
    }

private:
    // The messages of the committed .ts, read once in initTestCase and not changed afterwards.
    QList<Message> m_committed;
    // The built .qm, used for direct lookups; loadTranslations does the loading for the program's
    // own texts.
    QTranslator m_shipped;
};

// Creates the application object that the dialog's widgets need before any of them can be built.
QTEST_MAIN(TranslationsTest)
#include "tst_translations.moc"
