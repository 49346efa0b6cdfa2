// Pop-up lists, alerts, panels and images. Everything that would need a person (modal panels,
// alerts) goes through a seam that tests script with one answer per call, so every behaviour
// runs headless.
#pragma once

#include "platform/Text.h"

#include <QDialog>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <vector>

class QAbstractButton;
class QComboBox;
class QWidget;

namespace platform {

// The semantics the dialog relies on: indices from 0, -1 for no entry, and an added title that
// replaces an entry of the same title. A list that is gone reads as index 0 and has no titles.
namespace popup {
int indexOfSelectedItem(const QComboBox* box);
int indexOfItemWithTitle(const QComboBox* box, const QString& title);
int numberOfItems(const QComboBox* box);
QString titleOfSelectedItem(const QComboBox* box);
QString itemTitleAtIndex(const QComboBox* box, int index);
QStringList itemTitles(const QComboBox* box);
void addItemWithTitle(QComboBox* box, const QString& title);
void selectItemAtIndex(QComboBox* box, int index);
void selectItemWithTitle(QComboBox* box, const QString& title);
void removeAllItems(QComboBox* box);
void setEnabled(QWidget* control, bool enabled);
// A check box's state: 1 on, 0 off.
int state(const QAbstractButton* box);
void setState(QAbstractButton* box, int state);
} // namespace popup

enum class AlertStyle
{
    Informational,
    Warning,
    Critical, // something failed
};

struct AlertRequest
{
    AlertStyle style = AlertStyle::Informational;
    QString messageText;
    QString informativeText;
    // Behind "Show Details": words meant for whoever looks into a failure (an engine's own
    // lines), shown as they are. Empty for none.
    QString detailedText;
    // The button that goes ahead, which Return presses, and the one that declines, which Escape
    // and the window's close press; without a declining one, they press the only button.
    QString acceptButton;
    QString rejectButton;
};

// The role of the button that answered an alert.
enum class AlertAnswer
{
    Accept,
    Reject,
};

struct OpenPanelRequest
{
    bool canChooseDirectories = false;
    bool canCreateDirectories = false;
    bool canChooseFiles = true;
    bool allowsMultipleSelection = false;
    QStringList allowedFileTypes; // extensions without the dot; empty allows every file
    Path directory;               // where the panel starts; may name a file
    QString title;                // the window's title; empty leaves the panel's own
    QString prompt;               // the choosing button's text; empty leaves the panel's own
};

struct SavePanelRequest
{
    Path directory;
    QString nameFieldStringValue;
    // The window's title; a desktop's chooser shows none of its own.
    QString title;
    // Extensions without the dot that the panel lists first; it still takes any typed name.
    QStringList shownFileTypes;
    // Every question about the chosen name is asked here, in the panel's stead, for every kind
    // of panel: called with the final path (".pdf" added) before `confirm`; false keeps the
    // panel open for another name. `panelAsked` says the desktop's chooser has already asked
    // whether to replace this very name (the portal's always does). `panel` parents a question.
    std::function<bool(const Path& path, bool panelAsked, QWidget* panel)> approve;
    // Called with the approved path; the panel then closes.
    std::function<void(const Path& confirmedPath, const QString& enteredName)> confirm;
};

struct PanelResult
{
    QDialog::DialogCode code = QDialog::Rejected;
    std::vector<Path> paths;
};

// The platform theme that brings the desktop's own file chooser, chosen before the application
// object exists: the portal's, in a desktop session where no theme was asked for, the portal is
// installed and Qt has its theme for it. Empty leaves Qt's choice (a KDE or GTK theme brings its
// own chooser; without one, Qt's panel is used).
QByteArray DesktopFileChooserTheme(const QByteArray& requestedTheme,
                                   const QByteArray& currentDesktop, bool portalInstalled,
                                   bool portalThemeInstalled);
// Applies the choice above to this process's environment.
void preferDesktopFileChooser();

// Panels are the desktop's own chooser (the portal or the platform theme) where it offers one,
// otherwise Qt's. A typed name without an extension gets ".pdf" in the save panel; the open
// panel refuses a chosen file whose extension is not among its allowed types.
// Runs modally; the buttons stand in the desktop's order for their roles.
AlertAnswer runAlert(const AlertRequest& request, QWidget* parent = nullptr);
PanelResult runOpenPanel(const OpenPanelRequest& request, QWidget* parent = nullptr);
PanelResult runSavePanel(const SavePanelRequest& request, QWidget* parent = nullptr);
// Shows a panel that does not block its parent; the handler runs later on the main thread.
void beginOpenPanel(const OpenPanelRequest& request, QWidget* parent,
                    std::function<void(const PanelResult&)> handler);

// The seam tests script: each call takes the next answer of its kind. With nothing scripted,
// the real widgets are shown. Requests are recorded so tests can check what was asked.
struct Script
{
    std::deque<AlertAnswer> alertAnswers;
    std::deque<PanelResult> openPanelAnswers;
    // A save answer's path is "confirmed" first, as the real panel does.
    std::deque<PanelResult> savePanelAnswers;
    std::vector<AlertRequest> alerts;
    std::vector<OpenPanelRequest> openPanels;
    std::vector<SavePanelRequest> savePanels;
    bool active = false;
};
Script& script();
void resetScript();

// An image of the data folder's images/ by name ("Light bulb" → images/Light bulb.png).
QPixmap imageNamed(const QString& name);

} // namespace platform
