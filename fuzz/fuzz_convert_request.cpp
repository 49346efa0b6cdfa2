// Any bytes as the one argument the converter is started with. A request that parses is exactly
// the fields it was read into, put back together; one that does not says why.
#include "convert/Request.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const convert::RequestParse parse = convert::ParseRequest(text);
    if (!parse.ok) {
        if (parse.errorPattern.empty())
            std::abort();
        return 0;
    }
    const convert::Request& r = parse.request;
    if (r.exists < 1 || r.exists > 5 || r.presetFile.empty() || r.source.empty() ||
        r.destination.empty())
        std::abort();
    const std::string rebuilt = "FromSaveAsOrlixPDF;default-setting=" + r.presetFile +
                                ";source=" + r.source + ";destination=" + r.destination +
                                ";exists=" + std::to_string(r.exists) +
                                ";view-result=" + (r.viewResult ? "1" : "0");
    if (rebuilt != text)
        std::abort();
    return 0;
}
