#include "platform/Platform.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPalette>
#include <QTranslator>
#include <QWidget>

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

// ---- Appearance -------------------------------------------------------------------------------

// A stock Qt program on a dark desktop may still paint a light window, so the palette the
// window is painted with decides, not the desktop's colour scheme.
bool appearanceIsDark(const QPalette& painted)
{
    return painted.color(QPalette::Window).lightness() < 128;
}

} // namespace platform
