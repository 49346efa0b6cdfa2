#include "platform/Platform.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <QTimer>

#include <utility>

namespace platform {

// ---- The desktop's file chooser ---------------------------------------------------------------

QByteArray DesktopFileChooserTheme(const QByteArray& requestedTheme,
                                   const QByteArray& currentDesktop, bool portalInstalled,
                                   bool portalThemeInstalled)
{
    // A theme the user asked for is kept, and KDE's own theme already has KDE's chooser.
    if (!requestedTheme.isEmpty() || currentDesktop.isEmpty() ||
        currentDesktop.toUpper().contains("KDE"))
        return QByteArray();
    if (!portalInstalled || !portalThemeInstalled)
        return QByteArray();
    return QByteArrayLiteral("xdgdesktopportal");
}

void preferDesktopFileChooser()
{
    const QString plugins = QLibraryInfo::path(QLibraryInfo::PluginsPath);
    const bool portalTheme =
        QFileInfo::exists(plugins + QStringLiteral("/platformthemes/libqxdgdesktopportal.so"));
    // The service file says the portal can be started; asking the bus would cost a round trip
    // before the first window.
    bool portal = false;
    const QByteArray dataDirs = qgetenv("XDG_DATA_DIRS");
    for (const QByteArray& dir :
         (dataDirs.isEmpty() ? QByteArray("/usr/local/share:/usr/share") : dataDirs).split(':')) {
        if (!dir.isEmpty() &&
            QFileInfo::exists(
                QString::fromLocal8Bit(dir) +
                QStringLiteral("/dbus-1/services/org.freedesktop.portal.Desktop.service")))
            portal = true;
    }
    const QByteArray theme = DesktopFileChooserTheme(
        qgetenv("QT_QPA_PLATFORMTHEME"), qgetenv("XDG_CURRENT_DESKTOP"), portal, portalTheme);
    if (!theme.isEmpty())
        qputenv("QT_QPA_PLATFORMTHEME", theme);
}

// ---- Pop-up lists -----------------------------------------------------------------------------

namespace popup {

int indexOfSelectedItem(const QComboBox* box)
{
    return box ? box->currentIndex() : 0;
}

int indexOfItemWithTitle(const QComboBox* box, const QString& title)
{
    if (!box)
        return -1;
    for (int i = 0, n = box->count(); i < n; ++i) {
        if (box->itemText(i) == title)
            return i;
    }
    return -1;
}

int numberOfItems(const QComboBox* box)
{
    return box ? box->count() : 0;
}

QString titleOfSelectedItem(const QComboBox* box)
{
    return box && box->currentIndex() >= 0 ? box->currentText() : QString();
}

QString itemTitleAtIndex(const QComboBox* box, int index)
{
    return box && index >= 0 && index < box->count() ? box->itemText(index) : QString();
}

QStringList itemTitles(const QComboBox* box)
{
    QStringList titles;
    if (!box)
        return titles;
    titles.reserve(box->count());
    for (int i = 0, n = box->count(); i < n; ++i)
        titles.append(box->itemText(i));
    return titles;
}

void addItemWithTitle(QComboBox* box, const QString& title)
{
    if (!box)
        return;
    const int existing = indexOfItemWithTitle(box, title);
    if (existing >= 0)
        box->removeItem(existing);
    box->addItem(title);
}

void selectItemAtIndex(QComboBox* box, int index)
{
    if (box)
        box->setCurrentIndex(index >= 0 && index < box->count() ? index : -1);
}

void selectItemWithTitle(QComboBox* box, const QString& title)
{
    selectItemAtIndex(box, indexOfItemWithTitle(box, title));
}

void removeAllItems(QComboBox* box)
{
    if (box)
        box->clear();
}

void setEnabled(QWidget* control, bool enabled)
{
    if (control)
        control->setEnabled(enabled);
}

int state(const QAbstractButton* box)
{
    return box && box->isChecked() ? 1 : 0;
}

void setState(QAbstractButton* box, int state)
{
    if (box)
        box->setChecked(state == 1);
}

} // namespace popup

// ---- The scripted seam ------------------------------------------------------------------------

Script& script()
{
    static Script s;
    return s;
}

void resetScript()
{
    script() = Script{};
}

namespace {
template <typename T> T takeScripted(std::deque<T>& answers, const char* what)
{
    if (answers.empty())
        qFatal("A test showed %s without scripting its answer", what);
    T answer = answers.front();
    answers.pop_front();
    return answer;
}
} // namespace

// ---- Alerts -----------------------------------------------------------------------------------

AlertAnswer runAlert(const AlertRequest& request, QWidget* parent)
{
    if (script().active) {
        script().alerts.push_back(request);
        return takeScripted(script().alertAnswers, "an alert");
    }
    QMessageBox box(parent);
    box.setWindowTitle(QApplication::applicationDisplayName());
    // Every alert carries its icon, so what kind of message it is shows at a glance.
    switch (request.style) {
    case AlertStyle::Informational:
        box.setIcon(QMessageBox::Information);
        break;
    case AlertStyle::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case AlertStyle::Critical:
        box.setIcon(QMessageBox::Critical);
        break;
    }
    box.setText(request.messageText);
    box.setInformativeText(request.informativeText);
    box.setDetailedText(request.detailedText);
    // QMessageBox sizes itself to its text alone; a short text would cut the title off.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        constexpr int kTitleBarExtra = 120; // the frame's buttons and margins
        const int titleWidth =
            box.fontMetrics().horizontalAdvance(box.windowTitle()) + kTitleBarExtra;
        grid->addItem(new QSpacerItem(titleWidth, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
    QPushButton* accept = box.addButton(request.acceptButton, QMessageBox::AcceptRole);
    QPushButton* reject = request.rejectButton.isEmpty()
                              ? nullptr
                              : box.addButton(request.rejectButton, QMessageBox::RejectRole);
    box.setDefaultButton(accept);
    box.setEscapeButton(reject ? reject : accept);
    box.exec();
    return box.clickedButton() == accept ? AlertAnswer::Accept : AlertAnswer::Reject;
}

// ---- Panels -----------------------------------------------------------------------------------

namespace {

// A desktop's own chooser is shown outside our widget, which Qt then keeps off the screen.
bool IsNativePanel(const QFileDialog& dialog)
{
    return dialog.testAttribute(Qt::WA_DontShowOnScreen);
}

// The open panel: a typed name of a type the panel does not take is refused, as Qt refuses a
// name that does not exist.
class OpenPanel : public QFileDialog
{
public:
    OpenPanel(QWidget* parent, QStringList allowedTypes)
        : QFileDialog(parent), m_allowedTypes(std::move(allowedTypes))
    {
    }

protected:
    void accept() override
    {
        for (const QString& file : selectedFiles()) {
            bool isDir = false;
            const Path path = fromDisplay(file);
            // A folder typed in the name field opens it; Qt does that itself.
            if (fileExistsAtPath(path, &isDir) && isDir)
                continue;
            if (isAllowed(path))
                continue;
            QMessageBox::warning(
                this, windowTitle(),
                format(localized(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "“%@” is not a %@ file.")),
                       {toDisplay(files::FileName(path)),
                        m_allowedTypes.join(QLatin1Char('/')).toUpper()}),
                QMessageBox::Ok);
            // The desktop's chooser has already closed; ours stays open for another choice, and
            // forgets the refused entry, which it would otherwise keep selected beside the next.
            if (IsNativePanel(*this)) {
                QFileDialog::reject();
            } else {
                for (auto* view : findChildren<QAbstractItemView*>()) {
                    if (view->objectName() == QLatin1String("listView") ||
                        view->objectName() == QLatin1String("treeView"))
                        view->clearSelection();
                }
            }
            return;
        }
        QFileDialog::accept();
    }

private:
    bool isAllowed(const Path& path) const
    {
        if (m_allowedTypes.isEmpty())
            return true;
        const QString extension = toDisplay(files::Extension(files::FileName(path)));
        for (const QString& type : m_allowedTypes) {
            if (extension.compare(type, Qt::CaseInsensitive) == 0)
                return true;
        }
        return false;
    }

    QStringList m_allowedTypes;
};

// "PDF (*.pdf *.PDF)" for the types ["pdf"].
QString NameFilterFor(const QStringList& types)
{
    QStringList patterns;
    for (const QString& type : types) {
        patterns.append(QStringLiteral("*.") + type.toLower());
        patterns.append(QStringLiteral("*.") + type.toUpper());
    }
    return QStringLiteral("%1 (%2)").arg(types.join(QLatin1Char(' ')).toUpper(),
                                         patterns.join(QLatin1Char(' ')));
}

void configureOpenPanel(QFileDialog& dialog, const OpenPanelRequest& request)
{
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (request.canChooseDirectories && !request.canChooseFiles) {
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
    } else {
        dialog.setFileMode(request.allowsMultipleSelection ? QFileDialog::ExistingFiles
                                                           : QFileDialog::ExistingFile);
    }
    dialog.setOption(QFileDialog::ReadOnly, !request.canCreateDirectories);
    if (!request.title.isEmpty())
        dialog.setWindowTitle(request.title);
    if (!request.prompt.isEmpty())
        dialog.setLabelText(QFileDialog::Accept, request.prompt);
    if (!request.allowedFileTypes.isEmpty())
        dialog.setNameFilter(NameFilterFor(request.allowedFileTypes));
    // The start location may name a file: open its folder with the file selected.
    bool isDir = false;
    if (fileExistsAtPath(request.directory, &isDir) && !isDir) {
        dialog.setDirectory(toDisplay(files::FolderOf(request.directory)));
        dialog.selectFile(toDisplay(request.directory));
    } else {
        dialog.setDirectory(toDisplay(request.directory));
    }
}

PanelResult resultOf(const QFileDialog& dialog, int dialogCode)
{
    PanelResult result;
    result.code = dialogCode == QDialog::Accepted ? QDialog::Accepted : QDialog::Rejected;
    if (result.code == QDialog::Accepted) {
        for (const QString& file : dialog.selectedFiles())
            result.paths.push_back(fromDisplay(file));
    }
    return result;
}

// The portal's chooser asks whether to replace an existing name whatever it is told; Qt's own
// panel and the GTK and KDE choosers leave the question to the program when told to.
bool ChooserAlwaysAsks(const QFileDialog& dialog)
{
    const QByteArray theme = qgetenv("QT_QPA_PLATFORMTHEME");
    return IsNativePanel(dialog) &&
           (theme == "xdgdesktopportal" || theme == "flatpak" || theme == "snap");
}

// Every panel hands its name over before anything of its own is asked about the final name:
// Qt's panel calls accept(), a desktop's chooser calls it once it has closed. ".pdf" is added
// here rather than by Qt, so the name the chooser saw is known, and the questions about the
// final name are asked here for every panel alike.
class SavePanel : public QFileDialog
{
public:
    SavePanel(QWidget* parent, const SavePanelRequest& request)
        : QFileDialog(parent), m_approve(request.approve), m_confirm(request.confirm)
    {
    }

    // The path the user confirmed, ".pdf" added when the typed name had no extension.
    const Path& confirmedPath() const { return m_confirmed; }
    // A name refused after a desktop's chooser had already closed: it opens again with it.
    Path takeRefusedPath() { return std::exchange(m_refused, Path()); }

protected:
    void accept() override
    {
        const QStringList files = selectedFiles();
        if (files.isEmpty()) {
            QFileDialog::accept();
            return;
        }
        Path path = fromDisplay(files.first());
        bool isDir = false;
        // A folder typed in the name field opens the folder; nothing is confirmed yet.
        if (fileExistsAtPath(path, &isDir) && isDir) {
            QFileDialog::accept();
            return;
        }
        const bool typedExtension = !files::Extension(files::FileName(path)).empty();
        if (!typedExtension)
            path = files::WithExtension(path, "pdf");
        const bool panelAsked = typedExtension && ChooserAlwaysAsks(*this);
        // A desktop's chooser has closed by now; its question belongs to the dialog.
        QWidget* questionParent = IsNativePanel(*this) ? parentWidget() : this;
        if (m_approve && !m_approve(path, panelAsked, questionParent)) {
            if (IsNativePanel(*this)) {
                m_refused = path;
                QFileDialog::reject();
            }
            return;
        }
        m_confirmed = path;
        if (m_confirm)
            m_confirm(path, toDisplay(files::FileName(path)));
        QFileDialog::accept();
    }

private:
    std::function<bool(const Path&, bool, QWidget*)> m_approve;
    std::function<void(const Path&, const QString&)> m_confirm;
    Path m_confirmed;
    Path m_refused;
};

} // namespace

PanelResult runOpenPanel(const OpenPanelRequest& request, QWidget* parent)
{
    if (script().active) {
        script().openPanels.push_back(request);
        return takeScripted(script().openPanelAnswers, "an open panel");
    }
    OpenPanel dialog(parent, request.allowedFileTypes);
    configureOpenPanel(dialog, request);
    const int code = dialog.exec();
    return resultOf(dialog, code);
}

void beginOpenPanel(const OpenPanelRequest& request, QWidget* parent,
                    std::function<void(const PanelResult&)> handler)
{
    if (script().active) {
        script().openPanels.push_back(request);
        const PanelResult answer = takeScripted(script().openPanelAnswers, "an open panel");
        QTimer::singleShot(0, qApp, [handler, answer] { handler(answer); });
        return;
    }
    auto* dialog = new OpenPanel(parent, request.allowedFileTypes);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    configureOpenPanel(*dialog, request);
    QObject::connect(dialog, &QFileDialog::finished, dialog,
                     [dialog, handler](int code) { handler(resultOf(*dialog, code)); });
    dialog->setWindowModality(Qt::NonModal);
    dialog->show();
}

PanelResult runSavePanel(const SavePanelRequest& request, QWidget* parent)
{
    if (script().active) {
        script().savePanels.push_back(request);
        // A refused name keeps the panel open: the next scripted answer is the user's next try.
        for (;;) {
            PanelResult answer = takeScripted(script().savePanelAnswers, "a save panel");
            if (answer.code == QDialog::Accepted && !answer.paths.empty()) {
                const Path& path = answer.paths.front();
                if (request.approve && !request.approve(path, false, parent))
                    continue;
                if (request.confirm)
                    request.confirm(path, toDisplay(files::FileName(path)));
            }
            return answer;
        }
    }
    SavePanel dialog(parent, request);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The panel's own question would come before the program's, about another name than the
    // one written; SavePanel asks instead.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    if (!request.title.isEmpty())
        dialog.setWindowTitle(request.title);
    // The list shows the files of the kind being saved; any other name can still be typed.
    if (!request.shownFileTypes.isEmpty())
        dialog.setNameFilters({NameFilterFor(request.shownFileTypes),
                               localized(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "All files (*)"))});
    dialog.setDirectory(toDisplay(request.directory));
    dialog.selectFile(request.nameFieldStringValue);
    for (;;) {
        const int code = dialog.exec();
        const Path refused = dialog.takeRefusedPath();
        if (code != QDialog::Accepted && !refused.empty()) {
            dialog.setDirectory(toDisplay(files::FolderOf(refused)));
            dialog.selectFile(toDisplay(files::FileName(refused)));
            continue;
        }
        PanelResult result = resultOf(dialog, code);
        if (result.code == QDialog::Accepted && !dialog.confirmedPath().empty())
            result.paths = {dialog.confirmedPath()};
        return result;
    }
}

// ---- Images -----------------------------------------------------------------------------------

QPixmap imageNamed(const QString& name)
{
    const Path file =
        files::Join(files::Join(resourcesDirectory(), "images"), fromDisplay(name) + ".png");
    return QPixmap(toDisplay(file));
}

} // namespace platform
