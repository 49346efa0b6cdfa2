// The companion preset editor: a small modal editor for a preset's name and description.
#pragma once

#include "platform/Platform.h"

#include <QPointF>
#include <QString>

#include <optional>

namespace companion {

// Remembers the module type the dialog works as (2 for Save As Orlix PDF).
void SetModuleType(int moduleType);
int ModuleType();

// Opens the preset editor on a preset (a built-in base name or a user preset title) at a window
// origin, with the source document (absent before one was handed in). Returns when it closes,
// with every saved preset on disk. Posts "UpdateDefBox" with "SaveFileName" after a save.
void ShowEditUI(int moduleType, const QString& presetName, QPointF origin,
                const std::optional<platform::Path>& sourcePath);

} // namespace companion
