// The program's life, its notifications and the desktop's appearance.
#pragma once

#include <QPalette>
#include <QString>

#include <functional>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace platform {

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

inline const QString kAppearanceChangedNotification =
    QStringLiteral("AppleInterfaceThemeChangedNotification");

// Dark when the window colour of the palette a window is painted with is dark.
bool appearanceIsDark(const QPalette& painted);
// Starts posting the appearance notification on portal, palette and theme changes.
void watchAppearance();

} // namespace platform
