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
    // FileName, then one WithoutExtension, without the temporaries: a
    // rebuild takes the title of every file in the folder.
    std::string_view path(presetPath);
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    const size_t slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (const size_t dot = name.rfind('.'); dot != std::string_view::npos)
        name = name.substr(0, dot);

    return platform::toDisplay(Path(name));
}

Path PresetFileName(const QString& title)
{
    return platform::fromDisplay(title);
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
