// Where the PDF goes after a conversion, through the desktop's own interfaces and the real
// converter: the PDF application chosen by GIO's rules (fake entries in the test's own data
// folders, started for real), the "Saved" notification on a private session bus (a fake server
// with the real org.freedesktop.Notifications interface, and a fake file manager with
// org.freedesktop.FileManager1), and the recently used files as GTK reads them.
#include "ConvertSupport.h"
#include "tests/support/TestSupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QtTest>

#include <glib.h>

#include <filesystem>
#include <memory>

using namespace convertsupport;
using testsupport::Sandbox;
using testsupport::writeFile;

namespace {

const QString kNotifications = QStringLiteral("org.freedesktop.Notifications");
const QString kFileManager = QStringLiteral("org.freedesktop.FileManager1");

std::string uriOf(const std::string& path)
{
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    std::string text = uri ? uri : "";
    g_free(uri);
    return text;
}

// A session bus of the test's own, which starts no service by itself: only what the test
// registers answers on it.
class PrivateBus
{
public:
    explicit PrivateBus(const std::string& dir)
    {
        const std::string config = dir + "/bus.conf";
        writeFile(config,
                  "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                  "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/"
                  "busconfig.dtd\">\n<busconfig><type>session</type><listen>unix:tmpdir=" +
                      dir +
                      "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                      "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                      "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--nofork"), QStringLiteral("--print-address"),
                        QStringLiteral("--config-file=") + QString::fromStdString(config)});
        if (m_daemon.waitForStarted() && m_daemon.waitForReadyRead(10000))
            m_address = m_daemon.readLine().trimmed().toStdString();
        m_name = QStringLiteral("test-bus-%1").arg(++s_count);
    }
    ~PrivateBus() { stop(); }
    // Ends the bus, as a session's end does.
    void stop()
    {
        QDBusConnection::disconnectFromBus(m_name);
        m_daemon.kill();
        m_daemon.waitForFinished();
    }
    const std::string& address() const { return m_address; }
    QDBusConnection connection() const
    {
        return QDBusConnection::connectToBus(QString::fromStdString(m_address), m_name);
    }
    // The connections on the bus besides the test's own.
    QStringList others() const
    {
        QStringList names;
        const QDBusConnection bus = connection();
        for (const QString& name : bus.interface()->registeredServiceNames().value()) {
            if (name.startsWith(QLatin1Char(':')) && name != bus.baseService())
                names << name;
        }
        return names;
    }

private:
    QProcess m_daemon;
    std::string m_address;
    QString m_name;
    static inline int s_count = 0;
};

} // namespace

// The real interface (org.freedesktop.Notifications 1.2), recording what it is sent.
class FakeNotifications : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Call
    {
        QString appName, icon, summary, body, sender;
        QStringList actions;
        QVariantMap hints;
        uint id = 0;
    };
    QList<Call> calls;
    QList<uint> closed;

public Q_SLOTS:
    QStringList GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body")}; }
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion)
    {
        vendor = QStringLiteral("test");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("fake");
    }
    uint Notify(const QString& appName, uint, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int,
                const QDBusMessage& message)
    {
        calls.append({appName, icon, summary, body, message.service(), actions, hints,
                      uint(calls.size() + 41)});
        return calls.back().id;
    }
    void CloseNotification(uint id)
    {
        closed.append(id);
        Q_EMIT NotificationClosed(id, 3);
    }

Q_SIGNALS:
    void NotificationClosed(uint id, uint reason);
    void ActionInvoked(uint id, const QString& actionKey);
};

class FakeFileManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QList<QStringList> shown;

public Q_SLOTS:
    void ShowItems(const QStringList& uris, const QString&) { shown.append(uris); }
    void ShowFolders(const QStringList& uris, const QString&) { shown.append(uris); }
};

class DesktopTest : public QObject
{
    Q_OBJECT

private:
    // This program's own entry, a PDF viewer and a folder application in the sandbox's data
    // folder, nothing of the machine's; the record file tells what was started with what.
    std::vector<std::string> desktopEnvironment(const Sandbox& box, const std::string& record,
                                                bool withViewer)
    {
        const std::string apps = box.makeDir("data/applications");
        // Both would record their start: this program's own entry, and another entry that
        // starts a program of this program's name, which would only open the dialog again.
        writeFile(apps + "/save-as-orlix-pdf.desktop",
                  "[Desktop Entry]\nType=Application\nName=Save As Orlix PDF\n"
                  "Exec=\"" SAOP_RECORDER "\" --own %F\nMimeType=application/pdf;\n");
        const std::string again = box.makeDir("bin") + "/save-as-orlix-pdf";
        std::filesystem::create_symlink(SAOP_RECORDER, again);
        writeFile(apps + "/orlix-again.desktop",
                  "[Desktop Entry]\nType=Application\nName=Orlix again\nExec=\"" + again +
                      "\" --again %f\nMimeType=application/pdf;\n");
        std::string defaults = "[Default Applications]\napplication/pdf=save-as-orlix-pdf.desktop;"
                               "\ninode/directory=folders.desktop;\n";
        if (withViewer) {
            writeFile(apps + "/viewer.desktop", "[Desktop Entry]\nType=Application\nName=Viewer\n"
                                                "Exec=\"" SAOP_RECORDER "\" --page 1 %f\n"
                                                "MimeType=application/pdf;\n");
            defaults += "[Added Associations]\napplication/pdf=save-as-orlix-pdf.desktop;"
                        "viewer.desktop;\n";
        }
        writeFile(apps + "/folders.desktop",
                  "[Desktop Entry]\nType=Application\nName=Folders\n"
                  "Exec=\"" SAOP_RECORDER "\" --folder %f\nMimeType=inode/directory;\n");
        std::filesystem::create_directories(box.configHome());
        writeFile(box.configHome() + "/mimeapps.list", defaults);
        return {"XDG_DATA_HOME=" + box.root() + "/data", "XDG_DATA_DIRS=" + box.root() + "/nowhere",
                "XDG_CONFIG_DIRS=" + box.root() + "/nowhere", "XDG_CURRENT_DESKTOP",
                "SAOP_RECORD_FILE=" + record};
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_pdf = m_box.root() + "/one page.pdf";
        makePdf(m_pdf, 1);
        m_threePages = m_box.root() + "/three pages.pdf";
        makePdf(m_threePages, 3);
    }

    // "View PDF result" starts the desktop's PDF application, never this program, with the file
    // as one argument whatever its name holds; without another application the user is told
    // where the file is.
    void viewResult_data()
    {
        QTest::addColumn<bool>("withViewer");
        QTest::newRow("a viewer besides this program") << true;
        QTest::newRow("only this program") << false;
    }
    void viewResult()
    {
        QFETCH(bool, withViewer);
        Sandbox box;
        const std::string record = box.root() + "/started";
        std::vector<std::string> env = desktopEnvironment(box, record, withViewer);
        // Without a display the converter says everything on standard error, where the test
        // reads it, instead of in an alert.
        for (const char* name :
             {"DBUS_SESSION_BUS_ADDRESS", "QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            env.push_back(name);
        const std::string out = box.makeDir("out");
        const std::string dest = out + "/My; \"odd\" $(name).pdf";
        const ConverterRun r =
            runConverter(request::Build({presetFile("Standard"), m_pdf, dest,
                                         request::ExistingFile::Overwrite, true}),
                         out + "/../err", env);
        QCOMPARE(r.status, 0);
        QVERIFY(std::filesystem::exists(dest));
        if (withViewer) {
            QTRY_COMPARE_WITH_TIMEOUT(testsupport::readRecordedArguments(record),
                                      (std::vector<std::string>{"--page", "1", dest}), 10000);
        } else {
            QVERIFY2(r.standardError.find("No application to open it was found") !=
                         std::string::npos,
                     r.standardError.c_str());
            QVERIFY(!std::filesystem::exists(record));
        }
    }

    // With "View PDF result" off, the notification says where the PDF went and what it holds;
    // its buttons work after the converter has ended, and the PDF is among the recent files.
    void savedNotice_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("policy"); // the dialog's index: 0 overwrite, 4 insert after
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("fileManager");
        QTest::addColumn<QStringList>("started"); // what the action started, in the record
        QTest::addColumn<bool>("sourceIsDestination");
        QTest::addColumn<QString>("written");

        QTest::newRow("new file, show in the file manager")
            << "en" << 0 << "Saved Report.pdf in Reports"
            << "1 page"
            << "show-in-folder" << true << QStringList() << false << "Report.pdf";
        QTest::newRow("insert, open")
            << "en" << 4 << "Saved Report.pdf in Reports"
            << "1 page added. The file now has 4 pages."
            << "default" << true << QStringList{"--page", "1", "@dest"} << false << "Report.pdf";
        QTest::newRow("German, no file manager: the folder opens")
            << "de" << 0 << "Report.pdf in Reports gespeichert"
            << "1 Seite"
            << "show-in-folder" << false << QStringList{"--folder", "@folder"} << false
            << "Report.pdf";
        QTest::newRow("German insert")
            << "de" << 4 << "Report.pdf in Reports gespeichert"
            << "1 Seite hinzugefügt. Die Datei hat jetzt 4 Seiten."
            << "default" << true << QStringList{"--page", "1", "@dest"} << false << "Report.pdf";
        QTest::newRow("the document itself as the destination")
            << "en" << 0 << "Saved Report(1).pdf in Reports"
            << "1 page\n“@target” is the document being converted, so it was kept: the PDF "
               "was saved as “@dest”."
            << "show-in-folder" << true << QStringList() << true << "Report(1).pdf";
    }
    void savedNotice()
    {
        QFETCH(QString, language);
        QFETCH(int, policy);
        QFETCH(QString, summary);
        QFETCH(QString, body);
        QFETCH(QString, action);
        QFETCH(bool, fileManager);
        QFETCH(QStringList, started);
        QFETCH(bool, sourceIsDestination);
        QFETCH(QString, written);

        Sandbox box;
        PrivateBus bus(box.makeDir("bus"));
        QVERIFY(!bus.address().empty());
        QDBusConnection connection = bus.connection();
        QVERIFY(connection.isConnected());
        FakeNotifications notifications;
        FakeFileManager files;
        QVERIFY(connection.registerObject(
            QStringLiteral("/org/freedesktop/Notifications"), &notifications,
            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
        QVERIFY(connection.registerService(kNotifications));
        if (fileManager) {
            QVERIFY(connection.registerObject(QStringLiteral("/org/freedesktop/FileManager1"),
                                              &files, QDBusConnection::ExportAllSlots));
            QVERIFY(connection.registerService(kFileManager));
        }

        const std::string record = box.root() + "/started";
        std::vector<std::string> env = desktopEnvironment(box, record, true);
        env.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus.address());
        env.push_back("LANGUAGE=" + language.toStdString());
        const std::string folder = box.makeDir("Reports");
        const std::string target = folder + "/Report.pdf";
        const std::string dest = folder + "/" + written.toStdString();
        if (policy == 4)
            std::filesystem::copy_file(m_threePages, target);
        if (sourceIsDestination)
            std::filesystem::copy_file(m_pdf, target);
        const std::string source = sourceIsDestination ? target : m_pdf;
        body.replace(QLatin1String("@target"), QString::fromStdString(target))
            .replace(QLatin1String("@dest"), QString::fromStdString(dest));
        // That case also says so in a window, which the test would have to answer: it runs
        // without a display, and says everything on standard error instead.
        if (sourceIsDestination)
            for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
                env.push_back(name);
        // A list of recent files already there, as GTK keeps it: its entries stay.
        const std::string xbel = box.root() + "/data/recently-used.xbel";
        const std::string earlier = uriOf(box.root() + "/earlier.txt");
        GBookmarkFile* before = g_bookmark_file_new();
        g_bookmark_file_add_application(before, earlier.c_str(), "gedit", "gedit %u");
        // And the name typed into a desktop's save panel, before ".pdf" was added to it.
        const std::string typed = uriOf(dest.substr(0, dest.size() - 4));
        g_bookmark_file_add_application(before, typed.c_str(), "save-as-orlix-pdf", "x %u");
        QVERIFY(g_bookmark_file_to_file(before, xbel.c_str(), nullptr));
        g_bookmark_file_free(before);

        // The test answers nothing on the bus while the converter runs: it ends regardless.
        const ConverterRun r =
            runConverter(requestText(presetFile("Standard"), source, target, policy + 1),
                         box.root() + "/err", env);
        QCOMPARE(r.status, 0);
        QVERIFY(std::filesystem::exists(dest));
        QVERIFY2(r.standardError.find(body.section(QLatin1Char('\n'), 0, 0).toStdString()) !=
                     std::string::npos,
                 r.standardError.c_str());

        QTRY_COMPARE_WITH_TIMEOUT(notifications.calls.size(), 1, 10000);
        const FakeNotifications::Call call = notifications.calls.front();
        QCOMPARE(call.summary, summary);
        QCOMPARE(call.body, body);
        QCOMPARE(call.icon, QStringLiteral("save-as-orlix-pdf"));
        QCOMPARE(call.hints.value(QStringLiteral("desktop-entry")).toString(),
                 QStringLiteral("save-as-orlix-pdf"));
        const QStringList labels = language == "de" ? QStringList{"Öffnen", "Im Ordner anzeigen"}
                                                    : QStringList{"Open", "Show in Folder"};
        // One "Open": the default action, which a click on the notification invokes.
        QCOMPARE(call.actions, (QStringList{"default", labels[0], "show-in-folder", labels[1]}));

        GBookmarkFile* recent = g_bookmark_file_new();
        QVERIFY(g_bookmark_file_load_from_file(recent, xbel.c_str(), nullptr));
        const std::string uri = uriOf(dest);
        QVERIFY(g_bookmark_file_has_item(recent, earlier.c_str()));
        QVERIFY(!g_bookmark_file_has_item(recent, typed.c_str()));
        QVERIFY(g_bookmark_file_has_item(recent, uri.c_str()));
        gchar* mime = g_bookmark_file_get_mime_type(recent, uri.c_str(), nullptr);
        QCOMPARE(QString::fromUtf8(mime), QStringLiteral("application/pdf"));
        g_free(mime);
        QVERIFY(g_bookmark_file_has_application(recent, uri.c_str(), "save-as-orlix-pdf", nullptr));
        g_bookmark_file_free(recent);
        QCOMPARE(std::filesystem::status(xbel).permissions() & std::filesystem::perms::all,
                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

        // The button, pressed after the converter has ended; the waiter ends with it.
        Q_EMIT notifications.ActionInvoked(call.id + 1, action); // another notice: not ours
        Q_EMIT notifications.ActionInvoked(call.id, action);
        if (fileManager && action == "show-in-folder") {
            QTRY_COMPARE_WITH_TIMEOUT(files.shown.size(), 1, 10000);
            QCOMPARE(files.shown.front(), QStringList{QString::fromStdString(uri)});
        }
        if (!started.isEmpty()) {
            std::vector<std::string> expected;
            for (const QString& arg : started)
                expected.push_back(arg == "@dest"     ? dest
                                   : arg == "@folder" ? folder
                                                      : arg.toStdString());
            QTRY_COMPARE_WITH_TIMEOUT(testsupport::readRecordedArguments(record), expected, 10000);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!bus.others().contains(call.sender), 10000);
        QCOMPARE(files.shown.size(), fileManager && action == "show-in-folder" ? 1 : 0);
    }

    // The session ends while the notice is up: its waiter ends with the bus, rather than wait
    // out its ten minutes with nothing left to answer.
    void waiterEndsWithItsBus()
    {
        Sandbox box;
        PrivateBus bus(box.makeDir("bus"));
        QVERIFY(!bus.address().empty());
        QDBusConnection connection = bus.connection();
        FakeNotifications notifications;
        QVERIFY(connection.registerObject(
            QStringLiteral("/org/freedesktop/Notifications"), &notifications,
            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
        QVERIFY(connection.registerService(kNotifications));
        const std::string dest = box.makeDir("out") + "/Report.pdf";
        const ConverterRun r =
            runConverter(requestText(presetFile("Standard"), m_pdf, dest), box.root() + "/err",
                         {"DBUS_SESSION_BUS_ADDRESS=" + bus.address()});
        QCOMPARE(r.status, 0);
        QTRY_COMPARE_WITH_TIMEOUT(notifications.calls.size(), 1, 10000);
        const uint waiter =
            connection.interface()->servicePid(notifications.calls.front().sender).value();
        QVERIFY(waiter > 0);
        const std::string stat = "/proc/" + std::to_string(waiter) + "/stat";
        QVERIFY(std::filesystem::exists(stat));

        bus.stop();
        // Gone, or a zombie until the system's reaper collects it.
        QTRY_VERIFY_WITH_TIMEOUT(!std::filesystem::exists(stat) ||
                                     testsupport::readFile(stat).find(") Z ") != std::string::npos,
                                 5000);
    }

    // No notification server: the conversion succeeds as before, says nothing more, and leaves
    // nothing running. The notice closes with its waiter when nobody answers.
    void noServerNoNotice()
    {
        Sandbox box;
        PrivateBus bus(box.makeDir("bus"));
        QVERIFY(!bus.address().empty());
        const std::string dest = box.makeDir("out") + "/Report.pdf";
        const ConverterRun r =
            runConverter(requestText(presetFile("Standard"), m_pdf, dest), box.root() + "/err",
                         {"DBUS_SESSION_BUS_ADDRESS=" + bus.address()});
        QCOMPARE(r.status, 0);
        QVERIFY(std::filesystem::exists(dest));
        const QString said = QString::fromStdString(r.standardError);
        for (const char* word : {"otification", "bus", "D-Bus"})
            QVERIFY2(!said.contains(QLatin1String(word), Qt::CaseInsensitive), qPrintable(said));
        QTRY_COMPARE_WITH_TIMEOUT(bus.others(), QStringList(), 10000);

        // And without any session bus at all.
        const ConverterRun alone = runConverter(
            requestText(presetFile("Standard"), m_pdf, dest), box.root() + "/err",
            {"DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR=" + box.makeDir("no-bus-here")});
        QCOMPARE(alone.status, 0);
    }

private:
    Sandbox m_box;
    std::string m_pdf;
    std::string m_threePages;
};

QTEST_MAIN(DesktopTest)
#include "tst_desktop.moc"
