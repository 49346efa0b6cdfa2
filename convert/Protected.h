// A PDF that opens only with its password (a user password). The password is used in this
// process alone: the document is read with it and written, unlocked, into the conversion's
// private folder, and the engine converts that copy. No child process, log or file ever
// holds the password, and the copy goes with the private folder at the end of the run.
#pragma once

#include "platform/Failure.h"

#include <string>

namespace convert {

// True when `pdf` is a PDF that cannot be opened without a password.
bool NeedsPassword(const std::string& pdf);

// Writes `pdf`, opened with `password`, without its encryption to `copy`. A wrong password
// answers a failure that says so (IsWrongPassword).
platform::Expected<void> WriteUnlocked(const std::string& pdf, const std::string& password,
                                       const std::string& copy);

bool IsWrongPassword(const platform::Failure& failure);

} // namespace convert
