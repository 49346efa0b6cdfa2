// The confinement the XPS reader runs in: a real shell started through RunChild with the
// Landlock rules the engine uses, trying each kind of access a hostile document could try.
#include "ConvertSupport.h"
#include "convert/Child.h"
#include "convert/Landlock.h"
#include "tests/support/TestSupport.h"

#include <QtTest>

#include <cerrno>
#include <cstring>
#include <filesystem>

using namespace convert;
using testsupport::readFile;
using testsupport::Sandbox;
using testsupport::writeFile;

class EngineSandboxTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void onlyTheInputAndTheOutputFolder_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("allowed");
        // $1 the input, $2 the output folder, $3 a file of the user's beside the input.
        QTest::newRow("reads its input") << "cat \"$1\"" << true;
        QTest::newRow("writes in its output folder") << "echo pdf > \"$2/out.pdf\"" << true;
        QTest::newRow("removes what it wrote")
            << "echo x > \"$2/t\" && rm \"$2/t\" && mkdir \"$2/d\"" << true;
        QTest::newRow("reads the system's libraries") << "cat /usr/lib/os-release" << true;
        QTest::newRow("reads a file beside its input") << "cat \"$3\"" << false;
        QTest::newRow("writes beside its input") << "echo x > \"$3.new\"" << false;
        QTest::newRow("overwrites its input") << "echo x > \"$1\"" << false;
        QTest::newRow("lists the input's folder") << "ls \"${1%/*}\"" << false;
        QTest::newRow("reads /etc") << "cat /etc/passwd" << false;
        QTest::newRow("writes in /tmp") << "echo x > /tmp/saop-sandbox-escape-$$" << false;
        QTest::newRow("runs a program it wrote") << "cp /bin/true \"$2/t\" && \"$2/t\"" << false;
    }
    void onlyTheInputAndTheOutputFolder()
    {
        QFETCH(QString, script);
        QFETCH(bool, allowed);
        const std::string user = m_box.makeDir("user-" + std::to_string(++m_run));
        const std::string input = user + "/document.xps";
        const std::string secret = user + "/secret.txt";
        writeFile(input, "the document");
        writeFile(secret, "the user's own words");
        const std::string output = m_box.makeDir("engine-output-" + std::to_string(m_run));
        const platform::Expected<LandlockRules> rules = LandlockRules::build({input}, {output});
        QVERIFY2(rules, qPrintable(platform::loggedText(rules.failure())));
        ChildSetup setup;
        setup.landlockRuleset = rules->descriptor();
        const std::atomic<bool> never{false};
        const platform::Expected<ChildEnding> r = RunChild(
            {"/bin/sh", "-c", script.toStdString(), "sh", input, output, secret}, never, {}, setup);
        QVERIFY2(r, qPrintable(platform::loggedText(r.failure())));
        QCOMPARE(r->exitCode == 0, allowed);
        if (!allowed)
            QVERIFY2(r->standardError.find("Permission denied") != std::string::npos,
                     r->standardError.c_str());
        // The user's files are as they were, whatever was tried.
        QCOMPARE(readFile(input), std::string("the document"));
        QCOMPARE(readFile(secret), std::string("the user's own words"));
        QVERIFY(!std::filesystem::exists(secret + ".new"));
    }

    // Without the rules the same child reaches the user's file: the rules are what stop it.
    void unconfinedChildReadsEverything()
    {
        const std::string secret = m_box.makeFile("open.txt", "readable");
        QVERIFY(convertsupport::run({"/bin/sh", "-c", "cat \"$0\" > /dev/null", secret}));
    }

    // A path that cannot be opened makes no ruleset: the failure names it, for the detail of the
    // engine's alert.
    void rulesForAPathThatIsNotThereAreAFailure()
    {
        if (!LandlockRules::available())
            QSKIP("the kernel offers no Landlock");
        const std::string missing = m_box.root() + "/missing.xps";
        const platform::Expected<LandlockRules> rules =
            LandlockRules::build({missing}, {m_box.root()});
        QVERIFY(!rules);
        QCOMPARE(rules.failure().detail, missing + ": " + std::strerror(ENOENT));
        QCOMPARE(rules.failure().kind, platform::FailureKind::NoFolder);
    }

    // A child that cannot be started is a failure naming the program and saying why; one that is
    // not there at all reads as not installed, which the engines say in words of their own.
    void childThatCannotStartIsAFailure_data()
    {
        QTest::addColumn<QString>("program"); // BOX: the test's folder
        QTest::addColumn<bool>("missing");
        QTest::addColumn<int>("error");
        QTest::newRow("not installed") << "saop-no-such-program" << true << ENOENT;
        QTest::newRow("not a program") << "BOX/not-a-program" << false << EACCES;
    }
    void childThatCannotStartIsAFailure()
    {
        QFETCH(QString, program);
        QFETCH(bool, missing);
        QFETCH(int, error);
        m_box.makeFile("not-a-program", "words, not a program");
        const std::string name =
            program.replace("BOX", QString::fromStdString(m_box.root())).toStdString();
        const std::atomic<bool> never{false};
        const platform::Expected<ChildEnding> r = RunChild({name}, never);
        QVERIFY(!r);
        QCOMPARE(ProgramMissing(r.failure()), missing);
        QCOMPARE(r.failure().args, std::vector<std::string>{name});
        QCOMPARE(r.failure().detail, std::string(std::strerror(error)));
    }

private:
    Sandbox m_box;
    int m_run = 0;
};

QTEST_MAIN(EngineSandboxTest)
#include "tst_engine_sandbox.moc"
