/*
 * Converts path bytes to shown text and back, looks up translated texts, fills formats and escapes
 * XML. toDisplay() and fromDisplay() form a pair: the first hides undecodable bytes in a range of
 * surrogates that the second recognises. The lookups ask whatever translators the application has
 * installed, so loadTranslations() must run once the application object exists and before the
 * first text is looked up. Its run-once flag is the only state kept here.
 */
#include "platform/Text.h"
#include "platform/Paths.h"

#include "files/Paths.h"
#include "files/Utf8.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <string_view>

namespace platform {

// ---- Paths as text ----------------------------------------------------------------------------

namespace {
constexpr char16_t kEscapeBase = 0xDC00;
} // namespace

// A byte that is not part of valid UTF-8 becomes a lone surrogate U+DC80..U+DCFF, which no valid
// text contains, so fromDisplay() gives back exactly the bytes that came in.
QString toDisplay(const Path& path)
{
    QString text;
    // One unit per byte is enough: even a four-byte sequence becomes just two units.
    text.reserve(static_cast<qsizetype>(path.size()));
    const std::string_view name(path);
    for (size_t i = 0; i < name.size();) {
        const auto byte = static_cast<unsigned char>(name[i]);
        if (byte < 0x80) {
            text.append(QChar(byte));
            ++i;
            continue;
        }
        char32_t cp = 0;
        const size_t length = files::DecodeUtf8(name, i, &cp);
        // Only one byte is escaped before decoding is tried again, so valid text right after a bad
        // byte survives. Byte 0xE9 becomes U+DCE9.
        if (length == 0) {
            text.append(QChar(static_cast<char16_t>(kEscapeBase + byte)));
            ++i;
            continue;
        }
        if (QChar::requiresSurrogates(cp)) {
            text.append(QChar(QChar::highSurrogate(cp)));
            text.append(QChar(QChar::lowSurrogate(cp)));
        } else {
            text.append(QChar(static_cast<char16_t>(cp)));
        }
        i += length;
    }
    return text;
}

Path fromDisplay(const QString& text)
{
    Path bytes;
    bytes.reserve(static_cast<size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        // Pairs must be tested before escapes, because a real low half can lie in the escape
        // range: U+1F480 is D83D DC80, and its DC80 alone would turn into byte 0x80.
        if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            files::AppendUtf8(bytes, QChar::surrogateToUcs4(unit, text[i + 1].unicode()));
            ++i;
        } else if (unit >= kEscapeBase + 0x80 && unit <= kEscapeBase + 0xFF) {
            bytes.push_back(static_cast<char>(unit - kEscapeBase));
        } else if (QChar::isSurrogate(unit)) {
            // Any other unpaired surrogate stands for no byte and has no UTF-8 form, so the
            // replacement character takes its place.
            files::AppendUtf8(bytes, 0xFFFD);
        } else {
            files::AppendUtf8(bytes, unit);
        }
    }
    return bytes;
}

// ---- The translation table and formats --------------------------------------------------------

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
    // The null is the disambiguation argument, passed only to reach `count`.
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
    // Set only once an application exists, so a call made too early can be repeated; set before
    // loading, so a missing catalogue is not searched for again.
    loaded = true;
    const auto install = [app](const QString& name, const QString& dir) {
        // Installing does not transfer ownership: the application deletes the translator as its
        // parent, and one that failed to load is deleted at once.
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

// Each input character is replaced once, so the "&" of a reference just written is not escaped
// again. Apostrophes pass unchanged, which rules out single-quoted attributes.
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
            // A missing argument leaves nothing behind and surplus ones are ignored: "%@ of %@"
            // with only "3" gives "3 of ".
            out += next < args.size() ? args[next] : QString();
            ++next;
            ++i;
        } else {
            out += fmt[i];
        }
    }
    return out;
}

} // namespace platform
