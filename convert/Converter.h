// One conversion, from a parsed request to a PDF in place, in stages: the preset read, the
// kind of source told from its content, the destination prepared, the engine for that kind
// run, its result checked and written again as the preset asks, and the file placed by the
// request's exists code. Runs on any thread; it talks back only through its callbacks.
#pragma once

#include "convert/Engines.h"
#include "convert/Outcome.h"
#include "request/Request.h"

#include <atomic>

namespace convert {

// `password` opens a source PDF that needs one (Protected.h); empty for none.
Outcome Convert(const request::Request& request, const std::atomic<bool>& cancel,
                const Progress& progress = {}, const std::string& password = {});

} // namespace convert
