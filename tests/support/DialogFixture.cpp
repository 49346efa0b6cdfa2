/*
 * Builds a dialog whose source path a test can change later, checks for the editor, and runs
 * setUp() only if no termination was requested.
 */
#include "support/DialogFixture.h"

namespace testsupport {

LoadedDialog loadDialog(std::optional<Path> source)
{
    LoadedDialog loaded;
    loaded.source = std::make_shared<std::optional<Path>>(std::move(source));
    loaded.dialog = std::make_unique<SaveOrlixEx>();
    loaded.dialog->setSourcePathProvider([shared = loaded.source] { return *shared; });
    handoff::CheckEditorInstalled(loaded.dialog.get());
    if (!platform::terminateRequested())
        loaded.dialog->setUp();
    return loaded;
}

} // namespace testsupport
