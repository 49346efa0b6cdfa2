#include "companion/PresetEditor.h"

#include "companion/CompanionUI.h"
#include "presets/CCommonMethod.h"
#include "presets/PresetCatalogue.h"
#include "presets/PresetSettingsData.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <libxml/tree.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace companion {

using platform::Path;

namespace {

const xmlChar* XmlText(const char* text)
{
    return reinterpret_cast<const xmlChar*>(text);
}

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
    return BuiltInIndexOfBaseName(name) >= 0 || presets::BuiltInTitles().contains(name);
}

// Characters that XML 1.0 cannot carry would make the saved preset unreadable.
QString XmlSafe(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out.append(c).append(text[i + 1]);
            ++i;
            continue;
        }
        const char16_t u = c.unicode();
        const bool allowed = u == u'\t' || u == u'\n' || u == u'\r' ||
                             (u >= 0x20 && !c.isSurrogate() && u != 0xFFFE && u != 0xFFFF);
        if (allowed)
            out.append(c);
    }
    return out;
}

// The element whose "Desc" the reader takes: the last "Description" with one, else the last
// "Description" at all. Walks elements only, as the reader does.
void FindDescription(xmlNode* node, xmlNode** lastWithDesc, xmlNode** last)
{
    for (xmlNode* cur = node; cur; cur = cur->next) {
        if (cur->type != XML_ELEMENT_NODE)
            continue;
        if (xmlStrcmp(cur->name, XmlText("Description")) == 0) {
            *last = cur;
            if (xmlHasProp(cur, XmlText("Desc")))
                *lastWithDesc = cur;
        }
        if (cur->children)
            FindDescription(cur->children, lastWithDesc, last);
    }
}

// The source preset with its description replaced; a fresh preset when there is no source
// document to start from.
std::string PresetContent(const Path& sourceFile, const QString& description)
{
    xmlDoc* doc = sourceFile.empty() ? nullptr : PresetSettingsData::ReadDocument(sourceFile);
    if (!doc) {
        doc = xmlNewDoc(XmlText("1.0"));
        xmlDocSetRootElement(doc, xmlNewDocNode(doc, nullptr, XmlText("PresetSettings"), nullptr));
    }
    xmlNode* root = xmlDocGetRootElement(doc);
    xmlNode* lastWithDesc = nullptr;
    xmlNode* last = nullptr;
    FindDescription(root, &lastWithDesc, &last);
    xmlNode* target = lastWithDesc ? lastWithDesc : last;
    if (!target) {
        target = xmlNewDocNode(doc, nullptr, XmlText("Description"), nullptr);
        if (root->children)
            xmlAddPrevSibling(root->children, target);
        else
            xmlAddChild(root, target);
    }
    const QByteArray utf8 = description.toUtf8();
    xmlSetProp(target, XmlText("Desc"), XmlText(utf8.constData()));

    xmlChar* buffer = nullptr;
    int size = 0;
    xmlDocDumpFormatMemoryEnc(doc, &buffer, &size, "UTF-8", 1);
    std::string content =
        buffer ? std::string(reinterpret_cast<const char*>(buffer), static_cast<size_t>(size))
               : std::string();
    xmlFree(buffer);
    xmlFreeDoc(doc);
    return content;
}

// Writes a temporary file beside the target and renames it over the target, so a preset is
// never seen half written and an old one is not lost when the write fails. The temporary name
// starts with "." and does not end in ".xml", so a listing never takes it for a preset.
bool WriteAtomically(const Path& target, const std::string& content, QString* error)
{
    std::string temporary = platform::stringByDeletingLastPathComponent(target) + "/.preset-XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    bool ok = ::fchmod(fd, 0666 & ~mask) == 0;
    for (size_t written = 0; ok && written < content.size();) {
        const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            written += static_cast<size_t>(n);
    }
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        ::unlink(temporary.c_str());
    }
    return ok;
}

void Tell(QWidget* parent, const QString& message, const QString& information)
{
    platform::AlertRequest alert;
    alert.messageText = message;
    alert.informativeText = information;
    alert.buttons = {platform::localized(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "OK"))};
    platform::runAlert(alert, parent);
}

} // namespace

PresetEditor::PresetEditor(const QString& presetName, QWidget* parent)
    : QDialog(parent), m_sourceFile(SourceFileFor(presetName))
{
    setWindowTitle(platform::localized(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Edit Preset")));
    setModal(true);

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
    nameLabel->setBuddy(m_name);
    auto* descriptionLabel =
        new QLabel(platform::localized(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "&Description:")), this);
    descriptionLabel->setBuddy(m_description);
    form->addRow(nameLabel, m_name);
    form->addRow(descriptionLabel, m_description);

    auto* buttons = new QDialogButtonBox(this);
    m_save = buttons->addButton(platform::localized(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Save")),
                                QDialogButtonBox::AcceptRole);
    m_cancel =
        buttons->addButton(platform::localized(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Cancel")),
                           QDialogButtonBox::RejectRole);
    m_save->setAccessibleName(
        platform::localized(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Save the preset")));
    // Return saves from either field; Escape (QDialog's own) cancels.
    m_save->setDefault(true);
    connect(m_save, &QPushButton::clicked, this, [this] {
        if (save())
            accept();
    });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    PresetSettingsData data;
    data.InitData();
    if (!m_sourceFile.empty())
        data.ParseFile(m_sourceFile);
    m_storedDescription = QString::fromUtf8(data.description());
    const QString shown = platform::localized(m_storedDescription);
    // At most three bytes a character, so whatever is typed stays short enough to be shown;
    // a longer stored description is still kept whole.
    m_description->setMaxLength(std::max(
        static_cast<int>(PresetSettingsData::kMaxDescriptionBytes / 3), int(shown.size())));
    m_description->setText(shown);
    // A built-in preset is never overwritten: the editor offers a copy of it.
    // The copy is named after the title the user sees, in the user's language; a "/" in a title
    // ("PDF/A-1b") cannot be part of a file name and becomes "-".
    const int builtIn = BuiltInIndexOfBaseName(presetName);
    QString shownTitle = presets::BuiltInTitles().value(builtIn, presetName);
    shownTitle.replace(QLatin1Char('/'), QLatin1Char('-'));
    m_name->setText(
        builtIn >= 0
            ? platform::format(platform::localized(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "%@ Copy")),
                               {shownTitle})
            : presetName);
    m_name->selectAll();
    m_name->setFocus();
}

bool PresetEditor::save()
{
    const QString name = m_name->text().trimmed();
    if (!IsUsableName(name)) {
        Tell(this,
             platform::localized(
                 QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "This name cannot be used for a preset.")),
             platform::localized(QT_TRANSLATE_NOOP(
                 "SaveAsOrlixPDF", "A preset name must not be empty, “.” or “..”, and must "
                                   "not contain “/”.")));
        m_name->setFocus();
        return false;
    }
    if (IsBuiltInName(name)) {
        Tell(this,
             platform::format(platform::localized(QT_TRANSLATE_NOOP(
                                  "SaveAsOrlixPDF", "“%@” is the name of a built-in preset.")),
                              {name}),
             platform::localized(
                 QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Please choose another name.")));
        m_name->setFocus();
        return false;
    }

    const Path target =
        CCommonMethod::GetEditXmlDirectory() + "/" + presets::PresetFileName(name) + ".xml";
    struct stat st
    {
    };
    if (target != m_sourceFile && ::lstat(target.c_str(), &st) == 0) {
        platform::AlertRequest question;
        question.messageText =
            platform::format(platform::localized(QT_TRANSLATE_NOOP(
                                 "SaveAsOrlixPDF", "A preset named “%@” already exists.")),
                             {name});
        question.informativeText =
            platform::localized(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Do you want to replace it?"));
        question.buttons = {platform::localized(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Replace")),
                            platform::localized(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Cancel"))};
        if (platform::runAlert(question, this) != platform::NSAlertFirstButtonReturn)
            return false;
    }

    // An untouched description keeps its stored text, so it stays a translation key.
    const QString shown = m_description->text();
    const QString description =
        shown == platform::localized(m_storedDescription) ? m_storedDescription : XmlSafe(shown);
    QString error;
    if (!WriteAtomically(target, PresetContent(m_sourceFile, description), &error)) {
        Tell(this,
             platform::localized(
                 QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "The preset could not be saved.")),
             error);
        return false;
    }
    platform::NotificationCenter::defaultCenter().post(kUpdateDefBox, {{kSaveFileName, name}});
    return true;
}

} // namespace companion
