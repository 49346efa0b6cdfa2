// The services the rest of the program relies on from the desktop, behind one header.
//
// Paths are byte strings (`Path`): Linux file names are bytes, and a name that is not valid
// UTF-8 must still be found, kept and handed to the editor exactly. QString is used only for
// what is shown. Everything that would need a person (modal panels, alerts) goes through a
// seam that tests script with one answer per call, so every behaviour runs headless.
#pragma once

#include <QHash>
#include <QPalette>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class QAbstractButton;
class QComboBox;
class QWidget;

namespace platform {

using Path = std::string;

// ---- Text -------------------------------------------------------------------------------------

// The bytes of a path as shown text. Bytes that are not UTF-8 are carried as lone surrogates
// (U+DC80..U+DCFF), so the text leads back to exactly the same bytes through fromDisplay().
QString toDisplay(const Path& path);
// Text typed or chosen in a Qt widget, or made by toDisplay(), as path bytes.
Path fromDisplay(const QString& text);

// Looks a user-facing English text up in the translation table. An untranslated key comes
// back unchanged; the empty key gives the empty string.
QString localized(const char* key);
QString localized(const QString& key);
// A text about a number of things ("%n pages", marked with QT_TRANSLATE_N_NOOP): the
// translation in the plural form the language uses for `count`, each "%n" the number.
QString localized(const char* key, int count);
// Installs the translation for the system language from the data folder, if there is one.
void loadTranslations();

// Fills each "%@" of a format with the next argument, in one pass: an argument that itself
// contains "%@" is never expanded again.
QString format(const QString& fmt, const QStringList& args);

// ---- Paths ------------------------------------------------------------------------------------

Path lastPathComponent(const Path& path);
Path stringByDeletingLastPathComponent(const Path& path);
// The text after the last "." of the last component, or empty.
Path pathExtension(const Path& path);
Path stringByDeletingPathExtension(const Path& path);
Path stringByAppendingPathExtension(const Path& path, const Path& ext);
// Joins with exactly one "/".
Path stringByAppendingPathComponent(const Path& path, const Path& component);

// The user's documents folder (XDG), without a trailing slash.
Path documentsDirectory();
// $XDG_DATA_HOME, or ~/.local/share: where per-user application data lives.
Path userDataDirectory();
// $XDG_CONFIG_HOME, or ~/.config.
Path userConfigDirectory();
// The program's data folder, found from the executable (…/bin/../share/save-as-orlix-pdf).
Path resourcesDirectory();
// Tests point the data folder elsewhere; an empty path returns to the default.
void setResourcesDirectoryForTesting(const Path& dir);

// ---- Files ------------------------------------------------------------------------------------

// True for files and folders; a dangling symbolic link does not exist.
bool fileExistsAtPath(const Path& path);
bool fileExistsAtPath(const Path& path, bool* isDirectory);
// True for any directory entry at the path, a dangling symbolic link included: a name that
// something holds is taken, even when what it points to is not there.
bool itemExistsAtPath(const Path& path);
// True when both paths lead, through links, to the same file (device and inode).
bool isSameFile(const Path& a, const Path& b);
// A regular file (after links) that this user may run.
bool isExecutableFile(const Path& path);
// The longest file name, in bytes, that the file system holding `folder` takes.
long maximumNameLength(const Path& folder);
// Creates a folder and its missing parents.
bool createDirectoryWithIntermediates(const Path& path);
// Removes a file, or a symbolic link itself (never its target). A folder is refused: the
// program never deletes a folder of the user's, whatever name it carries.
bool removeFileAtPath(const Path& path, QString* error);
// Renames without ever replacing: fails when something lies at the target.
bool moveItemAtPath(const Path& from, const Path& to, QString* error);
// Every path below a folder, relative and recursive, files and folders alike. Unreadable
// sub-folders are skipped; links are not followed.
std::vector<Path> subpathsAtPath(const Path& dir);

// ---- The system log -------------------------------------------------------------------------

// One line on standard error and the same line to syslog.
void NSLog(const QString& line);
// Tests capture the lines; an empty function returns to the default.
void setLogSinkForTesting(std::function<void(const QString&)> sink);

// ---- User defaults --------------------------------------------------------------------------

// One JSON object in $XDG_CONFIG_HOME/save-as-orlix-pdf/defaults.json. A missing, unreadable or
// malformed file reads as empty; every write replaces the file atomically.
class UserDefaults
{
public:
    static UserDefaults& standard();
    // A store on a file of one's own, for tests.
    explicit UserDefaults(QString filePath);

    // 0 when the key is absent or holds no integer.
    std::int64_t integerForKey(const QString& key) const;
    void setInteger(std::int64_t value, const QString& key);
    // Absent when the key is missing or holds no string.
    std::optional<QString> valueForKey(const QString& key) const;
    void setValue(const QString& value, const QString& key);
    // Absent when the key is missing or holds no list; entries that are not strings are skipped.
    std::optional<QStringList> stringArrayForKey(const QString& key) const;
    void setStringArray(const QStringList& value, const QString& key);

    // Holds back the writes of the setters while it lives, and writes the file once at its end.
    class Batch
    {
    public:
        explicit Batch(UserDefaults& defaults);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        UserDefaults& m_defaults;
    };

    QString filePath() const { return m_filePath; }
    // Drops what was read, so the next read sees the file as it is now.
    void reload();

private:
    void ensureLoaded() const;
    // Writes the file unless a batch holds the writes back. On any failure the old file stays
    // as it was and the log says why.
    bool write();
    void store(const QString& key, const QVariant& value);

    QString m_filePath;
    int m_batchDepth = 0;
    bool m_writePending = false;
    mutable bool m_loaded = false;
    mutable QVariantMap m_values;
};

// ---- Pop-up lists -----------------------------------------------------------------------------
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

// ---- Alerts and panels ------------------------------------------------------------------------

constexpr int NSAlertFirstButtonReturn = 1000;
constexpr int NSAlertSecondButtonReturn = 1001;
constexpr int NSModalResponseOK = 1;
constexpr int NSModalResponseCancel = 0;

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
    QStringList buttons; // in order; the first answers 1000, the second 1001, …
};

struct OpenPanelRequest
{
    bool canChooseDirectories = false;
    bool canCreateDirectories = false;
    bool canChooseFiles = true;
    bool allowsMultipleSelection = false;
    QStringList allowedFileTypes; // extensions without the dot; empty allows every file
    Path directory;               // where the panel starts; may name a file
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
    int code = NSModalResponseCancel;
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
// Runs modally and answers 1000 + the index of the pressed button.
int runAlert(const AlertRequest& request, QWidget* parent = nullptr);
PanelResult runOpenPanel(const OpenPanelRequest& request, QWidget* parent = nullptr);
PanelResult runSavePanel(const SavePanelRequest& request, QWidget* parent = nullptr);
// Shows a panel that does not block its parent; the handler runs later on the main thread.
void beginOpenPanel(const OpenPanelRequest& request, QWidget* parent,
                    std::function<void(const PanelResult&)> handler);

// The seam tests script: each call takes the next answer of its kind. With nothing scripted,
// the real widgets are shown. Requests are recorded so tests can check what was asked.
struct Script
{
    std::deque<int> alertAnswers;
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

// ---- Application ------------------------------------------------------------------------------

// Ends the program: leaves every running event loop, or keeps the loop from starting. Callers
// return right after it. `status` becomes the program's exit status. Tests observe it instead.
void terminate(int status = 0);
bool terminateRequested();
// The status of the last terminate(); 0 before one.
int terminationStatus();
void setTerminateHookForTesting(std::function<void()> hook);
void resetTerminateForTesting();

// Raises and activates every top-level window.
void activateAllWindows();

// ---- Images -----------------------------------------------------------------------------------

// An image of the data folder's images/ by name ("Light bulb" → images/Light bulb.png).
QPixmap imageNamed(const QString& name);

// ---- Notifications ----------------------------------------------------------------------------

struct Notification
{
    QString name;
    std::map<QString, QString> userInfo;
};

// Observers get every post of their name, from any sender, at once on the posting thread.
class NotificationCenter
{
public:
    using Observer = std::function<void(const Notification&)>;
    static NotificationCenter& defaultCenter();
    // Posts arrive here from the desktop (appearance changes), possibly on another thread.
    static NotificationCenter& distributedCenter();

    void addObserver(const QString& name, Observer observer);
    void post(const Notification& notification);
    void post(const QString& name, std::map<QString, QString> userInfo = {});
    void removeAllObservers();

private:
    std::mutex m_mutex;
    std::vector<std::pair<QString, Observer>> m_observers;
};

// Runs a function later on the main thread and returns at once.
void performOnMainThread(std::function<void()> function);

// ---- Appearance -------------------------------------------------------------------------------

inline const QString kAppearanceChangedNotification =
    QStringLiteral("AppleInterfaceThemeChangedNotification");

// Dark when the window colour of the palette a window is painted with is dark.
bool appearanceIsDark(const QPalette& painted);
// Whether the desktop reports an appearance at all (it always does through the palette).
bool systemReportsAppearance();
// Starts posting the appearance notification on portal, palette and theme changes.
void watchAppearance();

} // namespace platform
