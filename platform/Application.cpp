#include "platform/Platform.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QLibraryInfo>
#include <QLocale>
#include <QPalette>
#include <QTimer>
#include <QTranslator>
#include <QWidget>

#include <cstdio>
#include <syslog.h>

namespace platform {

// ---- Text -------------------------------------------------------------------------------------

namespace {
constexpr const char* kTranslationContext = "SaveAsOrlixPDF";
}

QString localized(const char* key)
{
    if (!key || !*key)
        return QString();
    return QCoreApplication::translate(kTranslationContext, key);
}

QString localized(const char* key, int count)
{
    if (!key || !*key)
        return QString();
    return QCoreApplication::translate(kTranslationContext, key, nullptr, count);
}

QString localized(const QString& key)
{
    if (key.isEmpty())
        return QString();
    const QByteArray utf8 = key.toUtf8();
    return QCoreApplication::translate(kTranslationContext, utf8.constData());
}

void loadTranslations()
{
    static bool loaded = false;
    // The converter may run on a bare QCoreApplication, so no qApp here: that is a QApplication.
    QCoreApplication* const app = QCoreApplication::instance();
    if (loaded || !app)
        return;
    loaded = true;
    const auto install = [app](const QString& name, const QString& dir) {
        auto* translator = new QTranslator(app);
        if (translator->load(QLocale(), name, QStringLiteral("_"), dir))
            QCoreApplication::installTranslator(translator);
        else
            delete translator;
    };
    // Qt's own catalogue first, so the file panels speak the same language as the dialog;
    // ours is installed last and so is asked first.
    install(QStringLiteral("qtbase"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    install(QStringLiteral("save-as-orlix-pdf"),
            toDisplay(files::Join(resourcesDirectory(), "translations")));
}

std::string xmlEscaped(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\n':
            out += "&#10;";
            break;
        case '\t':
            out += "&#9;";
            break;
        case '\r':
            out += "&#13;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString format(const QString& fmt, const QStringList& args)
{
    QString out;
    out.reserve(fmt.size());
    qsizetype next = 0;
    for (qsizetype i = 0; i < fmt.size(); ++i) {
        if (fmt[i] == QLatin1Char('%') && i + 1 < fmt.size() && fmt[i + 1] == QLatin1Char('@')) {
            out += next < args.size() ? args[next] : QString();
            ++next;
            ++i;
        } else {
            out += fmt[i];
        }
    }
    return out;
}

// ---- The system log -------------------------------------------------------------------------

namespace {
std::function<void(const QString&)>& logSink()
{
    static std::function<void(const QString&)> sink;
    return sink;
}
} // namespace

void NSLog(const QString& line)
{
    if (logSink()) {
        logSink()(line);
        return;
    }
    const QByteArray bytes = line.toUtf8();
    std::fprintf(stderr, "save-as-orlix-pdf: %s\n", bytes.constData());
    std::fflush(stderr);
    static const bool opened = [] {
        ::openlog("save-as-orlix-pdf", LOG_PID, LOG_USER);
        return true;
    }();
    (void)opened;
    ::syslog(LOG_NOTICE, "%s", bytes.constData());
}

void setLogSinkForTesting(std::function<void(const QString&)> sink)
{
    logSink() = std::move(sink);
}

// ---- Application ------------------------------------------------------------------------------

namespace {
bool& terminateFlag()
{
    static bool flag = false;
    return flag;
}

int& terminateStatus()
{
    static int status = 0;
    return status;
}

std::function<void()>& terminateHook()
{
    static std::function<void()> hook;
    return hook;
}
} // namespace

void terminate(int status)
{
    terminateFlag() = true;
    terminateStatus() = status;
    if (terminateHook()) {
        terminateHook()();
        return;
    }
    // Leaves nested loops too (the wait for the editor runs one), down to the main loop, which
    // hands the status to main.
    QCoreApplication::exit(status);
}

bool terminateRequested()
{
    return terminateFlag();
}

int terminationStatus()
{
    return terminateStatus();
}

void setTerminateHookForTesting(std::function<void()> hook)
{
    terminateHook() = std::move(hook);
}

void resetTerminateForTesting()
{
    terminateFlag() = false;
    terminateStatus() = 0;
}

void activateAllWindows()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible()) {
            window->raise();
            window->activateWindow();
        }
    }
}

// ---- Images -----------------------------------------------------------------------------------

QPixmap imageNamed(const QString& name)
{
    const Path file =
        files::Join(files::Join(resourcesDirectory(), "images"), fromDisplay(name) + ".png");
    return QPixmap(toDisplay(file));
}

// ---- Notifications ----------------------------------------------------------------------------

NotificationCenter& NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

NotificationCenter& NotificationCenter::distributedCenter()
{
    static NotificationCenter center;
    return center;
}

void NotificationCenter::addObserver(const QString& name, Observer observer)
{
    std::lock_guard lock(m_mutex);
    m_observers.emplace_back(name, std::move(observer));
}

void NotificationCenter::post(const Notification& notification)
{
    std::vector<Observer> matching;
    {
        // Observers run unlocked, so one may post or subscribe in turn.
        std::lock_guard lock(m_mutex);
        for (const auto& [name, observer] : m_observers) {
            if (name == notification.name)
                matching.push_back(observer);
        }
    }
    for (const Observer& observer : matching)
        observer(notification);
}

void NotificationCenter::post(const QString& name, std::map<QString, QString> userInfo)
{
    post(Notification{name, std::move(userInfo)});
}

void NotificationCenter::removeAllObservers()
{
    std::lock_guard lock(m_mutex);
    m_observers.clear();
}

void performOnMainThread(std::function<void()> function)
{
    QMetaObject::invokeMethod(qApp, std::move(function), Qt::QueuedConnection);
}

// ---- Appearance -------------------------------------------------------------------------------

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const QString kColorSchemeKey = QStringLiteral("color-scheme");

class AppearanceWatcher : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == qApp && (event->type() == QEvent::ApplicationPaletteChange ||
                                event->type() == QEvent::ThemeChange))
            NotificationCenter::distributedCenter().post(kAppearanceChangedNotification);
        return QObject::eventFilter(watched, event);
    }

public Q_SLOTS:
    void settingChanged(const QString& nameSpace, const QString& key, const QDBusVariant&)
    {
        if (nameSpace == kAppearanceNamespace && key == kColorSchemeKey)
            NotificationCenter::distributedCenter().post(kAppearanceChangedNotification);
    }
};

} // namespace

// A stock Qt program on a dark desktop may still paint a light window, so the palette the
// window is painted with decides; the portal's scheme only says when to look again.
bool appearanceIsDark(const QPalette& painted)
{
    return painted.color(QPalette::Window).lightness() < 128;
}

void watchAppearance()
{
    static AppearanceWatcher* watcher = nullptr;
    if (watcher || !qApp)
        return;
    watcher = new AppearanceWatcher(qApp);
    qApp->installEventFilter(watcher);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        bus.connect(kPortalService, kPortalPath, kSettingsInterface,
                    QStringLiteral("SettingChanged"), watcher,
                    SLOT(settingChanged(QString, QString, QDBusVariant)));
    }
}

} // namespace platform

#include "Application.moc"
