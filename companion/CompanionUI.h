// The companion preset editor: a modal editor for a preset's name, description and every
// setting the converter honours (companion/PresetEditor).
//
// It stands in for the maker's companion framework, which the dialog only links: the dialog
// hands it a preset by name and rebuilds its preset list when it returns; while it is open, the
// editor's signals tell the dialog which preset to select.
#pragma once

#include "platform/Platform.h"

#include <QPointF>
#include <QString>

#include <functional>
#include <optional>

namespace companion {

// Opens the preset editor on a preset (a built-in base name or a user preset title) at a window
// origin, with the source document (absent before one was handed in). Returns when it closes,
// with every saved preset on disk. While it is open, `selectPreset` is told the title the
// preset list is to select after each change: the saved preset's, or "Standard" once the opened
// preset is deleted.
using SelectPreset = std::function<void(const QString& title)>;
void ShowEditUI(int moduleType, const QString& presetName, QPointF origin,
                const std::optional<platform::Path>& sourcePath,
                const SelectPreset& selectPreset = {});

// Tests see what the dialog hands over by putting their own editor in place; an empty
// function brings the real one back.
using EditUIHandler = std::function<void(int moduleType, const QString& presetName, QPointF origin,
                                         const std::optional<platform::Path>& sourcePath)>;
void setShowEditUIHandlerForTesting(EditUIHandler handler);

} // namespace companion
