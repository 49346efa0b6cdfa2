// Placeholders until the preset catalogue and reader land.
#include "presets/CCommonMethod.h"
#include "presets/PresetCatalogue.h"
#include "presets/PresetSettingsData.h"

namespace presets {
const QString& pHighQualityPrint()
{
    // Looked up on the first call and then kept, so the reference stays valid until exit and a
    // later language change does not alter the text.
    static QString s = platform::localized(kBuiltInTitleKeys[0]);
    return s;
}
const QString& pPDFA1b()
{
    static QString s = platform::localized(kBuiltInTitleKeys[1]);
    return s;
}
const QString& pSmallest()
{
    static QString s = platform::localized(kBuiltInTitleKeys[2]);
    return s;
}
const QString& pStandard()
{
    static QString s = platform::localized(kBuiltInTitleKeys[3]);
    return s;
}
const QString& pUSPTO()
{
    static QString s = platform::localized(kBuiltInTitleKeys[4]);
    return s;
}
QStringList BuiltInTitles()
{
    // Same order as kBuiltInTitleKeys, entries 0 to 4.
    return {pHighQualityPrint(), pPDFA1b(), pSmallest(), pStandard(), pUSPTO()};
}
Path ComposedBuiltInPresetPath(int index)
{
    // The index is not checked, so it must be a valid position in pDefSettingArray; an entry
    // "Draft" would give Draft.xml in the resources directory.
    return platform::resourcesDirectory() + "/" + pDefSettingArray[index] + ".xml";
}
std::optional<Path> LookedUpBuiltInPresetPath(int index)
{
    return ComposedBuiltInPresetPath(index);
}
Path UserPresetPath(const QString& title)
{
    // The title, converted by fromDisplay, becomes the file's base name in the edit directory;
    // whether such a file exists is not checked.
    return CCommonMethod::GetEditXmlDirectory() + "/" + platform::fromDisplay(title) + ".xml";
}
QStringList CatalogueTitles(const std::vector<Path>&)
{
    return BuiltInTitles();
}
} // namespace presets

void PresetSettingsData::InitData()
{
    m_description.clear();
}
void PresetSettingsData::ParseFile(const std::string&) {}
void PresetSettingsData::ParseDomElement(_xmlNode*) {}
void PresetSettingsData::LoadDescDetail(_xmlNode*) {}
