#include "app/MainInterface.h"

namespace app {

MainInterface LoadMainInterface()
{
    MainInterface ui;
    ui.delegate = std::make_unique<AppDelegate>();
    ui.dialog = std::make_unique<SaveOrlixEx>();
    AppDelegate* delegate = ui.delegate.get();
    ui.dialog->setSourcePathProvider([delegate] { return delegate->filePath(); });
    ui.dialog->awakeFromNib();
    if (!platform::terminateRequested())
        ui.dialog->viewDidLoad();
    return ui;
}

} // namespace app
