#include "convert/Session.h"

#include "convert/Child.h"
#include "convert/DesktopNotice.h"
#include "convert/ViewResult.h"
#include "platform/Failure.h"
#include "platform/Text.h"
#include "platform/Widgets.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <thread>

namespace convert {

namespace {

void toStandardError(const QString& text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fprintf(stderr, "save-as-orlix-pdf-convert: %s\n", bytes.constData());
    std::fflush(stderr);
}

// A failure's alert: what happened in plain words, what to do about it below, and the
// engine's own words behind "Show Details", for whoever looks into it. Where another folder
// would help, the alert offers to choose one; true when the user asked for that.
bool showFailureAlert(bool withWindow, const FailureReport& failure,
                      bool offerAnotherFolder = false)
{
    if (!withWindow)
        return false;
    platform::AlertRequest alert;
    alert.style = platform::AlertStyle::Critical;
    if (offerAnotherFolder) {
        alert.acceptButton =
            platform::localized(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Choose Another Folder…"));
        alert.rejectButton = platform::localized(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Cancel"));
    } else {
        alert.acceptButton = platform::localized(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "OK"));
    }
    alert.messageText = failure.what;
    alert.informativeText = failure.hint;
    alert.detailedText = failure.details;
    return platform::runAlert(alert) == platform::AlertAnswer::Accept && offerAnotherFolder;
}

// What the conversion changed that the user did not ask for, said where they look: on standard
// error and, with a display, in a window of its own.
void reportNotices(const Outcome& outcome, bool withWindow)
{
    QStringList texts;
    for (const Notice& notice : outcome.notices)
        texts << platform::shownSentence(notice.pattern, notice.args);
    if (texts.isEmpty())
        return;
    for (const QString& text : texts)
        toStandardError(text);
    if (!withWindow)
        return;
    platform::AlertRequest alert;
    alert.acceptButton = platform::localized(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "OK"));
    alert.messageText =
        platform::format(platform::localized(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Saved “%@”.")),
                         {platform::toDisplay(outcome.written)});
    alert.informativeText = texts.join(QStringLiteral("\n\n"));
    platform::runAlert(alert);
}

} // namespace

FailureReport DescribeFailure(const Outcome& outcome)
{
    FailureReport failure;
    failure.what = platform::shownSentence(outcome.failure);
    if (!outcome.hint.empty())
        failure.hint = platform::localized(QString::fromUtf8(outcome.hint.c_str()));
    failure.details = platform::toDisplay(outcome.failure.detail).trimmed();
    return failure;
}

QString FailureText(const Outcome& outcome)
{
    const FailureReport failure = DescribeFailure(outcome);
    QString text = failure.what;
    for (const QString& more : {failure.hint, failure.details}) {
        if (!more.isEmpty())
            text += QStringLiteral("\n\n") + more;
    }
    return text;
}

ProgressWindow::ProgressWindow(const QString& documentName, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QApplication::applicationDisplayName());
    auto* layout = new QVBoxLayout(this);
    auto* name = new QLabel(platform::format(
        platform::localized(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Converting “%@”")),
        {documentName}));
    name->setWordWrap(true);
    m_page = new QLabel;
    m_bar = new QProgressBar;
    m_bar->setRange(0, 0);
    m_bar->setTextVisible(false);
    m_bar->setAccessibleName(name->text());
    m_cancel = new QPushButton(platform::localized(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Cancel")));
    // Return must not cancel: it may still be held from the OK that started the conversion, and
    // its repeat would end the work the user just asked for. Escape and a click cancel.
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &ProgressWindow::reject);
    layout->addWidget(name);
    layout->addWidget(m_bar);
    layout->addWidget(m_page);
    layout->addWidget(m_cancel, 0, Qt::AlignRight);
    setMinimumWidth(360);
}

void ProgressWindow::setPage(int page, int total, bool flattening)
{
    if (flattening && total > 0) {
        // A busy bar: the page may take many seconds, and the window shows that it works on.
        m_bar->setRange(0, 0);
        m_page->setText(platform::format(
            platform::localized(QT_TRANSLATE_NOOP(
                "SaveAsOrlixPDF", "Page %@ of %@ is being turned into an image for PDF/A-1b, "
                                  "which takes a while.")),
            {QString::number(page), QString::number(total)}));
    } else if (total > 0) {
        m_bar->setRange(0, total);
        m_bar->setValue(page);
        m_page->setText(platform::format(
            platform::localized(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Page %@ of %@")),
            {QString::number(page), QString::number(total)}));
    } else {
        m_page->setText(
            platform::format(platform::localized(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Page %@")),
                             {QString::number(page)}));
    }
    m_bar->setAccessibleDescription(m_page->text());
}

void ProgressWindow::finish()
{
    m_finished = true;
    QDialog::accept();
}

void ProgressWindow::reject()
{
    if (m_finished || m_cancelRequested)
        return;
    m_cancelRequested = true;
    m_cancel->setEnabled(false);
    m_page->setText(platform::localized(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Cancelling…")));
    Q_EMIT cancelled();
}

PasswordWindow::PasswordWindow(const QString& documentName, bool afterWrongPassword,
                               QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(platform::localized(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Password")));
    auto* layout = new QVBoxLayout(this);
    auto* what = new QLabel(
        platform::format(platform::localized(QT_TRANSLATE_NOOP(
                             "SaveAsOrlixPDF",
                             "“%@” is protected by a password. Enter it to convert the document.")),
                         {documentName}));
    what->setWordWrap(true);
    m_wrong = new QLabel(platform::localized(
        QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "That password is not right. Try again.")));
    m_wrong->setWordWrap(true);
    m_wrong->setVisible(afterWrongPassword);
    auto* caption =
        new QLabel(platform::localized(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "&Password:")));
    m_field = new QLineEdit;
    m_field->setEchoMode(QLineEdit::Password);
    m_field->setAccessibleName(
        platform::localized(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Password")));
    m_field->setAccessibleDescription(afterWrongPassword ? m_wrong->text() : what->text());
    caption->setBuddy(m_field);
    auto* buttons = new QDialogButtonBox;
    m_convert =
        buttons->addButton(platform::localized(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Convert")),
                           QDialogButtonBox::AcceptRole);
    buttons->addButton(platform::localized(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Cancel")),
                       QDialogButtonBox::RejectRole);
    m_convert->setDefault(true);
    m_convert->setEnabled(false);
    connect(m_field, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_convert->setEnabled(!text.isEmpty()); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(what);
    layout->addWidget(m_wrong);
    layout->addWidget(caption);
    layout->addWidget(m_field);
    layout->addWidget(buttons);
    setMinimumWidth(360);
    m_field->setFocus();
}

Conversion::~Conversion()
{
    m_cancel.store(true);
    if (m_thread.joinable())
        m_thread.join();
    // The password goes with the conversion, not with whatever reuses this memory.
    std::fill(m_password.begin(), m_password.end(), '\0');
}

void Conversion::start(const request::Request& request, bool reportOnStandardError,
                       std::string password)
{
    InstallCleanupOnSignals();
    m_password = std::move(password);
    m_thread = std::thread([this, request, reportOnStandardError] {
        Progress progress;
        progress.flattening = [this](int page) { m_flattening.store(page); };
        progress.page = [this, reportOnStandardError](int page, int total) {
            m_page.store(page);
            m_total.store(total);
            if (!reportOnStandardError)
                return;
            if (total > 0)
                std::fprintf(stderr, "page %d of %d\n", page, total);
            else
                std::fprintf(stderr, "page %d\n", page);
        };
        m_outcome = Convert(request, m_cancel, progress, m_password);
        m_finished.store(true);
    });
}

Outcome Conversion::wait()
{
    if (m_thread.joinable())
        m_thread.join();
    return m_outcome;
}

namespace {

// The progress window, until the conversion has ended.
void showProgress(Conversion& conversion, const QString& documentName)
{
    ProgressWindow window(documentName);
    QObject::connect(&window, &ProgressWindow::cancelled, &window,
                     [&conversion] { conversion.cancel(); });
    // The engine runs on its own thread; the window looks at where it is.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &window, [&window, &conversion] {
        if (conversion.page() > 0)
            window.setPage(conversion.page(), conversion.total(),
                           conversion.flattening() == conversion.page());
        if (conversion.finished())
            window.finish();
    });
    poll.start(50);
    window.exec();
}

// The password typed, or nothing when the user cancelled. The field is emptied either way.
std::optional<std::string> askPassword(const QString& documentName, bool afterWrongPassword)
{
    PasswordWindow window(documentName, afterWrongPassword);
    const bool given = window.exec() == QDialog::Accepted;
    std::optional<std::string> password;
    if (given)
        password = window.field()->text().toStdString();
    window.field()->clear();
    return password;
}

} // namespace

int RunRequest(const platform::Expected<request::Request>& parsed, Conversion& conversion,
               bool withWindow)
{
    if (!parsed) {
        const QString text = platform::shownSentence(parsed.failure());
        toStandardError(text);
        showFailureAlert(withWindow, {text, {}, {}});
        return kExitBadRequest;
    }
    const request::Request& request = *parsed;
    const std::string name = request.source.substr(request.source.find_last_of('/') + 1);

    if (withWindow)
        showProgress(conversion, platform::toDisplay(name));
    Outcome outcome = conversion.wait();
    // A PDF that opens only with its password: asked for in the window, again after a wrong
    // one. Without a window the refusal stands.
    for (bool wrong = false;
         withWindow && outcome.status == Outcome::Status::Failed && outcome.passwordNeeded;
         wrong = true) {
        std::optional<std::string> password = askPassword(platform::toDisplay(name), wrong);
        if (!password) {
            outcome.status = Outcome::Status::Cancelled;
            break;
        }
        Conversion again;
        again.start(request, false, std::move(*password));
        showProgress(again, platform::toDisplay(name));
        outcome = again.wait();
    }

    switch (outcome.status) {
    case Outcome::Status::Cancelled:
        toStandardError(platform::localized(
            QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Cancelled; nothing was changed.")));
        return kExitCancelled;
    case Outcome::Status::Failed:
        toStandardError(FailureText(outcome));
        // The dialog that started us comes back for the other folder, with the document kept.
        return showFailureAlert(withWindow, DescribeFailure(outcome), outcome.anotherFolderHelps)
                   ? kExitChooseAnotherFolder
                   : kExitFailed;
    case Outcome::Status::Done:
        break;
    }
    const QString pages = SavedPages(outcome);
    toStandardError(platform::format(
        platform::localized(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Saved “%@” (%@).")),
        {platform::toDisplay(outcome.written), pages}));
    reportNotices(outcome, withWindow);
    AddToRecentFiles(outcome.written);
    // The PDF application and the notice's waiter are the user's, not bounded like a conversion.
    LiftConverterBounds();
    if (!request.viewResult) {
        // What the conversion changed that the user did not ask for belongs in the notice too.
        QStringList body{pages};
        for (const Notice& notice : outcome.notices)
            body << platform::shownSentence(notice.pattern, notice.args);
        PostSavedNotice(outcome.written, SavedSummary(outcome), body.join(QLatin1Char('\n')));
        return kExitDone;
    }
    const platform::Expected<void> opened = OpenPdf(outcome.written);
    if (!opened) {
        toStandardError(platform::shownText(opened.failure()));
        if (withWindow) {
            platform::AlertRequest alert;
            alert.acceptButton = platform::localized(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "OK"));
            alert.messageText = platform::shownSentence(opened.failure());
            alert.informativeText = platform::toDisplay(opened.failure().detail).trimmed();
            platform::runAlert(alert);
        }
    }
    return kExitDone;
}

} // namespace convert
