// Any bytes as the one argument the converter is started with. A request that parses is exactly
// the fields it was read into, put back together; one that does not says why.
#include "request/Request.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const files::Expected<request::Request> parse = request::Parse(text);
    if (!parse) {
        if (parse.failure().pattern.empty())
            std::abort();
        return 0;
    }
    const request::Request& r = *parse;
    if (r.presetFile.empty() || r.source.empty() || r.destination.empty())
        std::abort();
    if (request::Build(r) != text)
        std::abort();
    return 0;
}
