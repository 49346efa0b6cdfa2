/*
 * Joins the delegate and the dialog by callbacks: the dialog asks for the source and reports
 * finished documents, and the delegate signals new ones.
 */
#include "app/MainInterface.h"

namespace app {

MainInterface LoadMainInterface()
{
    MainInterface ui;
    ui.delegate = std::make_unique<AppDelegate>();
    ui.dialog = std::make_unique<SaveOrlixEx>();
    // The raw pointer stays valid after the return, as moving a unique_ptr leaves its object in
    // place. The dialog, declared last, is destroyed before the delegate it calls.
    AppDelegate* delegate = ui.delegate.get();
    ui.dialog->setSourcePathProvider([delegate] { return delegate->filePath(); });
    ui.dialog->setPrintJobTurnProvider([delegate] {
        return SaveOrlixEx::PrintJobTurn{delegate->sourceIsPrintJob(), delegate->printJobsDone(),
                                         static_cast<int>(delegate->waitingPrintJobs().size())};
    });
    ui.dialog->setDocumentDoneHandler(
        [delegate](handoff::DocumentEnd end) { return delegate->documentDone(end); });
    SaveOrlixEx* dialog = ui.dialog.get();
    QObject::connect(delegate, &AppDelegate::sourceDelivered, dialog,
                     [dialog](int count) { dialog->SourceDocumentChanged(count); });
    handoff::CheckEditorInstalled(dialog);
    if (!platform::terminateRequested())
        dialog->setUp();
    return ui;
}

} // namespace app
