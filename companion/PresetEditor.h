// The preset editor's window: the preset's name and description, Save and Cancel.
//
// It opens on a preset: a built-in base name reads the built-in file from the data folder,
// any other name the user preset of that title. Save writes the source preset's content with
// the new description into the user preset folder as "<name>.xml", replacing the file in one
// step, and announces it; a name that would leave that folder is refused.
#pragma once

#include "platform/Platform.h"

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;

namespace companion {

class PresetEditor : public QDialog
{
    Q_OBJECT
public:
    explicit PresetEditor(const QString& presetName, QWidget* parent = nullptr);

    QLineEdit* nameField() const { return m_name; }
    QLineEdit* descriptionField() const { return m_description; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }
    // The file the editor opened on; empty when the name named none.
    const platform::Path& sourceFile() const { return m_sourceFile; }

    // Writes the preset and posts "UpdateDefBox". False, after telling the user why, when the
    // name is refused, the user keeps an existing preset, or the file cannot be written.
    bool save();

private:
    QLineEdit* m_name = nullptr;
    QLineEdit* m_description = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_cancel = nullptr;
    platform::Path m_sourceFile;
    // The description as stored in the source file: kept as it is (a translation key) unless
    // the user changes what is shown.
    QString m_storedDescription;
};

} // namespace companion
