#include "convert/media/MediaText.h"
#include "convert/media/MediaToPdf.h"

namespace convert {

MediaResult ImageToPdf(const std::string&, const std::string&, const CancelCheck&,
                       const PageProgress&)
{
    MediaResult r;
    r.error = "not yet";
    return r;
}

} // namespace convert
