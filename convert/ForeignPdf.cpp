#include "convert/ForeignPdf.h"

#include "convert/Child.h"
#include "convert/PdfQueries.h"
#include "convert/media/MediaReaders.h"
#include "platform/Paths.h"

#include <QtGlobal>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string_view>

#include <pthread.h>
#include <unistd.h>

namespace convert {

namespace {

// Far beyond what reading any real PDF takes (a 2,000-page manual: 0.2 s, 40 MB), well within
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
    PdfSize size;
};

// What a document may ask Ghostscript to draw besides its pages (kPageBudget): the images'
// pixels bounded per page as an image file's are, and in all at 16 gigapixels, nearly 2,000
// colour pages scanned at 300 dpi.
constexpr std::int64_t kMaxPixels = 16'000'000'000;

std::string megapixels(std::int64_t pixels)
{
    return std::to_string((pixels + 999'999) / 1'000'000);
}

// The document within the budget, or why not.
platform::Expected<void> withinBudget(const PdfSize& size, const std::string& shownName)
{
    const std::int64_t pagePixels = CurrentMediaLimits().pixelsPerPage;
    if (size.pages > kPageBudget)
        return platform::Failure{
            QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "“%@” has %@ pages, more than the %@ the "
                                                "converter takes, so it was not converted. "
                                                "Nothing was saved."),
            {shownName, std::to_string(size.pages), std::to_string(kPageBudget)},
            {}};
    if (size.largestPagePixels > pagePixels)
        return platform::Failure{
            QT_TRANSLATE_NOOP("SaveAsOrlixPDF",
                              "A page of “%@” holds images of %@ megapixels, more than the %@ "
                              "the converter takes on one page, so it was not converted. Nothing "
                              "was saved."),
            {shownName, megapixels(size.largestPagePixels), megapixels(pagePixels)},
            {}};
    if (size.pixels > kMaxPixels)
        return platform::Failure{
            QT_TRANSLATE_NOOP("SaveAsOrlixPDF",
                              "The images of “%@” have %@ megapixels, more than the %@ the "
                              "converter takes in one document, so it was not converted. Nothing "
                              "was saved."),
            {shownName, megapixels(size.pixels), megapixels(kMaxPixels)},
            {}};
    return {};
}

void* readStandardInput(void* argument)
{
    Reading& reading = *static_cast<Reading*>(argument);
    try {
        // Its own reading of the file, through a buffer: qpdf's reading of a stream asks the
        // kernel for every few bytes.
        reading.size = ReadAsTheConverterWould("/dev/stdin", reading.insertTarget);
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
    return files::FolderOf(platform::executablePath()) + "/save-as-orlix-pdf-convert";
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
    if (reading.status == kRead)
        std::printf("%lld %lld %lld\n", static_cast<long long>(reading.size.pages),
                    static_cast<long long>(reading.size.largestPagePixels),
                    static_cast<long long>(reading.size.pixels));
    return reading.status;
}

platform::Expected<void> ReadsWithinBounds(int fd, ForeignPdf what, const std::string& shownName,
                                           const std::atomic<bool>& cancel)
{
    ChildSetup setup;
    setup.environment = std::vector<std::string>{};
    setup.memoryBytes = kUnderAddressSanitizer ? 0 : kReaderMemory;
    setup.cpuSeconds = kReaderSeconds;
    setup.standardInput = fd;
    setup.endsWithConverter = false;
    std::vector<std::string> argv = {converterProgram(), kPdfReaderArgument};
    if (what == ForeignPdf::InsertTarget)
        argv.push_back(kInsertTargetArgument);
    PdfSize size;
    const platform::Expected<ChildEnding> child = RunChild(
        argv, cancel,
        [&size](const std::string& line) {
            long long pages = 0, largest = 0, pixels = 0;
            if (std::sscanf(line.c_str(), "%lld %lld %lld", &pages, &largest, &pixels) == 3)
                size = {pages, largest, pixels};
        },
        setup);
    const bool answered = child && !child->cancelled;
    if (answered && child->exitCode == kRefused)
        return {};
    if (answered && child->exitCode == kRead)
        return what == ForeignPdf::Document ? withinBudget(size, shownName)
                                            : platform::Expected<void>{};
    std::string detail =
        child ? child->standardError : argv.front() + ": " + child.failure().detail;
    if (child && child->signalled)
        detail += std::string("qpdf: ") + ::strsignal(child->signal);
    else if (child && child->exitCode == kOutOfMemory)
        detail += "qpdf: std::bad_alloc"; // the conversion says it ran out of memory
    if (child && child->signalled && child->signal == SIGXCPU)
        return platform::Failure{QT_TRANSLATE_NOOP("SaveAsOrlixPDF",
                                                   "Converting “%@” was stopped, because it took "
                                                   "far longer than any document should."),
                                 {shownName},
                                 detail};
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
