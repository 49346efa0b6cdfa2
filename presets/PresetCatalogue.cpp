#include "presets/PresetCatalogue.h"

#include "presets/CCommonMethod.h"

#include <QSet>

#include <string_view>

namespace presets {

namespace {
// Qt's translations exist only once the application object does, so the titles are taken on
// first use rather than during static initialization; after that they never change.
const QString& Title(int index)
{
    static const std::array<QString, kBuiltInCount> titles = [] {
        std::array<QString, kBuiltInCount> t;
        for (int i = 0; i < kBuiltInCount; ++i)
            t[static_cast<size_t>(i)] =
                platform::localized(kBuiltInTitleKeys[static_cast<size_t>(i)]);
        return t;
    }();
    return titles[static_cast<size_t>(index)];
}

constexpr char16_t kEscapeBase = 0xDC00;

void AppendUtf8(Path& out, char32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Decodes one UTF-8 sequence at `i`; 0 when the bytes there are not valid UTF-8.
size_t DecodeUtf8(std::string_view bytes, size_t i, char32_t* cp)
{
    const auto lead = static_cast<unsigned char>(bytes[i]);
    size_t length = 0;
    char32_t value = 0;
    char32_t smallest = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, smallest = 0x10000;
    } else {
        return 0;
    }
    if (i + length > bytes.size())
        return 0;
    for (size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(bytes[i + k]);
        if ((next & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (next & 0x3F);
    }
    // Overlong forms, UTF-16 surrogates and values past Unicode are not UTF-8.
    if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    *cp = value;
    return length;
}
} // namespace

const QString& pHighQualityPrint()
{
    return Title(0);
}

const QString& pPDFA1b()
{
    return Title(1);
}

const QString& pSmallest()
{
    return Title(2);
}

const QString& pStandard()
{
    return Title(3);
}

const QString& pUSPTO()
{
    return Title(4);
}

QStringList BuiltInTitles()
{
    return {pHighQualityPrint(), pPDFA1b(), pSmallest(), pStandard(), pUSPTO()};
}

Path ComposedBuiltInPresetPath(int index)
{
    if (!IsBuiltIn(index))
        return Path();
    return platform::resourcesDirectory() + "/" + pDefSettingArray[static_cast<size_t>(index)] +
           ".xml";
}

std::optional<Path> LookedUpBuiltInPresetPath(int index)
{
    if (!IsBuiltIn(index))
        return std::nullopt;
    Path path = ComposedBuiltInPresetPath(index);
    bool isDirectory = false;
    if (!platform::fileExistsAtPath(path, &isDirectory) || isDirectory)
        return std::nullopt;
    return path;
}

Path UserPresetPath(const QString& title)
{
    return CCommonMethod::GetEditXmlDirectory() + "/" + PresetFileName(title) + ".xml";
}

QString PresetTitle(const Path& presetPath)
{
    // lastPathComponent, then one stringByDeletingPathExtension, without the temporaries: a
    // rebuild takes the title of every file in the folder.
    std::string_view path(presetPath);
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    const size_t slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (const size_t dot = name.rfind('.'); dot != std::string_view::npos)
        name = name.substr(0, dot);

    QString title;
    title.reserve(static_cast<qsizetype>(name.size()));
    for (size_t i = 0; i < name.size();) {
        const auto byte = static_cast<unsigned char>(name[i]);
        if (byte < 0x80) {
            title.append(QChar(byte));
            ++i;
            continue;
        }
        char32_t cp = 0;
        const size_t length = DecodeUtf8(name, i, &cp);
        if (length == 0) {
            title.append(QChar(static_cast<char16_t>(kEscapeBase + byte)));
            ++i;
            continue;
        }
        if (QChar::requiresSurrogates(cp)) {
            title.append(QChar(QChar::highSurrogate(cp)));
            title.append(QChar(QChar::lowSurrogate(cp)));
        } else {
            title.append(QChar(static_cast<char16_t>(cp)));
        }
        i += length;
    }
    return title;
}

Path PresetFileName(const QString& title)
{
    Path bytes;
    bytes.reserve(static_cast<size_t>(title.size()));
    for (qsizetype i = 0; i < title.size(); ++i) {
        const char16_t unit = title[i].unicode();
        if (QChar::isHighSurrogate(unit) && i + 1 < title.size() && title[i + 1].isLowSurrogate()) {
            AppendUtf8(bytes, QChar::surrogateToUcs4(unit, title[i + 1].unicode()));
            ++i;
        } else if (unit >= kEscapeBase + 0x80 && unit <= kEscapeBase + 0xFF) {
            bytes.push_back(static_cast<char>(unit - kEscapeBase));
        } else if (QChar::isSurrogate(unit)) {
            AppendUtf8(bytes, 0xFFFD);
        } else {
            AppendUtf8(bytes, unit);
        }
    }
    return bytes;
}

QStringList CatalogueTitles(const std::vector<Path>& userPresetPaths)
{
    QStringList titles = BuiltInTitles();
    // A folder can hold thousands of presets: a set keeps the rebuild linear in their number.
    QSet<QString> seen(titles.begin(), titles.end());
    seen.reserve(static_cast<qsizetype>(userPresetPaths.size()) + kBuiltInCount);
    titles.reserve(static_cast<qsizetype>(userPresetPaths.size()) + kBuiltInCount);
    for (const Path& path : userPresetPaths) {
        QString title = PresetTitle(path);
        if (seen.contains(title))
            continue;
        seen.insert(title);
        titles.append(std::move(title));
    }
    return titles;
}

} // namespace presets
