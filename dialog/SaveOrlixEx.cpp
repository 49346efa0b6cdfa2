#include "dialog/SaveOrlixEx.h"

#include "companion/CompanionUI.h"
#include "destination/Destination.h"
#include "dialog/Choices.h"
#include "dialog/DialogWidgets.h"
#include "handoff/EditorRequest.h"
#include "presets/CCommonMethod.h"
#include "presets/PresetCatalogue.h"
#include "presets/PresetSettingsData.h"
#include "ui_SaveAsOrlixPDF.h"

#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QWindow>

#include <algorithm>

using platform::Path;
namespace popup = platform::popup;

namespace {
using request::ExistingFile;

// The documents folder by the name it really has (the XDG one, "Dokumente" on a German desktop
// only when that is the folder), so the entry never names a folder the PDF does not go to.
QString DocumentsEntryTitle()
{
    return platform::toDisplay(files::FileName(platform::documentsDirectory()));
}

// The first entry that Browse adds to the target-folder list; the two before it are fixed.
constexpr int kFirstAddedFolder = 2;

bool IsReturnKey(const QKeyEvent& key)
{
    return key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
}

constexpr int kModuleType = 2;

// Printed documents come one after the other: which one this is, and whether more wait.
QString PrintJobTurnNote(const SaveOrlixEx::PrintJobTurn& turn)
{
    if (!turn.sourceIsJob)
        return turn.waiting > 0 ? platform::format(platform::localized(titles::kPrintedWaiting),
                                                   {QString::number(turn.waiting)})
                                : QString();
    const int total = turn.done + 1 + turn.waiting;
    if (total < 2)
        return {};
    QString note = platform::format(platform::localized(titles::kPrintedDocumentOf),
                                    {QString::number(turn.done + 1), QString::number(total)});
    if (turn.waiting > 0)
        note += QLatin1Char(' ') + platform::localized(titles::kNextComesAfter);
    return note;
}

// The line under the output choices, one text for each kind of plan; the first "%@" is the
// file's name, the second its folder's.
const char* PlannedOutputText(destination::PlannedOutput::Kind kind, ExistingFile policy)
{
    using Kind = destination::PlannedOutput::Kind;
    switch (kind) {
    case Kind::None:
        break;
    case Kind::ChosenLater:
        return request::IsInsert(policy)
                   ? QT_TRANSLATE_NOOP("SaveAsOrlixPDF",
                                       "OK asks for the PDF file to add the pages to.")
                   : QT_TRANSLATE_NOOP("SaveAsOrlixPDF",
                                       "OK asks for the name and the folder of the PDF file.");
    case Kind::NewFile:
        return QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Saves %@ in %@");
    case Kind::Replaces:
        return QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Replaces %@ in %@");
    case Kind::AsksFirst:
        return QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Saves %@ in %@, asking first: it exists");
    case Kind::KeepsSource:
        return QT_TRANSLATE_NOOP("SaveAsOrlixPDF",
                                 "Saves %@ in %@, beside the document, which stays as it is");
    case Kind::Inserts:
        return policy == ExistingFile::InsertBefore
                   ? QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Adds the pages before those of %@ in %@")
                   : QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Adds the pages after those of %@ in %@");
    case Kind::FolderMissing:
        return QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "The folder %@ is no longer there.");
    }
    return "";
}
} // namespace

SaveOrlixEx::SaveOrlixEx(QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::SaveAsOrlixPDF>())
{
    m_ui->setupUi(this);
    // The description grows with its text up to a bound and scrolls beyond it, so neither a long
    // description nor a long word can push the dialog past its width or the screen.
    auto* description = new WrappingLabel(this);
    description->setObjectName(QStringLiteral("m_MulitilineLab"));
    m_DescriptionArea = new DescriptionArea(m_ui->presetGroup);
    m_DescriptionArea->setObjectName(QStringLiteral("m_DescriptionArea"));
    m_DescriptionArea->setLabel(description);
    m_DescriptionArea->setAccessibleName(platform::localized(titles::kDescriptionAreaName));
    m_ui->presetLayout->addWidget(m_DescriptionArea, 1, 1, 1, 2);
    m_MulitilineLab = description;
    m_DocumentLine = m_ui->m_DocumentLine;
    m_DocumentNote = m_ui->m_DocumentNote;
    m_DefaultSettings = m_ui->m_DefaultSettings;
    m_ViewCheckBox = m_ui->m_ViewCheckBox;
    m_TargetFolder = m_ui->m_TargetFolder;
    m_FileExists = m_ui->m_FileExists;
    m_TargetFile = m_ui->m_TargetFile;
    m_TargetFileBtn = m_ui->m_TargetFileBtn;
    m_TargetFolderBtn = m_ui->m_TargetFolderBtn;
    m_BulbView = m_ui->m_BulbView;

    // The fixed entries are in place before the view loads.
    for (const char* key : {titles::kOverwrite, titles::kNumericSuffix, titles::kPromptUser,
                            titles::kInsertBefore, titles::kInsertAfter})
        m_FileExists->addItem(platform::localized(key));
    m_TargetFolder->addItem(platform::localized(titles::kPromptForFileName));
    m_TargetFolder->addItem(DocumentsEntryTitle());
    m_TargetFile->addItem(platform::localized(titles::kPromptUser));

    connect(m_DefaultSettings, &QComboBox::activated, this, [this] { DefaultSettingsSelected(); });
    connect(m_ui->editButton, &QPushButton::clicked, this, [this] { EditBtnClicked(); });
    connect(m_TargetFolderBtn, &QPushButton::clicked, this, [this] { BrowseBtnClicked(); });
    connect(m_FileExists, &QComboBox::currentIndexChanged, this,
            [this] { FileExistsBtnClicked(); });
    connect(m_TargetFileBtn, &QPushButton::clicked, this, [this] { TargetFileBtnClicked(); });
    connect(m_ui->buttonBox, &QDialogButtonBox::accepted, this, [this] { OKBtnClicked(); });
    connect(m_ui->buttonBox, &QDialogButtonBox::rejected, this, [this] { CancelBtnClicked(); });
    okButton()->setDefault(true);

    // Under the output choices: the file OK will write, kept up to date as they change.
    m_PlannedOutput = new SummaryLine(m_ui->outputGroup);
    m_PlannedOutput->setObjectName(QStringLiteral("m_PlannedOutput"));
    m_PlannedOutput->setAccessibleDescription(
        platform::localized(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "What OK will write")));
    m_ui->outputLayout->addWidget(m_PlannedOutput, m_ui->outputLayout->rowCount(), 1, 1, 2);
    for (QComboBox* box : {m_TargetFolder.data(), m_FileExists.data(), m_TargetFile.data()})
        connect(box, &QComboBox::currentIndexChanged, this, [this] { ShowPlannedOutput(); });

    // Under the GTK theme a check box takes Return as Space, and a closed list opens on it; here
    // Return means OK. An open list, whose popup has the keyboard, still takes it.
    for (QWidget* w : std::initializer_list<QWidget*>{m_ViewCheckBox, m_DefaultSettings,
                                                      m_TargetFolder, m_FileExists, m_TargetFile})
        w->installEventFilter(this);

    // Added folders can be taken off the list again, from its context menu (also the Menu key).
    m_RemoveFolderAction = new QAction(
        platform::localized(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Remove from List")), this);
    m_TargetFolder->setContextMenuPolicy(Qt::ActionsContextMenu);
    m_TargetFolder->addAction(m_RemoveFolderAction);
    connect(m_RemoveFolderAction, &QAction::triggered, this,
            [this] { RemoveSelectedTargetFolder(); });
    connect(m_TargetFolder, &QComboBox::currentIndexChanged, this,
            [this](int index) { m_RemoveFolderAction->setEnabled(index >= kFirstAddedFolder); });
    m_RemoveFolderAction->setEnabled(false);

    // As wide as the user likes from the width the dialog was designed for; the height follows
    // the texts, which wrap rather than be cut. Nothing to maximise.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    layout()->setSizeConstraint(QLayout::SetNoConstraint);
    m_designWidth =
        std::max(layout()->totalMinimumSize().width(), fontMetrics().averageCharWidth() * 80);
    SourceDocumentChanged(0);
}

SaveOrlixEx::~SaveOrlixEx() = default;

QPushButton* SaveOrlixEx::editButton() const
{
    return m_ui->editButton;
}

QPushButton* SaveOrlixEx::okButton() const
{
    return m_ui->buttonBox->button(QDialogButtonBox::Ok);
}

QPushButton* SaveOrlixEx::cancelButton() const
{
    return m_ui->buttonBox->button(QDialogButtonBox::Cancel);
}

std::optional<Path> SaveOrlixEx::sourcePath() const
{
    return m_sourcePath ? m_sourcePath() : std::nullopt;
}

void SaveOrlixEx::reject()
{
    CancelBtnClicked();
}

void SaveOrlixEx::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // The desktop's colour scheme reaches the dialog as a new palette.
    if (event->type() == QEvent::PaletteChange) {
        AppearanceChanged();
    } else if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        // Files may have come or gone while the user was elsewhere.
        ShowPlannedOutput();
    } else if (event->type() == QEvent::FontChange && m_designWidth > 0) {
        m_designWidth =
            std::max(layout()->totalMinimumSize().width(), fontMetrics().averageCharWidth() * 80);
        FitToContents();
    }
}

// ---- Size and the document line ---------------------------------------------------------------

void SaveOrlixEx::showEvent(QShowEvent* event)
{
    // Sent before the window is mapped, so it comes up at its size.
    FitToContents();
    QDialog::showEvent(event);
}

void SaveOrlixEx::FitToContents()
{
    // Until the window is shown only the last fit counts; start-up changes the texts many times.
    if (m_designWidth <= 0 || !layout() || !isVisible())
        return;
    QLayout* l = layout();
    // Layouts keep the heights they were last told; before the first show (and from inside the
    // area's viewport) a changed height reaches none of them on its own.
    for (QWidget* w : std::initializer_list<QWidget*>{m_DescriptionArea, m_DocumentNote,
                                                      m_ui->presetGroup, m_ui->outputGroup}) {
        if (w)
            w->updateGeometry();
    }
    for (QLayout* inner : {m_ui->presetLayout, m_ui->outputLayout})
        inner->invalidate();
    l->invalidate();
    const int narrowest = std::max(m_designWidth, l->totalMinimumSize().width());
    // The width the user gave the window is kept; the first fit gives the designed one.
    const int width = m_fitted ? std::max(narrowest, this->width()) : narrowest;
    int height =
        l->hasHeightForWidth() ? l->totalHeightForWidth(width) : l->totalSizeHint().height();
    // Room is left for the window frame and the desktop's panels; the description scrolls.
    if (const QScreen* s = screen()) {
        const int room = s->availableGeometry().height() - 64;
        height = std::max(std::min(height, room), l->totalMinimumSize().height());
    }
    m_fitted = true;
    setMinimumWidth(narrowest);
    setMaximumWidth(QWIDGETSIZE_MAX);
    setFixedHeight(height);
    resize(width, height);
}

void SaveOrlixEx::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // A wider window needs fewer lines for the wrapped texts, a narrower one more.
    if (event->oldSize().width() != event->size().width())
        FitToContents();
}

bool SaveOrlixEx::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && IsReturnKey(*static_cast<QKeyEvent*>(event)) &&
        (qobject_cast<QCheckBox*>(watched) || qobject_cast<QComboBox*>(watched))) {
        if (QPushButton* ok = okButton(); ok && ok->isEnabled())
            ok->click();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void SaveOrlixEx::ShowDescription(const QString& text)
{
    if (m_MulitilineLab) {
        m_MulitilineLab->setText(text);
        // A screen reader reads the description as the label's name, and from the preset list.
        m_MulitilineLab->setAccessibleName(
            text.isEmpty() ? platform::localized(titles::kDescriptionAreaName) : text);
        m_MulitilineLab->update();
    }
    if (m_DefaultSettings)
        m_DefaultSettings->setAccessibleDescription(text);
    // The label lives inside the area's viewport, so its new height reaches no layout by itself.
    if (m_DescriptionArea)
        m_DescriptionArea->updateGeometry();
    FitToContents();
    if (m_DescriptionArea)
        m_DescriptionArea->updateFocusPolicy();
}

void SaveOrlixEx::SourceDocumentChanged(int handedOver)
{
    if (!m_DocumentLine)
        return;
    const std::optional<Path> source = sourcePath();
    QString name;
    if (!source) {
        const QString message = platform::localized(titles::kNoDocument);
        m_DocumentLine->setMessage(message);
        m_DocumentLine->setToolTip(QString());
        m_DocumentLine->setAccessibleName(message);
        m_DocumentLine->setAccessibleDescription(QString());
    } else if (m_printJobTurn && m_printJobTurn().sourceIsJob) {
        // A print job's file is its title with ".pdf" in a spool folder: the title and where it
        // came from are what the user knows it by.
        name = platform::toDisplay(files::FileName(*source));
        if (name.endsWith(QStringLiteral(".pdf")))
            name.chop(4);
        const QString origin = platform::localized(titles::kPrinted);
        m_DocumentLine->setDocument(name, origin);
        m_DocumentLine->setToolTip(name);
        m_DocumentLine->setAccessibleName(
            platform::format(platform::localized(titles::kDocumentName), {name}));
        m_DocumentLine->setAccessibleDescription(origin);
    } else {
        name = platform::toDisplay(files::FileName(*source));
        const QString full = platform::toDisplay(*source);
        m_DocumentLine->setDocument(name, platform::toDisplay(files::FolderOf(*source)));
        m_DocumentLine->setToolTip(full);
        m_DocumentLine->setAccessibleName(
            platform::format(platform::localized(titles::kDocumentName), {name}));
        m_DocumentLine->setAccessibleDescription(full);
    }
    // A kind the editor cannot take is said now, not at OK.
    const bool convertible = source && handoff::CanConvert(*source);
    // Without a document OK has nothing to do; Edit still opens the preset editor.
    if (QPushButton* ok = okButton())
        ok->setEnabled(convertible);
    if (m_DocumentNote) {
        QStringList notes;
        if (source && handedOver > 1)
            notes << platform::format(platform::localized(titles::kOnlyLastConverted, handedOver),
                                      {name});
        if (source && m_printJobTurn)
            notes << PrintJobTurnNote(m_printJobTurn());
        if (source && !convertible)
            notes << platform::format(platform::localized(titles::kCannotConvert), {name}) +
                         QLatin1Char(' ') + platform::localized(titles::kPrintInstead);
        if (!m_failedFolder.empty())
            notes << platform::format(platform::localized(titles::kNotSavedIn),
                                      {platform::toDisplay(m_failedFolder)});
        notes.removeAll(QString());
        const QString note = notes.join(QLatin1Char('\n'));
        m_DocumentNote->setText(note);
        m_DocumentNote->setAccessibleName(note);
        m_DocumentNote->setVisible(!note.isEmpty());
    }
    ShowPlannedOutput();
    if (isVisible()) {
        // Said again even when the name is unchanged: the user asked for this document anew.
        QAccessibleEvent announce(m_DocumentLine.data(), QAccessible::NameChanged);
        QAccessible::updateAccessibility(&announce);
    }
    FitToContents();
}

void SaveOrlixEx::ShowPlannedOutput()
{
    if (!m_PlannedOutput)
        return;
    const std::optional<Path> source = sourcePath();
    const destination::DestinationInputs inputs = destinationInputs(source.value_or(Path()));
    const destination::PlannedOutput plan = destination::PlanDestination(inputs, m_SelectPath);
    const QStringList args =
        plan.kind == destination::PlannedOutput::Kind::FolderMissing
            ? QStringList{platform::toDisplay(plan.path)}
            : QStringList{platform::toDisplay(files::FileName(plan.path)),
                          platform::toDisplay(files::FileName(files::FolderOf(plan.path)))};
    m_PlannedOutput->setFullText(
        platform::format(platform::localized(PlannedOutputText(plan.kind, inputs.policy)), args));
    m_PlannedOutput->setVisible(plan.kind != destination::PlannedOutput::Kind::None);
}

// ---- Loading ----------------------------------------------------------------------------------

void SaveOrlixEx::setUp()
{
    ShowDescription(platform::localized(titles::kDefaultDescription));
    SetBtnEnabled();
    m_SelectPath.clear();
    m_nstrSaveFilePath.clear();
    m_SavePanelDelegate = std::make_unique<CustomSavePanelDelegate>();
    if (m_MulitilineLab) {
        m_MulitilineLab->setAutoFillBackground(false);
        QPalette palette = m_MulitilineLab->palette();
        palette.setColor(QPalette::Window, QColor(0, 0, 0, 0));
        m_MulitilineLab->setPalette(palette);
    }
    AppearanceChanged();

    UpdateDefSettingsBox();
    platform::UserDefaults& defaults = platform::UserDefaults::standard();
    const int standardIndex = popup::indexOfItemWithTitle(m_DefaultSettings, presets::pStandard());
    popup::selectItemAtIndex(
        m_DefaultSettings,
        choices::RestorePreset(defaults, popup::numberOfItems(m_DefaultSettings), standardIndex));
    DefaultSettingsSelected();
    popup::setState(m_ViewCheckBox, choices::RestoreViewState(defaults));
    for (const Path& folder : choices::RememberedTargetFolders(defaults))
        SetPathItem(m_TargetFolder, platform::toDisplay(folder));
    const int targetFolder =
        choices::RestoreTargetFolder(defaults, popup::numberOfItems(m_TargetFolder));
    popup::selectItemAtIndex(m_TargetFolder, targetFolder);
    // An added folder is stored as "Prompt for file name"; which one it was is kept apart.
    if (const std::optional<Path> selected = choices::RememberedSelectedTargetFolder(defaults);
        selected && targetFolder == 0) {
        const int index =
            popup::indexOfItemWithTitle(m_TargetFolder, platform::toDisplay(*selected));
        if (index >= 2)
            popup::selectItemAtIndex(m_TargetFolder, index);
    }
    popup::selectItemAtIndex(m_FileExists,
                             choices::IndexOfPolicy(choices::RestorePolicy(defaults)));
    SetBtnEnabled();
    SourceDocumentChanged();
}

// ---- Enabling rule, appearance, Cancel --------------------------------------------------------

request::ExistingFile SaveOrlixEx::selectedPolicy() const
{
    return choices::PolicyAtIndex(popup::indexOfSelectedItem(m_FileExists));
}

void SaveOrlixEx::SetBtnEnabled()
{
    const bool insert = request::IsInsert(selectedPolicy());
    popup::setEnabled(m_TargetFolder, !insert);
    popup::setEnabled(m_TargetFolderBtn, !insert);
    popup::setEnabled(m_TargetFile, insert);
    popup::setEnabled(m_TargetFileBtn, insert);
}

void SaveOrlixEx::FileExistsBtnClicked()
{
    SetBtnEnabled();
}

void SaveOrlixEx::CancelBtnClicked()
{
    DocumentDone(handoff::DocumentEnd::Cancelled);
}

void SaveOrlixEx::DocumentDone(handoff::DocumentEnd end, int status)
{
    if (m_exitStatus == 0)
        m_exitStatus = status;
    if (m_documentDone && m_documentDone(end)) {
        // The same choices for the next document: the user printed them one after the other.
        show();
        platform::activateAllWindows();
        return;
    }
    platform::terminate(m_exitStatus);
}

void SaveOrlixEx::AppearanceChanged()
{
    const bool dark = platform::appearanceIsDark(palette());
    const QString name = dark ? QStringLiteral("Light bulb_dark") : QStringLiteral("Light bulb");
    if (m_BulbView) {
        QPixmap picture = platform::imageNamed(name);
        // Drawn at twice the size shown, so it stays sharp on high-density screens.
        picture.setDevicePixelRatio(2.0);
        m_BulbView->setPixmap(picture);
        m_BulbView->setProperty("imageName", name);
    }
}

// ---- Presets ----------------------------------------------------------------------------------

void SaveOrlixEx::UpdateDefSettingsBox()
{
    if (!m_DefaultSettings)
        return;
    const int remembered = popup::indexOfSelectedItem(m_DefaultSettings);
    std::vector<Path> paths;
    CCommonMethod::GetXmlDirAllFilePath(&paths);
    const QStringList entries = presets::CatalogueTitles(paths);
    // Filled in one go: adding thousands of user presets one by one would redraw each time.
    m_DefaultSettings->clear();
    m_DefaultSettings->addItems(entries);
    const int named = m_nstrSaveFilePath.isEmpty()
                          ? -1
                          : popup::indexOfItemWithTitle(m_DefaultSettings, m_nstrSaveFilePath);
    if (named >= 0) {
        popup::selectItemAtIndex(m_DefaultSettings, named);
    } else if (remembered >= 0 && remembered < entries.size()) {
        popup::selectItemAtIndex(m_DefaultSettings, remembered);
    } else {
        // Nothing was selected, or the presets before it went away: "Standard" is the one
        // fallback the dialog knows.
        popup::selectItemWithTitle(m_DefaultSettings, presets::pStandard());
    }
    m_nstrSaveFilePath.clear();
}

void SaveOrlixEx::DefaultSettingsSelected()
{
    const int index = popup::indexOfSelectedItem(m_DefaultSettings);
    std::optional<Path> path;
    if (presets::IsBuiltIn(index)) {
        path = presets::LookedUpBuiltInPresetPath(index);
    } else if (index >= 0) {
        path = presets::UserPresetPath(popup::titleOfSelectedItem(m_DefaultSettings));
    }
    PresetSettingsData preset;
    preset.InitData();
    if (path)
        preset.ParseFile(*path);
    ShowDescription(platform::localized(QString::fromUtf8(preset.description())));
}

void SaveOrlixEx::EditBtnClicked()
{
    const int index = popup::indexOfSelectedItem(m_DefaultSettings);
    const QString name =
        presets::IsBuiltIn(index)
            ? QString::fromUtf8(presets::pDefSettingArray[static_cast<std::size_t>(index)])
            : popup::itemTitleAtIndex(m_DefaultSettings, index);
    const QPointF origin = windowHandle() ? QPointF(frameGeometry().topLeft()) : QPointF(0, 0);
    companion::ShowEditUI(kModuleType, name, origin, sourcePath(),
                          [this](const QString& title) { UpdateDefaultBox(title); });
    UpdateDefSettingsBox();
}

void SaveOrlixEx::UpdateDefaultBox(const QString& title)
{
    m_nstrSaveFilePath = title;
    UpdateDefSettingsBox();
    DefaultSettingsSelected();
}

// ---- Remembered choices and the Browse lists --------------------------------------------------

void SaveOrlixEx::GetSettingTabSelected()
{
    // One write for the four values: a file written four times can be caught half done.
    platform::UserDefaults::Batch batch(platform::UserDefaults::standard());
    choices::Selection s;
    s.preset = popup::indexOfSelectedItem(m_DefaultSettings);
    s.viewState = popup::state(m_ViewCheckBox);
    s.targetFolder = popup::indexOfSelectedItem(m_TargetFolder);
    s.policy = selectedPolicy();
    if (s.targetFolder >= 2)
        s.addedFolder = platform::fromDisplay(popup::titleOfSelectedItem(m_TargetFolder));
    choices::SaveChoices(platform::UserDefaults::standard(), s);
}

void SaveOrlixEx::BrowseBtnClicked()
{
    platform::OpenPanelRequest request;
    request.canChooseDirectories = true;
    request.canCreateDirectories = true;
    request.canChooseFiles = false;
    request.allowsMultipleSelection = false;
    request.directory = choices::RememberedOpenPath(platform::UserDefaults::standard());
    request.title =
        platform::localized(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Choose a Target Folder"));
    request.prompt = platform::localized(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Choose"));
    beginBrowsePanel(request, &SaveOrlixEx::AddItemForTargetFolderPopUpButton);
}

void SaveOrlixEx::beginBrowsePanel(const platform::OpenPanelRequest& request,
                                   void (SaveOrlixEx::*add)(const Path&))
{
    // The panel does not block the dialog; its answer arrives later, and the dialog may be gone.
    QPointer<SaveOrlixEx> self(this);
    platform::beginOpenPanel(request, this, [self, add](const platform::PanelResult& result) {
        if (!self || result.code != QDialog::Accepted)
            return;
        for (const Path& p : result.paths) {
            choices::RememberOpenPath(platform::UserDefaults::standard(), p);
            (self->*add)(p);
        }
    });
}

void SaveOrlixEx::AddItemForTargetFolderPopUpButton(const Path& path)
{
    bool isDirectory = false;
    if (!platform::fileExistsAtPath(path, &isDirectory) || !isDirectory)
        return;
    const QString title = platform::toDisplay(path);
    SetPathItem(m_TargetFolder, title);
    popup::selectItemAtIndex(m_TargetFolder, popup::indexOfItemWithTitle(m_TargetFolder, title));
    choices::RememberTargetFolder(platform::UserDefaults::standard(), path);
}

void SaveOrlixEx::RemoveSelectedTargetFolder()
{
    const int index = popup::indexOfSelectedItem(m_TargetFolder);
    if (index < kFirstAddedFolder)
        return;
    const Path folder = platform::fromDisplay(popup::itemTitleAtIndex(m_TargetFolder, index));
    // Documents takes its place: a choice that needs no panel, like the one removed.
    popup::selectItemAtIndex(m_TargetFolder, 1);
    m_TargetFolder->removeItem(index);
    choices::ForgetTargetFolder(platform::UserDefaults::standard(), folder);
}

void SaveOrlixEx::SetPathItem(QComboBox* box, const QString& title)
{
    popup::addItemWithTitle(box, title);
    if (auto* paths = qobject_cast<PathComboBox*>(box))
        paths->setPathItem(popup::indexOfItemWithTitle(box, title));
}

platform::OpenPanelRequest SaveOrlixEx::targetFilePanelRequest() const
{
    platform::OpenPanelRequest request;
    request.canChooseDirectories = false;
    request.canCreateDirectories = false;
    request.canChooseFiles = true;
    request.allowsMultipleSelection = false;
    request.allowedFileTypes = {QStringLiteral("pdf")};
    request.directory = choices::RememberedOpenPath(platform::UserDefaults::standard());
    return request;
}

void SaveOrlixEx::TargetFileBtnClicked()
{
    beginBrowsePanel(targetFilePanelRequest(), &SaveOrlixEx::AddItemForTargetFilePopUpButton);
}

void SaveOrlixEx::AddItemForTargetFilePopUpButton(const Path& path)
{
    if (!platform::fileExistsAtPath(path))
        return;
    const QString title = platform::toDisplay(path);
    SetPathItem(m_TargetFile, title);
    popup::selectItemAtIndex(m_TargetFile, popup::indexOfItemWithTitle(m_TargetFile, title));
    m_SelectPath = path;
    ShowPlannedOutput();
}

// ---- Destination ------------------------------------------------------------------------------

destination::DestinationInputs SaveOrlixEx::destinationInputs(const Path& sourcePath) const
{
    destination::DestinationInputs inputs;
    inputs.targetFolderChoice = popup::indexOfSelectedItem(m_TargetFolder);
    inputs.selectedFolderTitle = popup::titleOfSelectedItem(m_TargetFolder);
    inputs.policy = selectedPolicy();
    inputs.sourcePath = sourcePath;
    inputs.editorReplacesInOneStep = handoff::EditorIsOwnConverter();
    return inputs;
}

bool SaveOrlixEx::GetDestFilePath(Path& destination, const Path& sourcePath)
{
    destination::DestinationInputs inputs = destinationInputs(sourcePath);
    if (inputs.targetFolderChoice == 0)
        inputs.saveFolder = choices::RememberedSaveFolder(platform::UserDefaults::standard());
    Path savedFolder;
    if (!destination::GetDestFilePath(&destination, inputs, *m_SavePanelDelegate, &savedFolder,
                                      this))
        return false;
    if (!savedFolder.empty())
        choices::RememberSaveFolder(platform::UserDefaults::standard(), savedFolder);
    return true;
}

bool SaveOrlixEx::IfFileExistAlert(const Path& path)
{
    return destination::IfFileExistAlert(path, selectedPolicy(),
                                         popup::indexOfSelectedItem(m_TargetFolder), this);
}

// ---- OK ---------------------------------------------------------------------------------------

void SaveOrlixEx::OKBtnClicked()
{
    if (!handoff::CheckEditorInstalled(this))
        return;
    GetSettingTabSelected();

    // With no document there is nothing to convert; the dialog says so and stays.
    const std::optional<Path> source = sourcePath();
    if (!source)
        return;
    if (!handoff::CheckSourceDocument(*source, this))
        return;
    if (!handoff::CheckConvertibleSource(*source, this))
        return;
    // Everything that can refuse OK comes before the first file is touched.
    if (!destination::CheckRequestPath(*source, this))
        return;
    const int presetIndex = popup::indexOfSelectedItem(m_DefaultSettings);
    Path presetFile;
    if (presets::IsBuiltIn(presetIndex)) {
        presetFile = presets::ComposedBuiltInPresetPath(presetIndex);
    } else if (presetIndex >= 0) {
        presetFile =
            presets::UserPresetPath(popup::itemTitleAtIndex(m_DefaultSettings, presetIndex));
    } else {
        // No preset file to name: the dialog stays open rather than send the editor a path
        // that does not exist.
        return;
    }

    const ExistingFile policy = selectedPolicy();
    Path destination;
    bool haveDestination = false;
    if (request::IsInsert(policy)) {
        if (popup::indexOfSelectedItem(m_TargetFile) == 0) {
            const platform::PanelResult answer =
                platform::runOpenPanel(targetFilePanelRequest(), this);
            if (answer.code != QDialog::Accepted || answer.paths.empty())
                return;
            m_SelectPath = answer.paths.front();
            choices::RememberOpenPath(platform::UserDefaults::standard(), m_SelectPath);
            ShowPlannedOutput();
        }
        haveDestination =
            !m_SelectPath.empty() && destination::CheckRequestPath(m_SelectPath, this);
        destination = m_SelectPath;
    } else {
        haveDestination = GetDestFilePath(destination, *source);
    }
    if (IfFileExistAlert(destination) || !haveDestination)
        return;

    m_failedFolder.clear();
    const handoff::EditorOutcome outcome =
        handoff::LaunchEditor(request::Build({presetFile, *source, destination, policy,
                                              popup::state(m_ViewCheckBox) == 1}),
                              destination);
    // The program is ending already (a signal, or a quit while the editor ran).
    if (platform::terminateRequested() ||
        (outcome && outcome->kind == handoff::EditorEnd::Kind::StillRunning))
        return;
    // The editor could not save there and the user asked for another folder: the document (a
    // print job too) stays until it is saved or cancelled.
    if (outcome && outcome->kind == handoff::EditorEnd::Kind::Exited &&
        outcome->code == request::kExitChooseAnotherFolder) {
        ComeBackForAnotherFolder(files::FolderOf(destination));
        return;
    }
    DocumentDone(handoff::DocumentEndFor(outcome), handoff::ExitStatusFor(outcome));
}

void SaveOrlixEx::ComeBackForAnotherFolder(const Path& failedFolder)
{
    // The same document and choices, the failure named under the document line, and the focus
    // where another folder (or, for an insert, another file) is chosen.
    m_failedFolder = failedFolder;
    SourceDocumentChanged();
    show();
    raise();
    activateWindow();
    const bool insert = request::IsInsert(selectedPolicy());
    QWidget* choose = insert ? static_cast<QWidget*>(m_TargetFile) : m_TargetFolder;
    if (choose)
        choose->setFocus(Qt::OtherFocusReason);
}
