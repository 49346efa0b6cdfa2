// What a preset editor announced, in order: "saved: title" for each save and "deleted", so a test
// can say both that a save was announced and under which title.
#pragma once

#include "companion/PresetEditor.h"

#include <QStringList>

namespace testsupport {

inline QStringList& posted()
{
    static QStringList list;
    return list;
}

inline void observePosts(companion::PresetEditor& editor)
{
    posted().clear();
    QObject::connect(&editor, &companion::PresetEditor::saved,
                     [](const QString& title) { posted().append("saved: " + title); });
    QObject::connect(&editor, &companion::PresetEditor::deleted,
                     [] { posted().append("deleted"); });
}

} // namespace testsupport
