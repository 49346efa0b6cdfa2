#include "convert/DesktopNotice.h"

#include "convert/ViewResult.h"
#include "platform/Platform.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QTimer>
#include <QVariantMap>

#include <glib.h>
#include <glib/gstdio.h>

#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

namespace convert {

namespace {

constexpr const char* kContext = "SaveAsOrlixPDF";
// What the recent files list records for us, as GTK would for a program of this name.
constexpr const char* kRecentApplication = "save-as-orlix-pdf";
constexpr const char* kRecentExec = "save-as-orlix-pdf %u";

const QString kNotifications = QStringLiteral("org.freedesktop.Notifications");
const QString kNotificationsPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kFileManager = QStringLiteral("org.freedesktop.FileManager1");
const QString kFileManagerPath = QStringLiteral("/org/freedesktop/FileManager1");
const QString kOpenAction = QStringLiteral("default");
const QString kShowAction = QStringLiteral("show-in-folder");
// A notification's buttons mean nothing once its waiter is gone, so the waiter takes its
// notification with it when it ends; ten minutes is long enough to come back to the desk.
constexpr int kWaiterLifetimeMs = 10 * 60 * 1000;
constexpr int kCallTimeoutMs = 10 * 1000;

// A count in words. The catalogues carry Qt's plural forms; English, the language of the keys,
// has its two forms here.
struct Counted
{
    const char* key;
    const char* one;
    const char* many;
};
constexpr Counted kPages{QT_TRANSLATE_N_NOOP("SaveAsOrlixPDF", "%n page(s)"), "%n page",
                         "%n pages"};
constexpr Counted kPagesAdded{QT_TRANSLATE_N_NOOP("SaveAsOrlixPDF", "%n page(s) added."),
                              "%n page added.", "%n pages added."};
constexpr Counted kPagesNow{QT_TRANSLATE_N_NOOP("SaveAsOrlixPDF", "The file now has %n page(s)."),
                            "The file now has %n page.", "The file now has %n pages."};

QString counted(const Counted& text, int n)
{
    const QString translated = QCoreApplication::translate(kContext, text.key, nullptr, n);
    QString untranslated = QString::fromUtf8(text.key);
    untranslated.replace(QLatin1String("%n"), QString::number(n));
    if (translated != untranslated)
        return translated;
    return QString::fromUtf8(n == 1 ? text.one : text.many)
        .replace(QLatin1String("%n"), QString::number(n));
}

QString display(const std::string& text)
{
    return platform::toDisplay(text);
}

// A session bus to talk to. Without one, the bus library would start a bus of its own (X11
// autolaunch) just for this notice.
bool sessionBusAvailable()
{
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address)
        return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat st
    {
    };
    return runtime && *runtime && ::stat((std::string(runtime) + "/bus").c_str(), &st) == 0 &&
           S_ISSOCK(st.st_mode);
}

// The waiter: one notification, its buttons and its end.
class NoticeWaiter : public QObject
{
    Q_OBJECT
public:
    NoticeWaiter(const QDBusConnection& bus, std::string path) : m_bus(bus), m_path(std::move(path))
    {
    }

    // Sends the notification; true when there are buttons to wait for.
    bool post(const QString& appName, const QString& summary, const QString& body,
              const QString& openLabel, const QString& showLabel)
    {
        const QDBusMessage capabilities = m_bus.call(
            QDBusMessage::createMethodCall(kNotifications, kNotificationsPath, kNotifications,
                                           QStringLiteral("GetCapabilities")),
            QDBus::Block, kCallTimeoutMs);
        if (capabilities.type() != QDBusMessage::ReplyMessage)
            return false; // no notification server: nothing to say, and nobody to say it to
        const QStringList can = capabilities.arguments().value(0).toStringList();
        const bool withActions = can.contains(QStringLiteral("actions"));
        QStringList actions;
        if (withActions) {
            // Open is the default action alone: a click on the notification, listed once in
            // the menus of servers that list actions; a button of the same name beside it would
            // show "Open" twice there.
            actions << kOpenAction << openLabel << kShowAction << showLabel;
            // Listening before the notification exists, so no answer can be missed.
            m_bus.connect(kNotifications, kNotificationsPath, kNotifications,
                          QStringLiteral("ActionInvoked"), this,
                          SLOT(actionInvoked(uint, QString)));
            m_bus.connect(kNotifications, kNotificationsPath, kNotifications,
                          QStringLiteral("NotificationClosed"), this, SLOT(closed(uint, uint)));
        }
        // A server that reads markup in the body would take a "&" or "<" of a name for markup.
        const QString shownBody =
            can.contains(QStringLiteral("body-markup")) ? body.toHtmlEscaped() : body;
        QDBusMessage notify = QDBusMessage::createMethodCall(
            kNotifications, kNotificationsPath, kNotifications, QStringLiteral("Notify"));
        notify << appName << 0u << QStringLiteral("save-as-orlix-pdf") << summary << shownBody
               << actions
               << QVariantMap{{QStringLiteral("desktop-entry"),
                               QStringLiteral("save-as-orlix-pdf")},
                              {QStringLiteral("category"), QStringLiteral("transfer.complete")}}
               << -1;
        const QDBusMessage reply = m_bus.call(notify, QDBus::Block, kCallTimeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage)
            return false;
        m_id = reply.arguments().value(0).toUInt();
        return withActions;
    }

    void expire()
    {
        m_bus.call(QDBusMessage::createMethodCall(kNotifications, kNotificationsPath,
                                                  kNotifications,
                                                  QStringLiteral("CloseNotification"))
                       << m_id,
                   QDBus::Block, kCallTimeoutMs);
        QCoreApplication::quit();
    }

public Q_SLOTS:
    void actionInvoked(uint id, const QString& action)
    {
        if (id != m_id)
            return;
        if (action == kShowAction)
            showInFolder();
        else if (action == kOpenAction)
            openPdf();
        QCoreApplication::quit();
    }

    void closed(uint id, uint)
    {
        if (id == m_id)
            QCoreApplication::quit();
    }

private:
    // The notice is gone by now: the log is where a failure to open can still be read.
    void openPdf()
    {
        if (const platform::Expected<void> opened = OpenPdf(m_path); !opened)
            qCWarning(platform::lcLog).noquote() << platform::loggedText(opened.failure());
    }

    // The file manager selects the file in its folder; without one that offers this, the
    // folder opens with its default application.
    void showInFolder()
    {
        QDBusMessage show = QDBusMessage::createMethodCall(
            kFileManager, kFileManagerPath, kFileManager, QStringLiteral("ShowItems"));
        show << QStringList{QString::fromStdString(FileUri(m_path))} << QString();
        if (m_bus.call(show, QDBus::Block, kCallTimeoutMs).type() != QDBusMessage::ReplyMessage)
            OpenFolder(files::FolderOf(m_path));
    }

    QDBusConnection m_bus;
    std::string m_path;
    uint m_id = 0;
};

} // namespace

QString SavedSummary(const Outcome& outcome)
{
    const std::string folder = files::FolderOf(outcome.written);
    return platform::format(
        platform::localized(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Saved %@ in %@")),
        {display(files::FileName(outcome.written)),
         display(folder.empty() ? std::string("/") : files::FileName(folder))});
}

QString SavedPages(const Outcome& outcome)
{
    if (outcome.totalPages > outcome.pages)
        return counted(kPagesAdded, outcome.pages) + QLatin1Char(' ') +
               counted(kPagesNow, outcome.totalPages);
    return counted(kPages, outcome.pages);
}

void AddToRecentFiles(const std::string& path)
{
    const std::string uri = FileUri(path);
    if (uri.empty())
        return;
    const std::string folder = platform::userDataDirectory();
    const std::string file = folder + "/recently-used.xbel";
    GBookmarkFile* bookmarks = g_bookmark_file_new();
    GError* error = nullptr;
    if (g_bookmark_file_load_from_file(bookmarks, file.c_str(), &error) ||
        g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT)) {
        g_bookmark_file_set_mime_type(bookmarks, uri.c_str(), "application/pdf");
        g_bookmark_file_add_application(bookmarks, uri.c_str(), kRecentApplication, kRecentExec);
        // A desktop's file chooser records the name as it was typed; the save panel then added
        // ".pdf". An entry for that name, where no file is, is the chooser's and goes.
        const std::string typed = path.size() > 4 && path.ends_with(".pdf")
                                      ? FileUri(path.substr(0, path.size() - 4))
                                      : std::string();
        if (!typed.empty() &&
            !g_file_test(path.substr(0, path.size() - 4).c_str(), G_FILE_TEST_EXISTS))
            g_bookmark_file_remove_item(bookmarks, typed.c_str(), nullptr);
        gsize length = 0;
        gchar* data = g_bookmark_file_to_data(bookmarks, &length, nullptr);
        // The list shows what the user worked on: theirs alone, as GTK keeps it.
        if (data && g_mkdir_with_parents(folder.c_str(), 0700) == 0)
            g_file_set_contents_full(file.c_str(), data, gssize(length),
                                     G_FILE_SET_CONTENTS_CONSISTENT, 0600, nullptr);
        g_free(data);
    }
    g_clear_error(&error);
    g_bookmark_file_free(bookmarks);
}

void PostSavedNotice(const std::string& path, const QString& summary, const QString& body)
{
    if (!sessionBusAvailable())
        return;
    std::vector<std::string> args = {
        "save-as-orlix-pdf-convert",
        kNoticeWaiterArgument,
        path,
        summary.toStdString(),
        body.toStdString(),
        platform::localized(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Open")).toStdString(),
        platform::localized(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Show in Folder")).toStdString(),
        platform::localized(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Save As Orlix PDF"))
            .toStdString()};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // Spawned, not forked: a fork would copy the converter's whole address space only to
    // replace it (measured at 90 ms before the converter could end). A session of its own, none
    // of the converter's files (standard error included, so a reader of the converter's output
    // is not kept waiting), and nobody waits for it: when the converter ends a moment later, the
    // waiter passes to the system's reaper.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_RDWR, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    ::posix_spawn(&pid, "/proc/self/exe", &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
}

namespace {

// A bus that goes away (the session ends, a test's private bus stops) takes no notification
// with it and sends no signal the waiter could wait for: it looks every second and ends then.
void endWithTheBus()
{
    auto* watch = new QTimer(QCoreApplication::instance());
    QObject::connect(watch, &QTimer::timeout, [] {
        if (!QDBusConnection::sessionBus().isConnected())
            QCoreApplication::quit();
    });
    watch->start(1000);
}

} // namespace

int RunNoticeWaiter(int argc, char* argv[])
{
    if (argc != 8)
        return 2;
    const std::string path = argv[2];
    QStringList texts;
    for (int i = 3; i < argc; ++i)
        texts << QString::fromUtf8(argv[i]);
    QCoreApplication app(argc, argv);
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return 0;
    NoticeWaiter waiter(bus, path);
    if (!waiter.post(texts[4], texts[0], texts[1], texts[2], texts[3]))
        return 0;
    QTimer::singleShot(kWaiterLifetimeMs, &waiter, &NoticeWaiter::expire);
    endWithTheBus();
    // Whatever keeps the event loop from ending it (a call that never returns), the system
    // ends the waiter a little after its lifetime: SIGALRM's own action ends the process.
    ::alarm(kWaiterLifetimeMs / 1000 + kCallTimeoutMs / 1000 + 5);
    return QCoreApplication::exec();
}

} // namespace convert

#include "DesktopNotice.moc"
