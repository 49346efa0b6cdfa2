// Until the XPS and image readers are built in: PostScript, EPS and PDF are told apart by their
// first bytes, everything else is refused.
#include "convert/media/MediaToPdf.h"

#include <fstream>

namespace convert {

SourceKind DetectSourceKind(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string head(1024, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    if (head.find("%PDF-") != std::string::npos)
        return SourceKind::Pdf;
    if (head.rfind("%!PS", 0) == 0)
        return head.substr(0, head.find('\n')).find("EPSF") != std::string::npos
                   ? SourceKind::Eps
                   : SourceKind::PostScript;
    return SourceKind::Unknown;
}

MediaResult ImageToPdf(const std::string&, const std::string&, const CancelCheck&,
                       const PageProgress&)
{
    return {false, false, 0, "images are not supported by this build"};
}

MediaResult XpsToPdf(const std::string&, const std::string&, const CancelCheck&,
                     const PageProgress&)
{
    return {false, false, 0, "XPS is not supported by this build"};
}

} // namespace convert
