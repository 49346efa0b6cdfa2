/*
 * Edits a stored preset through a dialog with one control per attribute rule, grouped in tabs. The
 * constructor reads the file into m_document, fills the controls from it and only then connects
 * their change signals. A stored value that is not allowed is remembered in its Field and stays in
 * the control, so saving keeps it until the user picks another. A PDF/A level overwrites and
 * disables some controls and remembers what they held. Saving copies the differing values into
 * m_document, writes it to the user preset folder and emits saved; deleting removes the file and
 * emits deleted.
 */
#include "companion/PresetEditor.h"
#include "companion/FieldTexts.h"
#include "companion/PdfaRules.h"

#include "presets/CCommonMethod.h"
#include "presets/PresetCatalogue.h"
#include "presets/PresetSettingsData.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <tuple>

namespace companion {

using platform::Path;
using presets::AttributeRule;
using presets::AttributeType;

namespace {

// Makes an accessible name from a visible label: "&Page size:" becomes "Page size". Each "&" goes,
// wherever it stands, but just one colon at the end.
QString Plain(const QString& label)
{
    QString out = label;
    out.remove(QLatin1Char('&'));
    if (out.endsWith(QLatin1Char(':')))
        out.chop(1);
    return out;
}

// Compares with the internal base names, not the translated titles. The result is an index into
// pDefSettingArray; callers test it with >= 0, since -1 means the name is not a built-in one.
int BuiltInIndexOfBaseName(const QString& name)
{
    for (int i = 0; i < presets::kBuiltInCount; ++i) {
        if (name == QLatin1String(presets::pDefSettingArray[static_cast<size_t>(i)]))
            return i;
    }
    return -1;
}

// The file the editor opens on: a built-in preset from the data folder, otherwise the user
// preset of that title.
Path SourceFileFor(const QString& name)
{
    const int builtIn = BuiltInIndexOfBaseName(name);
    if (builtIn >= 0)
        return presets::ComposedBuiltInPresetPath(builtIn);
    // An empty path tells the constructor that there is no source: nothing is read, and neither
    // the notice nor the Delete button appears. A "/" would point outside the user preset folder.
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        return Path();
    return presets::UserPresetPath(name);
}

// A name becomes a file name in the user preset folder; it may not lead anywhere else.
bool IsUsableName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(u'\0'));
}

// A user preset named like a built-in one would hide behind it in the preset list.
bool IsBuiltInName(const QString& name)
{
    // Checks the base names as well as the displayed titles, since the two can differ.
    return BuiltInIndexOfBaseName(name) >= 0 || presets::BuiltInTitles().contains(name);
}

// Characters that XML 1.0 cannot carry would make the saved preset unreadable.
QString XmlSafe(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A character beyond U+FFFF takes two units and must pass as a pair: U+1F600 is D83D DE00,
        // and both are copied here. A half without its partner falls through to the test below and
        // is dropped.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out.append(c).append(text[i + 1]);
            ++i;
            continue;
        }
        const char16_t u = c.unicode();
        // Below U+0020 only tab, line feed and carriage return may stay, so U+0007 is dropped
        // while U+0009 is kept.
        const bool allowed = u == u'\t' || u == u'\n' || u == u'\r' ||
                             (u >= 0x20 && !c.isSurrogate() && u != 0xFFFE && u != 0xFFFF);
        if (allowed)
            out.append(c);
    }
    return out;
}

// Offers only an OK button and ignores the answer, so callers report the problem here and then
// take their own failure path.
void Tell(QWidget* parent, const QString& message, const QString& information)
{
    platform::AlertRequest alert;
    alert.messageText = message;
    alert.informativeText = information;
    alert.acceptButton = platform::localized(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "OK"));
    platform::runAlert(alert, parent);
}

// The converter's own verdict on a stored preset, in the user's language; empty when it takes it.
QString ConverterRefusal(const Path& file)
{
    // Reads the file again instead of asking m_document, so the verdict is about what is on disk
    // and not about values in the editor.
    const auto settings = presets::ReadPresetSettings(file);
    return settings ? QString() : platform::shownSentence(settings.failure());
}

} // namespace

// The steps depend on each other. readSource fills m_document for buildSettings, which fills
// m_fields; buildNotice then looks there for values that are not allowed. buildButtons needs the
// base preset and m_isUserPreset set by readSource, and showNameAndDescription needs the fields
// made by buildNameFields.
PresetEditor::PresetEditor(const QString& presetName, QWidget* parent)
    : QDialog(parent), m_sourceFile(SourceFileFor(presetName)), m_openedName(presetName)
{
    setWindowTitle(platform::localized(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Edit Preset")));
    setModal(true);

    const int builtIn = BuiltInIndexOfBaseName(presetName);
    const bool sourceExists = !m_sourceFile.empty() && files::ItemExists(m_sourceFile);
    const bool readable = readSource(builtIn, sourceExists);
    QFormLayout* form = buildNameFields();
    m_tabs = new QTabWidget(this);
    m_tabs->setAccessibleName(
        platform::localized(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Preset settings")));
    buildSettings();
    buildNotice(sourceExists, readable);
    QDialogButtonBox* buttons = buildButtons();

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_notice);
    layout->addWidget(m_tabs);
    layout->addWidget(buttons);

    showNameAndDescription(presetName, builtIn, readable);
}

// Returns whether the document could be read, which is separate from whether it is a user preset:
// a damaged user file still counts as one, so it can be deleted. A directory at that path does not
// count.
bool PresetEditor::readSource(int builtIn, bool sourceExists)
{
    bool isDirectory = false;
    const bool readable = !m_sourceFile.empty() && m_document.read(m_sourceFile);
    m_isUserPreset = builtIn < 0 && sourceExists &&
                     !(platform::fileExistsAtPath(m_sourceFile, &isDirectory) && isDirectory);
    // The base name stays with the copy that is saved from a built-in preset; buildButtons and
    // resetToBuiltIn use it to find the values to go back to.
    if (builtIn >= 0)
        m_document.setBasedOn(presets::pDefSettingArray[static_cast<size_t>(builtIn)]);
    return readable;
}

QFormLayout* PresetEditor::buildNameFields()
{
    m_name = new QLineEdit(this);
    m_name->setAccessibleName(
        platform::localized(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Preset name")));
    m_description = new QLineEdit(this);
    m_description->setAccessibleName(
        platform::localized(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Preset description")));
    m_description->setMinimumWidth(360);

    auto* form = new QFormLayout;
    auto* nameLabel =
        new QLabel(platform::localized(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "&Name:")), this);
    // The buddy makes the shortcut in "&Name:" move the focus to the line edit, as a label cannot
    // take input itself.
    nameLabel->setBuddy(m_name);
    auto* descriptionLabel =
        new QLabel(platform::localized(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "&Description:")), this);
    descriptionLabel->setBuddy(m_description);
    form->addRow(nameLabel, m_name);
    form->addRow(descriptionLabel, m_description);
    return form;
}

// Must run after buildSettings, which records the values that are not allowed. Without a source
// file, or when the converter accepts it, the label stays hidden.
void PresetEditor::buildNotice(bool sourceExists, bool readable)
{
    m_notice = new QLabel(this);
    m_notice->setWordWrap(true);
    // The text includes the converter's message, which may quote the preset; plain text keeps
    // anything that looks like markup from being rendered.
    m_notice->setTextFormat(Qt::PlainText);
    m_notice->hide();
    if (!sourceExists)
        return;
    const QString refusal = ConverterRefusal(m_sourceFile);
    if (refusal.isEmpty())
        return;
    const bool marked = std::any_of(m_fields.begin(), m_fields.end(),
                                    [](const Field& f) { return f.invalid.has_value(); });
    QString text = platform::format(
        platform::localized(QT_TRANSLATE_NOOP(
            "SaveAsOrlixPDF", "The converter cannot use this preset as it is stored: %@")),
        {refusal});
    // An unreadable file gets the hint that saving writes a new preset. A readable one gets the
    // hint about marked values only if a control is marked; otherwise the converter's message
    // stands alone.
    if (!readable)
        text += QLatin1Char(' ') +
                platform::localized(QT_TRANSLATE_NOOP(
                    "SaveAsOrlixPDF", "Saving writes a new preset with the values shown."));
    else if (marked)
        text += QLatin1Char(' ') +
                platform::localized(QT_TRANSLATE_NOOP(
                    "SaveAsOrlixPDF", "Values that are not allowed are marked and kept as "
                                      "they are until you change them."));
    m_notice->setText(text);
    m_notice->show();
}

QDialogButtonBox* PresetEditor::buildButtons()
{
    auto* buttons = new QDialogButtonBox(this);
    m_save = buttons->addButton(platform::localized(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Save")),
                                QDialogButtonBox::AcceptRole);
    m_cancel =
        buttons->addButton(platform::localized(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Cancel")),
                           QDialogButtonBox::RejectRole);
    m_delete =
        buttons->addButton(platform::localized(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "De&lete…")),
                           QDialogButtonBox::DestructiveRole);
    m_reset = buttons->addButton(
        platform::localized(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Rese&t to the Built-in Values")),
        QDialogButtonBox::ResetRole);
    m_save->setAccessibleName(
        platform::localized(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Save the preset")));
    m_delete->setAccessibleName(
        platform::localized(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Delete the preset")));
    m_reset->setAccessibleName(platform::localized(
        QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Reset the settings to the built-in preset's values")));
    // Return saves from any field; Escape (QDialog's own) cancels.
    m_save->setDefault(true);
    // Push buttons in a dialog are auto-default, so Return would press whichever has the focus.
    // With that off, Return on Delete or Reset goes to the default button, Save.
    m_delete->setAutoDefault(false);
    m_reset->setAutoDefault(false);
    // The dialog closes only when save() reports success; after a refused name, a declined
    // replacement or a failed write it stays open with the user's input.
    connect(m_save, &QPushButton::clicked, this, [this] {
        if (save())
            accept();
    });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_delete, &QPushButton::clicked, this, [this] {
        if (deletePreset())
            accept();
    });
    connect(m_reset, &QPushButton::clicked, this, [this] { resetToBuiltIn(); });
    // Only a user preset's own file can be deleted; only a copy of a built-in preset has
    // built-in values to go back to.
    m_delete->setVisible(m_isUserPreset);
    m_reset->setVisible(BuiltInIndexOfBaseName(QString::fromStdString(m_document.basedOn())) >= 0);
    return buttons;
}

// Fills the two text fields. The stored description is kept beside its translation, so that
// descriptionToStore can later tell whether the user changed it.
void PresetEditor::showNameAndDescription(const QString& presetName, int builtIn, bool readable)
{
    m_storedDescription = QString::fromUtf8(readable ? m_document.description() : std::string());
    const QString shown = platform::localized(m_storedDescription);
    // At most three bytes a character, so whatever is typed stays short enough to be shown;
    // a longer stored description is still kept whole.
    m_description->setMaxLength(std::max(
        static_cast<int>(PresetSettingsData::kMaxDescriptionBytes / 3), int(shown.size())));
    // The limit has to be set first, because setText cuts the text to it. It is at least the
    // length of the shown description, so nothing is lost here.
    m_description->setText(shown);
    // The copy is named after the title the user sees, in the user's language; a "/" in a title
    // ("PDF/A-1b") cannot be part of a file name and becomes "-".
    QString shownTitle = presets::BuiltInTitles().value(builtIn, presetName);
    shownTitle.replace(QLatin1Char('/'), QLatin1Char('-'));
    // With the English texts, the built-in title "PDF/A-1b" gives "PDF-A-1b Copy". A user preset
    // keeps its name, so saving it unchanged goes back to its own file.
    m_name->setText(
        builtIn >= 0
            ? platform::format(platform::localized(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "%@ Copy")),
                               {shownTitle})
            : presetName);
    m_name->selectAll();
    m_name->setFocus();
}

// Creates the tabs, then the controls, then fills them and connects the signals. The PDF/A rules
// and the dependencies are applied last, because they read the values the controls show.
void PresetEditor::buildSettings()
{
    std::map<QString, QFormLayout*> forms;
    // The tabs stand in the file's order of groups, whatever order the table lists them in.
    for (const auto& group : Groups())
        groupForm(forms, QLatin1String(group.first));
    m_fields.reserve(presets::Attributes().size());
    for (const AttributeRule& rule : presets::Attributes())
        m_fields.push_back(makeField(rule, groupForm(forms, QLatin1String(rule.element))));
    // Filled in before the signals are connected, so nothing counts as a change by the user.
    for (Field& f : m_fields) {
        // The raw stored value is tested first, since only it can reveal text the table does not
        // allow. An attribute missing from the file goes straight to the value m_document gives
        // for it.
        const std::optional<std::string> stored = m_document.storedValue(f.rule);
        if (stored && !presets::PresetDocument::isAllowed(f.rule, *stored))
            showInvalid(f, *stored);
        else
            showValue(f, m_document.value(f.rule));
    }
    for (size_t i = 0; i < m_fields.size(); ++i)
        connectField(i);
    // False means the level was stored and not just chosen: controls are fixed to match it, but
    // values that are not allowed stay as they are.
    applyConformance(false);
    // Comes after the PDF/A step, which may have turned "Encrypt" off and so changes whether
    // "AllowEditing" is available.
    updateDependencies();
}

// Makes a group's tab on the first request and returns the same form afterwards. The map lives
// only as long as buildSettings; the widgets belong to the dialog.
QFormLayout* PresetEditor::groupForm(std::map<QString, QFormLayout*>& forms, const QString& element)
{
    if (auto it = forms.find(element); it != forms.end())
        return it->second;
    // An element that Groups() does not list keeps its own name as the title.
    QString title = element;
    for (const auto& [name, shown] : Groups()) {
        if (element == QLatin1String(name))
            title = platform::localized(shown);
    }
    auto* page = new QWidget(m_tabs);
    page->setAccessibleName(title);
    auto* pageLayout = new QVBoxLayout(page);
    auto* reason = new QLabel(page);
    reason->setWordWrap(true);
    reason->setTextFormat(Qt::PlainText);
    reason->hide();
    // Registered under the element name, so showFixedReasons can reach the label above the group's
    // controls.
    m_fixedReasons[element] = reason;
    pageLayout->addWidget(reason);
    auto* form = new QFormLayout;
    pageLayout->addLayout(form);
    pageLayout->addStretch(1);
    m_tabs->addTab(page, title);
    forms[element] = form;
    return form;
}

PresetEditor::Field PresetEditor::makeField(const AttributeRule& rule, QFormLayout* form)
{
    const FieldText* text = TextFor(rule);
    // This finds the tab page because groupForm has already put the form into the page's layout; a
    // form not yet placed would give null.
    QWidget* page = form->parentWidget();
    const QString labelText =
        text ? platform::localized(text->label) : QString::fromLatin1(rule.name) + QLatin1Char(':');
    Field f{rule, makeControl(rule, text, labelText, page), nullptr, nullptr, std::nullopt};
    // A check box carries its label itself, so it takes the whole row and the field's label
    // pointer stays null.
    if (rule.type == AttributeType::Boolean) {
        form->addRow(f.control);
    } else {
        f.label = new QLabel(labelText, page);
        f.label->setBuddy(f.control);
        form->addRow(f.label, f.control);
    }
    f.control->setAccessibleName(Plain(labelText));
    // Gives names such as "Images/Quality", by which a control can be found whatever the language.
    f.control->setObjectName(QString::fromLatin1(rule.element) + QLatin1Char('/') +
                             QString::fromLatin1(rule.name));
    f.problem = new QLabel(page);
    f.problem->setWordWrap(true);
    f.problem->setTextFormat(Qt::PlainText);
    f.problem->hide();
    // The message gets a row of its own directly below the control, hidden until updateProblem
    // shows it.
    form->addRow(f.problem);
    return f;
}

// The rule decides the kind of control and what can be entered; the text only supplies words and
// may be null. The Choice case leaves the switch and builds its list below.
QWidget* PresetEditor::makeControl(const AttributeRule& rule, const FieldText* text,
                                   const QString& labelText, QWidget* page)
{
    switch (rule.type) {
    case AttributeType::Boolean:
        return new QCheckBox(labelText, page);
    case AttributeType::Integer: {
        auto* spin = new QSpinBox(page);
        spin->setRange(rule.minimum, rule.maximum);
        if (text && text->suffix)
            spin->setSuffix(platform::localized(text->suffix));
        return spin;
    }
    case AttributeType::Choice:
        break;
    }
    auto* combo = new QComboBox(page);
    for (const std::string& choice : rule.choices) {
        QString shown = QString::fromStdString(choice);
        if (text) {
            for (const ChoiceText& c : text->choices) {
                if (choice == c.value)
                    shown = platform::localized(c.text);
            }
        }
        // The stored value travels as item data beside the translated text. currentValue reads the
        // data, so the language never reaches the file.
        combo->addItem(shown, QString::fromStdString(choice));
    }
    return combo;
}

// The handler captures the index and looks the field up when it runs, so it holds no pointer into
// m_fields.
void PresetEditor::connectField(size_t i)
{
    const auto changed = [this, i] {
        // Changes made by applyConformance and resetToBuiltIn come through here too. Without this
        // test, setting one control would start the PDF/A step again from inside itself.
        if (m_updating)
            return;
        Field& f = m_fields[i];
        updateProblem(f);
        if (QLatin1String(f.rule.element) == QLatin1String("Standards") &&
            QLatin1String(f.rule.name) == QLatin1String("Conformance"))
            applyConformance(true);
        updateDependencies();
    };
    QWidget* control = m_fields[i].control;
    if (auto* box = qobject_cast<QCheckBox*>(control)) {
        // A stored value that is not allowed shows as the third state; once the user
        // chooses, the box is an ordinary on/off box.
        connect(box, &QCheckBox::clicked, this, [box] { box->setTristate(false); });
        // The click that leaves the third state ticks the box, and this signal arrives before
        // clicked, so the problem text is already updated when the box becomes two-state.
        connect(box, &QCheckBox::stateChanged, this, changed);
    } else if (auto* spin = qobject_cast<QSpinBox*>(control)) {
        connect(spin, &QSpinBox::valueChanged, this, changed);
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
        connect(combo, &QComboBox::currentIndexChanged, this, changed);
    }
}

// Searches by element and name and returns null for an attribute the preset table does not have,
// so callers test the result before using it.
PresetEditor::Field* PresetEditor::field(const QString& element, const QString& name)
{
    for (Field& f : m_fields) {
        if (element == QLatin1String(f.rule.element) && name == QLatin1String(f.rule.name))
            return &f;
    }
    return nullptr;
}

const PresetEditor::Field* PresetEditor::field(const QString& element, const QString& name) const
{
    // The cast is harmless: the other overload only searches, and its result becomes const again
    // on return.
    return const_cast<PresetEditor*>(this)->field(element, name);
}

QWidget* PresetEditor::control(const QString& element, const QString& name) const
{
    const Field* f = field(element, name);
    return f ? f->control : nullptr;
}

QLabel* PresetEditor::problemLabel(const QString& element, const QString& name) const
{
    const Field* f = field(element, name);
    return f ? f->problem : nullptr;
}

QLabel* PresetEditor::fixedReason(const QString& element) const
{
    const auto it = m_fixedReasons.find(element);
    return it == m_fixedReasons.end() ? nullptr : it->second;
}

// An unknown attribute reads as an empty string. updateDependencies then treats it as neither
// "true" nor "jpeg", but also as different from "none".
std::string PresetEditor::shownValue(const QString& element, const QString& name) const
{
    const Field* f = field(element, name);
    return f ? currentValue(*f) : std::string();
}

// Gives the value as it would be stored. While a control still shows a value that is not allowed,
// the original text comes back unchanged, which is how saving preserves it.
std::string PresetEditor::currentValue(const Field& f) const
{
    if (auto* box = qobject_cast<QCheckBox*>(f.control)) {
        // Must come before isChecked, which is also true for the third state and would turn the
        // kept text into "true".
        if (box->checkState() == Qt::PartiallyChecked && f.invalid)
            return *f.invalid;
        return box->isChecked() ? "true" : "false";
    }
    if (auto* spin = qobject_cast<QSpinBox*>(f.control)) {
        // Only showInvalid lets the box go below the rule's minimum. With a minimum of 1, the
        // value 0 stands for the stored text and not for a number.
        if (f.invalid && spin->value() < f.rule.minimum)
            return *f.invalid;
        return std::to_string(spin->value());
    }
    // Needs no special case: the extra entry added by showInvalid has the stored text as its data.
    if (auto* combo = qobject_cast<QComboBox*>(f.control))
        return combo->currentData().toString().toStdString();
    return std::string();
}

// Puts a value into the control whatever its kind. The spin box clamps a number to its range, and
// a list without a matching entry keeps its selection.
void PresetEditor::showValue(Field& f, const std::string& value)
{
    if (auto* box = qobject_cast<QCheckBox*>(f.control)) {
        box->setCheckState(value == "true" ? Qt::Checked : Qt::Unchecked);
    } else if (auto* spin = qobject_cast<QSpinBox*>(f.control)) {
        spin->setValue(std::atoi(value.c_str()));
    } else if (auto* combo = qobject_cast<QComboBox*>(f.control)) {
        const int index = combo->findData(QString::fromStdString(value));
        if (index >= 0)
            combo->setCurrentIndex(index);
    }
    // Called directly because the change handler may not run: its signal is not yet connected
    // while the editor is being filled, and m_updating blocks it later.
    updateProblem(f);
}

// The stored value is shown in the control itself (a third state, a value below the range that
// reads as the stored text, an extra list entry), so that leaving the control alone keeps it.
void PresetEditor::showInvalid(Field& f, const std::string& stored)
{
    // Set before the control is touched, since currentValue and updateProblem compare against it.
    f.invalid = stored;
    const QString raw = QString::fromStdString(stored);
    const QString shown = platform::format(
        platform::localized(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "“%@” (not allowed)")), {raw});
    QString problem;
    switch (f.rule.type) {
    case AttributeType::Boolean: {
        auto* box = static_cast<QCheckBox*>(f.control);
        box->setTristate(true);
        box->setCheckState(Qt::PartiallyChecked);
        problem = platform::format(
            platform::localized(QT_TRANSLATE_NOOP(
                "SaveAsOrlixPDF", "The stored value “%@” is not allowed: it must be on or off. "
                                  "It is kept until you change it.")),
            {raw});
        break;
    }
    case AttributeType::Integer: {
        auto* spin = static_cast<QSpinBox*>(f.control);
        // A spin box shows its special text only at its minimum, so the range grows by one step.
        // For 1 to 100 with "150" stored, the minimum and the value become 0, the box reads “150”
        // (not allowed), and currentValue returns "150". The wider range stays, so the user can
        // step back to the stored value.
        spin->setMinimum(f.rule.minimum - 1);
        spin->setSpecialValueText(shown);
        spin->setValue(f.rule.minimum - 1);
        problem = platform::format(
            platform::localized(QT_TRANSLATE_NOOP(
                "SaveAsOrlixPDF", "The stored value “%@” is not allowed: it must be a whole "
                                  "number from %@ to %@. It is kept until you change it.")),
            {raw, QString::number(f.rule.minimum), QString::number(f.rule.maximum)});
        break;
    }
    case AttributeType::Choice: {
        auto* combo = static_cast<QComboBox*>(f.control);
        // The entry goes on top and moves the others down by one. That changes no value, since
        // entries are identified by their data and not by their position.
        combo->insertItem(0, shown, raw);
        combo->setCurrentIndex(0);
        problem = platform::format(
            platform::localized(QT_TRANSLATE_NOOP(
                "SaveAsOrlixPDF", "The stored value “%@” is not allowed: it must be one of the "
                                  "values in the list. It is kept until you change it.")),
            {raw});
        break;
    }
    }
    f.problem->setText(problem);
    f.control->setAccessibleDescription(problem);
    updateProblem(f);
}

// The message follows the value: it goes when the user picks something else and returns if the
// stored value is selected again.
void PresetEditor::updateProblem(Field& f)
{
    const bool shown = f.invalid && currentValue(f) == *f.invalid;
    f.problem->setVisible(shown);
    // A screen reader hears the problem with the control; a control PDF/A fixes keeps its reason.
    if (shown)
        f.control->setAccessibleDescription(f.problem->text());
    else if (f.control->toolTip().isEmpty())
        f.control->setAccessibleDescription(QString());
}

// Brings the controls in line with the shown level; `chosen` tells a user's choice from a level
// that was loaded. Say Compatibility shows "1.6" and no level is set. Choosing part 1 remembers
// "1.6" and shows "1.4"; moving on to part 2 shows "1.7" and remembers nothing new; going back to
// none restores "1.6".
void PresetEditor::applyConformance(bool chosen)
{
    Field* conformance = field(QStringLiteral("Standards"), QStringLiteral("Conformance"));
    if (!conformance)
        return;
    const std::string value = currentValue(*conformance);
    // A level that is not allowed counts as no PDF/A, so it fixes nothing while it is kept.
    const bool invalid = conformance->invalid && value == *conformance->invalid;
    const int part = invalid ? 0 : PdfaPart(value);
    const QString level = static_cast<QComboBox*>(conformance->control)->currentText();

    // Held until all controls are set, so their change signals do not call this method again.
    m_updating = true;
    // The values PDF/A is about to replace, whether it was just chosen or stored: turning it
    // off brings them back.
    if (m_conformancePart == 0 && part > 0)
        rememberBeforeConformance(part);
    // Runs on each call, before anything is restored or fixed. It empties the tooltips, which
    // other methods read as the sign that a control is fixed.
    releaseConformanceFields();
    if (chosen && part == 0)
        restoreBeforeConformance();
    showFixedReasons(fixConformanceFields(part, level, chosen), part, level);
    m_conformancePart = part;
    m_updating = false;
}

// Keys have the form "General/Compatibility", which restoreBeforeConformance splits again at the
// first slash. A kept value that is not allowed is remembered as its stored text.
void PresetEditor::rememberBeforeConformance(int part)
{
    m_beforeConformance.clear();
    for (const Requirement& r : Requirements(part)) {
        if (const Field* f = field(QLatin1String(r.element), QLatin1String(r.name)))
            m_beforeConformance[std::string(r.element) + "/" + r.name] = currentValue(*f);
    }
}

void PresetEditor::releaseConformanceFields()
{
    // The list for part 1 serves for any part, because each part names the same attributes. One
    // required only by another part would stay disabled after the level is changed.
    for (const Requirement& r : Requirements(1)) {
        if (Field* f = field(QLatin1String(r.element), QLatin1String(r.name))) {
            f->control->setEnabled(true);
            f->control->setToolTip(QString());
            updateProblem(*f);
        }
    }
}

// Turned off again: the values PDF/A replaced come back.
void PresetEditor::restoreBeforeConformance()
{
    for (const auto& [key, before] : m_beforeConformance) {
        const auto slash = key.find('/');
        Field* f = field(QString::fromStdString(key.substr(0, slash)),
                         QString::fromStdString(key.substr(slash + 1)));
        if (!f)
            continue;
        // showValue cannot bring back text that is not allowed; the control needs its third state,
        // its special number or its extra entry again.
        if (f->invalid && before == *f->invalid)
            showInvalid(*f, before);
        else
            showValue(*f, before);
    }
    m_beforeConformance.clear();
}

// Sets and disables the controls the level requires and returns the groups where at least one was
// fixed. For part 0 the requirement list is empty, so nothing happens.
std::set<QString> PresetEditor::fixConformanceFields(int part, const QString& level, bool chosen)
{
    std::set<QString> fixedIn;
    for (const Requirement& r : Requirements(part)) {
        Field* f = field(QLatin1String(r.element), QLatin1String(r.name));
        // A required value the table does not accept is skipped, since the control could not show
        // it and would be locked on something else.
        if (!f || !presets::PresetDocument::isAllowed(f->rule, r.value))
            continue;
        // On opening, a stored value that is not allowed stays shown, so it is not changed
        // behind the user's back; choosing a level replaces it.
        if (!chosen && f->invalid && currentValue(*f) == *f->invalid)
            continue;
        showValue(*f, r.value);
        const QString reason = ReasonFor(QLatin1String(r.element), part, level);
        // The reason is set after showValue, whose updateProblem clears the accessible description
        // while the tooltip is still empty. From here on, the tooltip marks the control as fixed
        // for updateProblem and updateDependencies.
        f->control->setEnabled(false);
        f->control->setToolTip(reason);
        f->control->setAccessibleDescription(reason);
        fixedIn.insert(QLatin1String(r.element));
    }
    return fixedIn;
}

void PresetEditor::showFixedReasons(const std::set<QString>& fixedIn, int part,
                                    const QString& level)
{
    // Goes through all groups and not just the fixed ones, so a reason left from an earlier level
    // is cleared and hidden.
    for (const auto& [element, label] : m_fixedReasons) {
        const bool fixed = fixedIn.count(element) > 0;
        label->setText(fixed ? ReasonFor(element, part, level) : QString());
        label->setVisible(fixed);
    }
}

// Settings that mean nothing while another is off are greyed out with it.
void PresetEditor::updateDependencies()
{
    const auto enableIf = [this](const char* element, const char* name, bool on) {
        Field* f = field(QLatin1String(element), QLatin1String(name));
        // A control PDF/A fixes is left as PDF/A set it.
        if (f && f->control->toolTip().isEmpty())
            f->control->setEnabled(on);
    };
    enableIf("Security", "AllowEditing",
             shownValue(QStringLiteral("Security"), QStringLiteral("Encrypt")) == "true");
    enableIf("Fonts", "SubsetBelowPercent",
             shownValue(QStringLiteral("Fonts"), QStringLiteral("Subset")) == "true");
    enableIf("Images", "Quality",
             shownValue(QStringLiteral("Images"), QStringLiteral("Compression")) == "jpeg");
    // Only "none" disables the resolutions; a stored method that is not allowed leaves them open
    // for editing.
    const bool downsample =
        shownValue(QStringLiteral("Images"), QStringLiteral("Downsample")) != "none";
    for (const char* name : {"ColorResolution", "GrayResolution", "MonoResolution"})
        enableIf("Images", name, downsample);
}

// Changes only the controls. m_document and the file keep their values until the user saves, so
// Cancel still discards a reset.
void PresetEditor::resetToBuiltIn()
{
    const int builtIn = BuiltInIndexOfBaseName(QString::fromStdString(m_document.basedOn()));
    if (builtIn < 0)
        return;
    presets::PresetDocument original;
    // The built-in preset is read into a separate document; on failure the method returns before a
    // control has changed.
    if (!original.read(presets::ComposedBuiltInPresetPath(builtIn))) {
        Tell(this,
             platform::localized(
                 QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "The built-in values could not be read.")),
             platform::toDisplay(presets::ComposedBuiltInPresetPath(builtIn)));
        return;
    }
    m_updating = true;
    for (Field& f : m_fields)
        showValue(f, original.value(f.rule));
    // The remembered values belong to the settings just replaced. With the part back at 0, a
    // built-in preset that has a PDF/A level itself is handled as on opening: its own values are
    // remembered and its controls fixed again.
    m_beforeConformance.clear();
    m_conformancePart = 0;
    m_updating = false;
    applyConformance(false);
    updateDependencies();
}

// Returns true once the preset is on disk, and the caller then closes the dialog. Every false
// return leaves it open. The name is checked first, so a refused one touches neither m_document
// nor a file.
bool PresetEditor::save()
{
    const QString name = m_name->text().trimmed();
    if (!nameAccepted(name)) {
        m_name->setFocus();
        return false;
    }
    const Path target =
        CCommonMethod::GetEditXmlDirectory() + "/" + presets::PresetFileName(name) + ".xml";
    // Equal paths settle it at once; otherwise SameFile finds out whether two different paths lead
    // to one file. Saving onto the opened file asks no question and must not count as a rename, or
    // removeRenamed would delete what was just written.
    const bool sameFile = target == m_sourceFile ||
                          (files::ItemExists(target) && files::SameFile(target, m_sourceFile));
    if (!sameFile && files::ItemExists(target) && !replaceAccepted(name))
        return false;
    const QString description = descriptionToStore();
    // Has to come before the write, which stores m_document and knows nothing of the controls.
    takeShownValues(description);
    if (const auto written = m_document.write(target); !written) {
        Tell(this,
             platform::localized(
                 QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "The preset could not be saved.")),
             platform::shownText(written.failure()));
        return false;
    }
    // Saved under a new name, a user preset is renamed: the old file goes once the new one is
    // safely written.
    if (m_isUserPreset && !sameFile)
        removeRenamed(name);
    // From here on the editor stands for the written file. This follows removeRenamed, which still
    // needs the old path and the old name. A copy of a built-in preset becomes a user preset here.
    m_sourceFile = target;
    m_isUserPreset = true;
    m_openedName = name;
    m_storedDescription = description;
    m_delete->setVisible(true);
    // Emitted after the write and the update of the members, so a listener that rebuilds its list
    // finds the new file.
    Q_EMIT saved(name);
    return true;
}

// Explains a refusal to the user itself, so save() only has to put the focus back on the name.
bool PresetEditor::nameAccepted(const QString& name)
{
    if (!IsUsableName(name)) {
        Tell(this,
             platform::localized(
                 QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "This name cannot be used for a preset.")),
             platform::localized(QT_TRANSLATE_NOOP(
                 "SaveAsOrlixPDF", "A preset name must not be empty, “.” or “..”, and must "
                                   "not contain “/”.")));
        return false;
    }
    if (IsBuiltInName(name)) {
        Tell(this,
             platform::format(platform::localized(QT_TRANSLATE_NOOP(
                                  "SaveAsOrlixPDF", "“%@” is the name of a built-in preset.")),
                              {name}),
             platform::localized(
                 QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Please choose another name.")));
        return false;
    }
    return true;
}

bool PresetEditor::replaceAccepted(const QString& name)
{
    platform::AlertRequest question;
    question.messageText =
        platform::format(platform::localized(QT_TRANSLATE_NOOP(
                             "SaveAsOrlixPDF", "A preset named “%@” already exists.")),
                         {name});
    question.informativeText =
        platform::localized(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Do you want to replace it?"));
    question.acceptButton = platform::localized(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Replace"));
    question.rejectButton = platform::localized(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Cancel"));
    // Anything other than an explicit Accept counts as no, and save() then stops before it changes
    // m_document.
    return platform::runAlert(question, this) == platform::AlertAnswer::Accept;
}

QString PresetEditor::descriptionToStore() const
{
    // An untouched description keeps its stored text, so it stays a translation key.
    const QString shown = m_description->text();
    // Compares with the translation that was shown. If the user changed nothing, the original key
    // is stored and can still be translated into another language; typed text is stored as it
    // stands, less the characters XML cannot hold.
    return shown == platform::localized(m_storedDescription) ? m_storedDescription : XmlSafe(shown);
}

void PresetEditor::takeShownValues(const QString& description)
{
    if (description.toStdString() != m_document.description())
        m_document.setDescription(description.toStdString());
    // Only what differs from the file is written into it: an attribute the file leaves out
    // stays out while it shows the "Standard" value, and a value that is not allowed stays
    // until the user changes it.
    for (const Field& f : m_fields) {
        const std::string value = currentValue(f);
        const std::optional<std::string> stored = m_document.storedValue(f.rule);
        // An attribute missing from the file equals no value here, not even an empty one, and goes
        // on to the next test.
        if (stored == value)
            continue;
        // Compares with a default-constructed PresetSettings. If the file has no "Quality" and the
        // control shows the default, nothing is written; any other choice adds the attribute.
        if (!stored && value == presets::AttributeValue(presets::PresetSettings{}, f.rule))
            continue;
        m_document.setValue(f.rule, value);
    }
}

// Runs while m_sourceFile and m_openedName still describe the old file. A failure is only
// reported: the new file exists, so the save still counts and both presets remain.
void PresetEditor::removeRenamed(const QString& name)
{
    if (const auto removed = platform::removeFileAtPath(m_sourceFile); !removed)
        Tell(this,
             platform::format(
                 platform::localized(QT_TRANSLATE_NOOP(
                     "SaveAsOrlixPDF", "The preset was saved as “%@”, but “%@” could not be "
                                       "removed.")),
                 {name, m_openedName}),
             platform::shownText(removed.failure()));
}

bool PresetEditor::deletePreset()
{
    // Only a user preset has a file of its own to remove; for a built-in one m_sourceFile points
    // into the data folder.
    if (!m_isUserPreset)
        return false;
    platform::AlertRequest question;
    question.style = platform::AlertStyle::Warning;
    question.messageText =
        platform::format(platform::localized(QT_TRANSLATE_NOOP(
                             "SaveAsOrlixPDF", "Do you want to delete the preset “%@”?")),
                         {m_openedName});
    question.informativeText =
        platform::localized(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "This cannot be undone."));
    question.acceptButton = platform::localized(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Delete"));
    question.rejectButton = platform::localized(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Cancel"));
    if (platform::runAlert(question, this) != platform::AlertAnswer::Accept)
        return false;
    // A failed removal leaves m_isUserPreset set and the dialog open, so the user can try again or
    // cancel.
    if (const auto removed = platform::removeFileAtPath(m_sourceFile); !removed) {
        Tell(this,
             platform::localized(
                 QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "The preset could not be deleted.")),
             platform::shownText(removed.failure()));
        return false;
    }
    // Cleared before the signal, so a second call finds nothing to delete and returns at the test
    // above.
    m_isUserPreset = false;
    Q_EMIT deleted();
    return true;
}

} // namespace companion
