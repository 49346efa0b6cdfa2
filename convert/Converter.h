// One conversion, from a parsed request to a PDF in place: the preset read, the engine chosen by
// the source's content, the result checked, and the destination replaced, numbered or extended
// by the request's exists code. Runs on any thread; it talks back only through its callbacks.
#pragma once

#include "convert/Request.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace convert {

struct Outcome
{
    enum class Status
    {
        Done,
        Failed,
        Cancelled
    };
    Status status = Status::Failed;
    // For a failure: a translatable English sentence with "%@" places, and its arguments.
    std::string pattern;
    std::vector<std::string> args;
    std::string detail;  // the engine's own words, shown as they are
    std::string written; // the PDF's path when done
    int pages = 0;
};

struct Progress
{
    // Page n of total (total 0 when not known), from the engine's own progress.
    std::function<void(int page, int total)> page;
};

Outcome Convert(const Request& request, const std::atomic<bool>& cancel,
                const Progress& progress = {});

} // namespace convert
