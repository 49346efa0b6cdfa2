/*
 * Shows the modal preset editor and forwards its saved and deleted signals to the caller, unless a
 * handler set beforehand takes the whole request.
 */
#include "companion/CompanionUI.h"

#include "companion/PresetEditor.h"
#include "presets/PresetCatalogue.h"

#include <QApplication>

namespace companion {

namespace {
EditUIHandler& Handler()
{
    // Empty until a handler is set, and ShowEditUI tests that emptiness to choose between the
    // handler and the real editor.
    static EditUIHandler handler;
    return handler;
}
} // namespace

void ShowEditUI(int moduleType, const QString& presetName, QPointF origin,
                const std::optional<platform::Path>& sourcePath, const SelectPreset& selectPreset)
{
    if (Handler()) {
        Handler()(moduleType, presetName, origin, sourcePath);
        return;
    }
    PresetEditor editor(presetName, QApplication::activeWindow());
    if (selectPreset) {
        // Both signals are emitted while exec() runs, so the caller hears the title before
        // ShowEditUI returns.
        QObject::connect(&editor, &PresetEditor::saved, &editor, selectPreset);
        QObject::connect(&editor, &PresetEditor::deleted, &editor,
                         [selectPreset] { selectPreset(presets::pStandard()); });
    }
    // Just below and right of the dialog's corner, so the editor is seen to belong to it.
    if (!origin.isNull())
        editor.move(origin.toPoint() + QPoint(40, 40));
    editor.exec();
}

void setShowEditUIHandlerForTesting(EditUIHandler handler)
{
    Handler() = std::move(handler);
}

} // namespace companion
