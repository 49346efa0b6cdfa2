// The command line: `save-as-orlix-pdf FILE` is an open-file event; --print, --open-temp and
// --open-without-ui give the other three. Arguments are taken as bytes, never decoded.
#pragma once

#include "app/AppDelegate.h"

#include <string>

namespace app {

struct CommandLine
{
    enum class Action
    {
        Run,
        Help,
        Version,
        Error
    };
    Action action = Action::Run;
    std::vector<FileEvent> events;
    std::string message; // the error, for Action::Error
};

CommandLine ParseCommandLine(int argc, const char* const* argv);
// What `--help` prints; `ownConverter` when the editor is the program's own converter.
std::string UsageText(const std::string& programName, bool ownConverter);

} // namespace app
