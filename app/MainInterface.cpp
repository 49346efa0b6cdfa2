#include "app/MainInterface.h"

namespace app {

MainInterface LoadMainInterface()
{
    MainInterface ui;
    ui.delegate = std::make_unique<AppDelegate>();
    ui.dialog = std::make_unique<SaveOrlixEx>();
    AppDelegate* delegate = ui.delegate.get();
    ui.dialog->setSourcePathProvider([delegate] { return delegate->filePath(); });
    SaveOrlixEx* dialog = ui.dialog.get();
    QObject::connect(delegate, &AppDelegate::sourceDelivered, dialog,
                     [dialog](int count) { dialog->SourceDocumentChanged(count); });
    ui.dialog->awakeFromNib();
    if (!platform::terminateRequested())
        ui.dialog->viewDidLoad();
    return ui;
}

} // namespace app
