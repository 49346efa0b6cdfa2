// The preset editor's window: the preset's name and description, and every setting the
// converter honours, grouped as the file groups them (General, Images, Fonts, Colour,
// Standards, Security).
//
// It opens on a preset: a built-in base name opens a copy of the built-in file from the data
// folder (a built-in preset is never overwritten), any other name the user preset of that
// title. The controls are made from the preset table (`presets::Attributes()`), so they offer
// exactly the values the converter takes. A stored value the converter refuses is shown as it
// is, marked, and kept until the user chooses another.
//
// Save writes into the user preset folder as "<name>.xml", keeping whatever else the file holds,
// in one step, and announces it; a user preset saved under a new name is renamed. Delete removes
// a user preset after asking. A copy of a built-in preset can be reset to the built-in values.
#pragma once

#include "platform/Platform.h"
#include "presets/PresetDocument.h"

#include <QDialog>
#include <QString>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QDialogButtonBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace companion {

struct FieldText;

class PresetEditor : public QDialog
{
    Q_OBJECT
public:
    explicit PresetEditor(const QString& presetName, QWidget* parent = nullptr);

    QLineEdit* nameField() const { return m_name; }
    QLineEdit* descriptionField() const { return m_description; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* deleteButton() const { return m_delete; }
    QPushButton* resetButton() const { return m_reset; }
    QTabWidget* tabs() const { return m_tabs; }
    // The notice above the settings when the converter cannot use the preset as stored.
    QLabel* notice() const { return m_notice; }
    // The file the editor opened on; empty when the name named none.
    const platform::Path& sourceFile() const { return m_sourceFile; }

    // The control of an attribute (QCheckBox, QSpinBox or QComboBox), its label (null for a
    // check box, which carries its own), and the line that marks a stored value as not allowed.
    QWidget* control(const QString& element, const QString& name) const;
    QLabel* problemLabel(const QString& element, const QString& name) const;
    // The line on a group's page that says why some of its controls are fixed; null when the
    // group has none.
    QLabel* fixedReason(const QString& element) const;
    // The value an attribute's control holds, as the file writes it.
    std::string shownValue(const QString& element, const QString& name) const;

    // Writes the preset and emits saved(). False, after telling the user why, when the name is
    // refused, the user keeps an existing preset, or the file cannot be written.
    bool save();
    // Asks, then removes the user preset and emits deleted(). False when the user keeps it or it
    // cannot be removed.
    bool deletePreset();
    // Shows the values of the built-in preset this one was copied from.
    void resetToBuiltIn();

Q_SIGNALS:
    // The preset is on disk under `title`.
    void saved(const QString& title);
    // The user preset the editor opened on is gone.
    void deleted();

private:
    struct Field
    {
        presets::AttributeRule rule;
        QWidget* control = nullptr;
        QLabel* label = nullptr;
        QLabel* problem = nullptr;
        // The stored value, when the table does not allow it: shown and kept until changed.
        std::optional<std::string> invalid;
    };

    // The steps of opening: the preset read, the fields of its name, one tab a group with a
    // control an attribute, the notice when the converter refuses what is stored, the buttons,
    // and the name and description shown.
    bool readSource(int builtIn, bool sourceExists);
    QFormLayout* buildNameFields();
    void buildSettings();
    QFormLayout* groupForm(std::map<QString, QFormLayout*>& forms, const QString& element);
    Field makeField(const presets::AttributeRule& rule, QFormLayout* form);
    QWidget* makeControl(const presets::AttributeRule& rule, const FieldText* text,
                         const QString& labelText, QWidget* page);
    void connectField(size_t i);
    void buildNotice(bool sourceExists, bool readable);
    QDialogButtonBox* buildButtons();
    void showNameAndDescription(const QString& presetName, int builtIn, bool readable);

    // The steps of saving: the name checked, replacing another preset agreed to, what is shown
    // taken into the document, and the file a rename leaves behind removed.
    bool nameAccepted(const QString& name);
    bool replaceAccepted(const QString& name);
    QString descriptionToStore() const;
    void takeShownValues(const QString& description);
    void removeRenamed(const QString& name);

    Field* field(const QString& element, const QString& name);
    const Field* field(const QString& element, const QString& name) const;
    std::string currentValue(const Field& f) const;
    void showValue(Field& f, const std::string& value);
    void showInvalid(Field& f, const std::string& stored);
    void updateProblem(Field& f);
    // Applies what the chosen PDF/A level requires; `chosen` when the user picked it, so the
    // values it replaces come back when PDF/A is turned off again.
    void applyConformance(bool chosen);
    // Its steps: what PDF/A replaces remembered, every control it may fix freed, what it replaced
    // brought back when it is turned off, what it requires shown and fixed (answering the groups
    // it fixed something in), and each group's reason shown.
    void rememberBeforeConformance(int part);
    void releaseConformanceFields();
    void restoreBeforeConformance();
    std::set<QString> fixConformanceFields(int part, const QString& level, bool chosen);
    void showFixedReasons(const std::set<QString>& fixedIn, int part, const QString& level);
    void updateDependencies();

    QLineEdit* m_name = nullptr;
    QLineEdit* m_description = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_reset = nullptr;
    QTabWidget* m_tabs = nullptr;
    QLabel* m_notice = nullptr;
    std::vector<Field> m_fields;
    std::map<QString, QLabel*> m_fixedReasons;
    // The values PDF/A replaced, by "Element/Name", restored when it is turned off.
    std::map<std::string, std::string> m_beforeConformance;
    int m_conformancePart = 0;
    bool m_updating = false;

    platform::Path m_sourceFile;
    // The user preset the editor opened on, when it is a file of the user preset folder: a save
    // under another name renames it, and it can be deleted.
    bool m_isUserPreset = false;
    QString m_openedName;
    presets::PresetDocument m_document;
    // The description as stored in the source file: kept as it is (a translation key) unless
    // the user changes what is shown.
    QString m_storedDescription;
};

} // namespace companion
