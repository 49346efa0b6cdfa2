// The preset editor in German: a copy of a built-in preset is named after its German title.
// A process of its own, because the titles are taken once, in the language of the first ask.
#include "companion/PresetEditor.h"
#include "support/TestSupport.h"

#include <QtTest>

#include <QLineEdit>
#include <QTranslator>

using testsupport::Sandbox;

class CompanionGermanTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void copyIsNamedAfterTheShownTitle_data();
    void copyIsNamedAfterTheShownTitle();

private:
    QTranslator m_translator;
};

void CompanionGermanTest::initTestCase()
{
    const QString dir = platform::toDisplay(testsupport::buildDataDirectory() + "/translations");
    QVERIFY(m_translator.load(QStringLiteral("save-as-orlix-pdf_de"), dir));
    QVERIFY(QCoreApplication::installTranslator(&m_translator));
}

void CompanionGermanTest::copyIsNamedAfterTheShownTitle_data()
{
    QTest::addColumn<QString>("preset");
    QTest::addColumn<QString>("name");
    QTest::newRow("Smallest File Size")
        << "Smallest File Size" << QString("Kleinste Dateigr\u00f6\u00dfe Kopie");
    QTest::newRow("a title with a slash") << "PDF-A-1b" << QString("PDF-A-1b Kopie");
    QTest::newRow("a user preset keeps its name") << "Entwurf" << QString("Entwurf");
}

void CompanionGermanTest::copyIsNamedAfterTheShownTitle()
{
    QFETCH(QString, preset);
    QFETCH(QString, name);
    Sandbox sandbox;
    sandbox.makeFile("data/Orlix Software/Pressline/VN/SettingTemplate/Entwurf.xml",
                     "<Preset><Description Desc=\"x\"/></Preset>");
    companion::PresetEditor editor(preset);
    QCOMPARE(editor.nameField()->text(), name);
    // The name it offers can be saved as it is.
    QVERIFY(editor.save());
    QVERIFY(
        platform::fileExistsAtPath(sandbox.userPresetDir() + "/" + name.toStdString() + ".xml"));
}

QTEST_MAIN(CompanionGermanTest)
#include "tst_companion_german.moc"
