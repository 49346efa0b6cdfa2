// The five built-in presets and the rule that maps a preset list index to its file.
//
// The preset list holds the five built-in presets (found by index, shown by their translated
// titles) and then the user presets (found by title, which is the file's base name). The list
// itself is the only record of the user presets: every rebuild lists the user preset folder
// again.
#pragma once

#include "platform/Platform.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

namespace presets {

using platform::Path;

inline constexpr int kBuiltInCount = 5;

// The built-in presets' file base names, in list order. Never translated.
inline constexpr std::array<const char*, kBuiltInCount> pDefSettingArray = {
    "High Quality Print", "PDF-A-1b", "Smallest File Size", "Standard", "USPTO"};

// The built-in presets' title keys, in list order.
inline constexpr std::array<const char*, kBuiltInCount> kBuiltInTitleKeys = {
    QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "High Quality Print"),
    QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "PDF/A-1b"),
    QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Smallest File Size"),
    QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Standard"), QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "USPTO")};

// Where user presets live, below the per-user data folder.
inline constexpr const char* kUserPresetSubpath = "/Orlix Software/Pressline/VN/SettingTemplate";

// The shown titles (the localized title keys). Taken once, on first use, after the
// translations have been installed.
const QString& pHighQualityPrint();
const QString& pPDFA1b();
const QString& pSmallest();
const QString& pStandard();
const QString& pUSPTO();
QStringList BuiltInTitles();

// An index names a built-in preset when, taken as unsigned, it is below 5; -1 does not.
inline bool IsBuiltIn(long long index)
{
    return static_cast<unsigned long long>(index) < static_cast<unsigned long long>(kBuiltInCount);
}

// The composed form: always a path for a built-in index, whether or not the file is there
// (empty for any other index).
Path ComposedBuiltInPresetPath(int index);
// The looked-up form: the path only when the resource file exists.
std::optional<Path> LookedUpBuiltInPresetPath(int index);
// A user preset's file: the user preset folder, "/", the title, ".xml".
Path UserPresetPath(const QString& title);

// A user preset's title: the last component of its path with one extension removed.
//
// File names are bytes and need not be UTF-8: the title carries them as platform::toDisplay()
// does, so that it leads back to exactly the same file through PresetFileName().
QString PresetTitle(const Path& presetPath);
// The file name bytes of a title (without ".xml"), undoing PresetTitle().
Path PresetFileName(const QString& title);

// The preset list's titles after a rebuild: the five built-in titles, then each user preset
// title that no earlier entry has, in listing order.
QStringList CatalogueTitles(const std::vector<Path>& userPresetPaths);

} // namespace presets
