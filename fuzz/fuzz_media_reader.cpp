// Any bytes as a file handed to the converter: the content sniffer decides what it is, and what
// reads as an image goes through the image reader into a PDF; a ZIP package is unpacked and
// counted as an XPS package would be before conversion. The limits are lowered so that the
// largest input they allow fits well within the fuzzer's memory bound with the sanitizers'
// overhead; the checks that apply them are the same.
#include "convert/media/MediaReaders.h"
#include "convert/media/ReaderParts.h"
#include "files/UniqueFd.h"
#include "kinds/Kinds.h"

#include <QCoreApplication>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

std::string g_input;
std::string g_output;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    convert::MediaLimits limits;
    limits.pixelsPerPage = 16'000'000;
    limits.pixelsPerDocument = 64'000'000;
    limits.framesPerFile = 64;
    limits.bytesPerEntry = 16u * 1024 * 1024;
    limits.bytesPerPackage = 64u * 1024 * 1024;
    convert::SetMediaLimits(limits);
    // Memory rather than disk where there is one: each run writes and syncs its PDF.
    std::string dir = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    if (const char* tmp = std::getenv("TMPDIR"); tmp && *tmp && dir == "/tmp")
        dir = tmp;
    std::string pattern = dir + "/fuzz-media-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        std::abort();
    g_input = pattern + "/input";
    g_output = pattern + "/output.pdf";
    std::atexit([] {
        ::unlink(g_input.c_str());
        ::unlink(g_output.c_str());
        ::rmdir(g_input.substr(0, g_input.rfind('/')).c_str());
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    files::UniqueFd fd(::open(g_input.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (!fd || ::write(fd.get(), data, size) != ssize_t(size) || fd.closeChecked() != 0)
        std::abort();

    const kinds::SourceKind kind = kinds::DetectSourceKind(g_input);
    if (kinds::DetectDocumentKind(g_input) !=
        (kind == kinds::SourceKind::Image ? kinds::SourceKind::Unknown : kind))
        std::abort();
    if (kind == kinds::SourceKind::Image) {
        int lastPage = 0;
        const convert::MediaResult r = convert::ImageToPdf(
            g_input, g_output, {}, [&lastPage](int page, int) { lastPage = page; });
        const int pages = r ? r->pages : 0;
        if (bool(r) != r.failure().pattern.empty() || (r && (pages < 1 || pages != lastPage)) ||
            pages > convert::CurrentMediaLimits().framesPerFile)
            std::abort();
    }
    if (size >= 4 && std::memcmp(data, "PK", 2) == 0) {
        const files::UniqueFd in(files::OpenRegularFile(g_input));
        if (!in)
            std::abort();
        convert::detail::checkPackage(in.get(), convert::CurrentMediaLimits(), {});
    }
    ::unlink(g_output.c_str());
    return 0;
}
