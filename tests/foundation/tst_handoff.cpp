// The request string, the installation check and the launch of the editor as a real child.
#include "handoff/EditorRequest.h"
#include "support/TestSupport.h"

#include <QtTest>

#include <sys/stat.h>

using testsupport::Sandbox;

class HandoffTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void request_data();
    void request();
    void installationCheck_data();
    void installationCheck();
    void launchPassesOneByteExactArgumentAndWaits();
    void editorThatCannotStartIsReported();
};

void HandoffTest::request_data()
{
    QTest::addColumn<QByteArray>("preset");
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QByteArray>("destination");
    QTest::addColumn<int>("policy");
    QTest::addColumn<int>("viewState");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("the documented example")
        << QByteArray("/Applications/Example.app/Contents/Resources/Standard.xml")
        << QByteArray("/tmp/Report.pdf") << QByteArray("/Users/u/Documents/Report.pdf") << 2 << 1
        << QByteArray("FromSaveAsOrlixPDF;default-setting=/Applications/Example.app/Contents/"
                      "Resources/Standard.xml;source=/tmp/Report.pdf;destination=/Users/u/"
                      "Documents/Report.pdf;exists=3;view-result=1");
    const char* const exists[] = {"1", "2", "3", "4", "5"};
    for (int policy = 0; policy < 5; ++policy) {
        QTest::addRow("policy %d", policy)
            << QByteArray("/p.xml") << QByteArray("/s") << QByteArray("/d") << policy << 0
            << (QByteArray("FromSaveAsOrlixPDF;default-setting=/p.xml;source=/s;destination=/d;"
                           "exists=") +
                exists[policy] + ";view-result=0");
    }
    QTest::newRow("no policy selected")
        << QByteArray("/p.xml") << QByteArray("/s") << QByteArray("/d") << -1 << 1
        << QByteArray("FromSaveAsOrlixPDF;default-setting=/p.xml;source=/s;destination=/d;exists=0;"
                      "view-result=1");
    QTest::newRow("a check box state other than on")
        << QByteArray("/p.xml") << QByteArray("/s") << QByteArray("/d") << 0 << 2
        << QByteArray("FromSaveAsOrlixPDF;default-setting=/p.xml;source=/s;destination=/d;exists=1;"
                      "view-result=0");
    QTest::newRow("spaces, semicolons and equals signs stay as they are")
        << QByteArray("/my presets/a;b=c.xml") << QByteArray("/in/x=1; y.ps")
        << QByteArray("/out dir/;exists=9.pdf") << 1 << 1
        << QByteArray("FromSaveAsOrlixPDF;default-setting=/my presets/a;b=c.xml;source=/in/x=1; "
                      "y.ps;destination=/out dir/;exists=9.pdf;exists=2;view-result=1");
    QTest::newRow("bytes that are not UTF-8")
        << QByteArray("/p.xml") << QByteArray("/in/R\xe9sum\xe9\xff.ps")
        << QByteArray("/out/R\xe9sum\xe9\xff.pdf") << 0 << 1
        << QByteArray("FromSaveAsOrlixPDF;default-setting=/p.xml;source=/in/R\xe9sum\xe9\xff.ps;"
                      "destination=/out/R\xe9sum\xe9\xff.pdf;exists=1;view-result=1");
}

void HandoffTest::request()
{
    QFETCH(QByteArray, preset);
    QFETCH(QByteArray, source);
    QFETCH(QByteArray, destination);
    QFETCH(int, policy);
    QFETCH(int, viewState);
    QFETCH(QByteArray, expected);
    const std::string request = handoff::BuildRequest(preset.toStdString(), source.toStdString(),
                                                      destination.toStdString(), policy, viewState);
    QCOMPARE(QByteArray::fromStdString(request), expected);
}

void HandoffTest::installationCheck_data()
{
    QTest::addColumn<QString>("editorKind");
    QTest::addColumn<bool>("installed");
    QTest::newRow("missing") << "missing" << false;
    QTest::newRow("a program") << "program" << true;
    QTest::newRow("a folder") << "folder" << true;
}

void HandoffTest::installationCheck()
{
    QFETCH(QString, editorKind);
    QFETCH(bool, installed);
    Sandbox sandbox;
    platform::Path editor = sandbox.root() + "/editor";
    if (editorKind == "program")
        editor = SAOP_RECORDER;
    else if (editorKind == "folder")
        sandbox.makeDir("editor");
    handoff::setEditorPathForTesting(editor);
    if (!installed)
        platform::script().alertAnswers.push_back(platform::NSAlertFirstButtonReturn);

    QCOMPARE(handoff::CheckEditorInstalled(), installed);

    QCOMPARE(sandbox.terminations, installed ? 0 : 1);
    QCOMPARE(static_cast<int>(platform::script().alerts.size()), installed ? 0 : 1);
    if (!installed) {
        const platform::AlertRequest& alert = platform::script().alerts.front();
        QCOMPARE(alert.buttons, QStringList{"OK"});
        QCOMPARE(alert.messageText, QString("Error"));
        QCOMPARE(alert.informativeText,
                 QString("Save As Orlix PDF cannot be used, because Orlix PDF Editor is not "
                         "properly installed."));
    }
}

void HandoffTest::launchPassesOneByteExactArgumentAndWaits()
{
    Sandbox sandbox;
    const platform::Path record = sandbox.root() + "/record";
    ::setenv("SAOP_RECORD_FILE", record.c_str(), 1);
    // The recorder writes only after this pause: finding its file right after the launch
    // returns shows that the launch waited for it.
    ::setenv("SAOP_RECORD_SLEEP_MS", "300", 1);
    const std::string request = "FromSaveAsOrlixPDF;source=/in/a b;c=d \xff\xfe.ps;exists=1";

    handoff::LaunchEditor(request);

    ::unsetenv("SAOP_RECORD_SLEEP_MS");
    ::unsetenv("SAOP_RECORD_FILE");
    const std::vector<std::string> args = testsupport::readRecordedArguments(record);
    QCOMPARE(args.size(), size_t(1));
    QCOMPARE(QByteArray::fromStdString(args.front()), QByteArray::fromStdString(request));
    // The recorder exits with a failing status; the program ends all the same, once.
    QCOMPARE(sandbox.terminations, 1);
    QVERIFY(platform::script().alerts.empty());
}

void HandoffTest::editorThatCannotStartIsReported()
{
    Sandbox sandbox;
    const platform::Path notAProgram = sandbox.makeFile("editor", "not a program");
    ::chmod(notAProgram.c_str(), 0644);
    handoff::setEditorPathForTesting(notAProgram);
    platform::script().alertAnswers.push_back(platform::NSAlertFirstButtonReturn);

    handoff::LaunchEditor("FromSaveAsOrlixPDF");

    QCOMPARE(static_cast<int>(platform::script().alerts.size()), 1);
    QCOMPARE(platform::script().alerts.front().messageText, QString("Error"));
    QCOMPARE(sandbox.terminations, 1);
}

QTEST_MAIN(HandoffTest)
#include "tst_handoff.moc"
