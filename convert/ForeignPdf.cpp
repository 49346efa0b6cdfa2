#include "convert/ForeignPdf.h"

#include "convert/Child.h"
#include "convert/PdfSteps.h"
#include "platform/Paths.h"

#include <QtGlobal>

#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string_view>

#include <pthread.h>
#include <unistd.h>

namespace convert {

namespace {

// Far beyond what reading any real PDF takes (a 2,000-page manual: 0.2 s, 60 MB), well within
// what the machine has.
constexpr unsigned long long kReaderMemory = 1ULL << 30;
constexpr unsigned long kReaderSeconds = 60;

constexpr int kRead = 0;
constexpr int kRefused = 1;
constexpr int kOutOfMemory = 3;

constexpr const char* kInsertTargetArgument = "insert-target";

struct Reading
{
    bool insertTarget = false;
    int status = kRead;
};

void* readStandardInput(void* argument)
{
    Reading& reading = *static_cast<Reading*>(argument);
    try {
        // Its own reading of the file, through a buffer: qpdf's reading of a stream asks the
        // kernel for every few bytes.
        ReadAsTheConverterWould("/dev/stdin", reading.insertTarget);
    } catch (const std::bad_alloc&) {
        reading.status = kOutOfMemory;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        reading.status = kRefused;
    }
    return nullptr;
}

std::string converterProgram()
{
    return platform::stringByDeletingLastPathComponent(platform::executablePath()) +
           "/save-as-orlix-pdf-convert";
}

} // namespace

int RunPdfReader(int argc, char* argv[])
{
    Reading reading;
    reading.insertTarget = argc > 2 && std::string_view(argv[2]) == kInsertTargetArgument;
    // Half the stack a thread of the converter gets, so that whatever reads here within it
    // reads in the converter with room to spare.
    pthread_attr_t attributes;
    std::size_t stack = 0;
    if (::pthread_getattr_default_np(&attributes) != 0 ||
        ::pthread_attr_getstacksize(&attributes, &stack) != 0 ||
        ::pthread_attr_setstacksize(&attributes, stack / 2) != 0)
        return kOutOfMemory;
    pthread_t thread;
    const int started = ::pthread_create(&thread, &attributes, readStandardInput, &reading);
    ::pthread_attr_destroy(&attributes);
    if (started != 0 || ::pthread_join(thread, nullptr) != 0)
        return kOutOfMemory;
    return reading.status;
}

platform::Expected<void> ReadsWithinBounds(int fd, ForeignPdf what, const std::string& shownName,
                                           const std::atomic<bool>& cancel)
{
    ChildSetup setup;
    setup.environment = std::vector<std::string>{};
    setup.memoryBytes = kReaderMemory;
    setup.cpuSeconds = kReaderSeconds;
    setup.standardInput = fd;
    setup.endsWithConverter = false;
    std::vector<std::string> argv = {converterProgram(), kPdfReaderArgument};
    if (what == ForeignPdf::InsertTarget)
        argv.push_back(kInsertTargetArgument);
    const ChildResult child = RunChild(argv, cancel, {}, setup);
    if (child.started && !child.cancelled &&
        (child.exitCode == kRead || child.exitCode == kRefused))
        return {};
    std::string detail = child.standardError;
    if (!child.started)
        detail = argv.front() + ": " + std::strerror(child.startErrno);
    else if (child.signalled)
        detail += std::string("qpdf: ") + ::strsignal(child.signal);
    else if (child.exitCode == kOutOfMemory)
        detail += "qpdf: out of memory";
    return platform::Failure{
        what == ForeignPdf::InsertTarget
            ? QT_TRANSLATE_NOOP("SaveAsOrlixPDF",
                                "“%@” is damaged or too deeply nested to read, so nothing was "
                                "inserted into it. It was left as it was.")
            : QT_TRANSLATE_NOOP("SaveAsOrlixPDF",
                                "“%@” is damaged or too deeply nested to read, so it cannot be "
                                "converted. Nothing was saved."),
        {shownName},
        detail};
}

} // namespace convert
