// Any bytes as what a launch hands in: as the message on the instance socket, fed whole and in
// two pieces as a reader may get it, and as a command line (split at NUL bytes).
#include "app/CommandLine.h"
#include "app/SingleInstance.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    std::vector<app::FileEvent> events;
    bool complete = false;
    const bool ok = app::DecodeEvents(bytes, &events, &complete);
    // A message that decodes is exactly what encoding its events gives back.
    if (ok && (!complete || app::EncodeEvents(events) != bytes))
        std::abort();
    // A prefix of a good message is never taken for a whole one.
    if (ok && size > 1) {
        std::vector<app::FileEvent> partial;
        bool partialComplete = false;
        if (app::DecodeEvents(bytes.substr(0, size / 2), &partial, &partialComplete))
            std::abort();
    }

    std::vector<std::string> args{"save-as-orlix-pdf"};
    std::string::size_type start = 0;
    for (;;) {
        const auto end = bytes.find('\0', start);
        args.push_back(bytes.substr(start, end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    std::vector<const char*> argv;
    for (const std::string& arg : args)
        argv.push_back(arg.c_str());
    const app::CommandLine cl = app::ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    if (cl.action == app::CommandLine::Action::Run) {
        // Every event of a command line survives the socket unchanged.
        std::vector<app::FileEvent> decoded;
        if (!app::DecodeEvents(app::EncodeEvents(cl.events), &decoded, &complete) ||
            decoded != cl.events)
            std::abort();
    }
    return 0;
}
