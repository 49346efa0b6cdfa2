#include "support/DialogFixture.h"

namespace testsupport {

LoadedDialog loadDialog(std::optional<Path> source)
{
    LoadedDialog loaded;
    loaded.source = std::make_shared<std::optional<Path>>(std::move(source));
    loaded.dialog = std::make_unique<SaveOrlixEx>();
    loaded.dialog->setSourcePathProvider([shared = loaded.source] { return *shared; });
    loaded.dialog->awakeFromNib();
    if (!platform::terminateRequested())
        loaded.dialog->viewDidLoad();
    return loaded;
}

} // namespace testsupport
