// What the user sees of a conversion: a small progress window with the document's name, the
// page being converted when that is known (a busy bar otherwise) and Cancel; an alert with the
// engine's message on failure; and every step also on standard error, so the converter is
// usable without a display.
#pragma once

#include "convert/Converter.h"

#include <QDialog>
#include <QString>

#include <atomic>
#include <string>
#include <thread>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace convert {

// Exit codes: 0 done, 1 failed, 2 not a request, 3 cancelled, 5 failed where the PDF was to go
// and the user asked to choose another folder.
enum ExitCode
{
    kExitDone = 0,
    kExitFailed = 1,
    kExitBadRequest = 2,
    kExitCancelled = 3,
    kExitChooseAnotherFolder = request::kExitChooseAnotherFolder
};

// A failure as the user reads it, in the user's language.
struct FailureReport
{
    QString what;    // what happened, in plain words
    QString hint;    // what the user can do about it; may be empty
    QString details; // the engine's own words, as they are; may be empty
};
FailureReport DescribeFailure(const Outcome& outcome);
// All of it in one text, for standard error.
QString FailureText(const Outcome& outcome);

class ProgressWindow : public QDialog
{
    Q_OBJECT
public:
    explicit ProgressWindow(const QString& documentName, QWidget* parent = nullptr);
    // `flattening`: the page is being turned into an image, which takes a while.
    void setPage(int page, int total, bool flattening = false);
    // The conversion has ended: the window closes.
    void finish();
    bool cancelRequested() const { return m_cancelRequested; }

Q_SIGNALS:
    void cancelled();

protected:
    // Escape and the window's close button cancel like the Cancel button.
    void reject() override;

private:
    QLabel* m_page;
    QProgressBar* m_bar;
    QPushButton* m_cancel;
    bool m_cancelRequested = false;
    bool m_finished = false;
};

// Asks for the password of a PDF that opens only with one: the document named, the password
// hidden as it is typed, and, after a wrong one, that it was wrong.
class PasswordWindow : public QDialog
{
    Q_OBJECT
public:
    PasswordWindow(const QString& documentName, bool afterWrongPassword, QWidget* parent = nullptr);
    QLineEdit* field() const { return m_field; }
    QLabel* wrongNote() const { return m_wrong; }
    QPushButton* convertButton() const { return m_convert; }

private:
    QLineEdit* m_field;
    QLabel* m_wrong;
    QPushButton* m_convert;
};

// One conversion on a thread of its own, so that it can start before the user interface does.
class Conversion
{
public:
    Conversion() = default;
    ~Conversion();
    Conversion(const Conversion&) = delete;
    Conversion& operator=(const Conversion&) = delete;

    // `password` opens a source PDF that needs one; it is kept only for this conversion.
    void start(const request::Request& request, bool reportOnStandardError,
               std::string password = {});
    void cancel() { m_cancel.store(true); }
    bool finished() const { return m_finished.load(); }
    int page() const { return m_page.load(); }
    int total() const { return m_total.load(); }
    // The page being turned into an image, 0 when none.
    int flattening() const { return m_flattening.load(); }
    Outcome wait();

private:
    std::thread m_thread;
    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_finished{false};
    std::atomic<int> m_page{0};
    std::atomic<int> m_total{0};
    std::atomic<int> m_flattening{0};
    std::string m_password;
    Outcome m_outcome;
};

// Shows the conversion's progress and its end: the window while it runs (with `withWindow`,
// which needs a QApplication), the alert or message at the end, and the result opened when the
// request asks for it. Answers the exit code.
int RunRequest(const platform::Expected<request::Request>& parsed, Conversion& conversion,
               bool withWindow);

} // namespace convert
