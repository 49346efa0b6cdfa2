// The dialog as the interface loader brings it up: wake-up, then the start-up sequence.
#pragma once

#include "dialog/SaveOrlixEx.h"
#include "support/TestSupport.h"

#include <memory>
#include <optional>

namespace testsupport {

struct LoadedDialog
{
    std::unique_ptr<SaveOrlixEx> dialog;
    // Where the dialog reads its source path from; a test may change it later.
    std::shared_ptr<std::optional<Path>> source;

    SaveOrlixEx* operator->() const { return dialog.get(); }
};

LoadedDialog loadDialog(std::optional<Path> source = std::nullopt);

} // namespace testsupport
