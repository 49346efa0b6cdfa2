/*
 * Before a PDF is read in this process, a child program reads it from the open descriptor under
 * limits on memory and CPU time, and the way that child ends decides the answer. The child's
 * output lines carry three numbers, pages, pixels of the largest page and pixels in all, which the
 * line callback collects while the child runs. An exit code for a finished reading leads on to the
 * budget check for a document to convert, but straight to success for an insert target. Any ending
 * without one of the two expected exit codes, a cancelled run included, becomes a failure with the
 * child's error text as its detail.
 */
#include "convert/ForeignPdf.h"

#include "convert/Child.h"
#include "convert/PdfQueries.h"
#include "convert/media/MediaReaders.h"
#include "convert/reading/ReaderProtocol.h"
#include "platform/Paths.h"

#include <QtGlobal>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace convert {

namespace {

// Far beyond what reading any real PDF takes (a 2,000-page manual: 0.2 s, 40 MB), well within
// what the machine has.
constexpr unsigned long long kReaderMemory = 1ULL << 30;
// Seconds of processor time, not of waiting: a child held up on a slow disk does not use them up.
constexpr unsigned long kReaderSeconds = 60;

// What a document may ask Ghostscript to draw besides its pages (kPageBudget): the images'
// pixels bounded per page as an image file's are, and in all at 16 gigapixels, nearly 2,000
// colour pages scanned at 300 dpi.
constexpr std::int64_t kMaxPixels = 16'000'000'000;

// Rounds up, so that a refused count never reads the same as its limit: 16,000,000,001 pixels give
// 16001 against a limit shown as 16000, where rounding down would show 16000 twice.
std::string megapixels(std::int64_t pixels)
{
    return std::to_string((pixels + 999'999) / 1'000'000);
}

// The document within the budget, or why not.
platform::Expected<void> withinBudget(const PdfSize& size, const std::string& shownName)
{
    const std::int64_t pagePixels = CurrentMediaLimits().pixelsPerPage;
    // The bounds are inclusive, so exactly kPageBudget pages pass. The checks run in order, and a
    // document over several bounds is told only of the first.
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

// Beside the converter, installed or in the build tree alike.
std::string readerProgram()
{
    return files::FolderOf(platform::executablePath()) + "/" + reader::kProgram;
}

} // namespace

platform::Expected<void> ReadsWithinBounds(int fd, ForeignPdf what, const std::string& shownName,
                                           const std::atomic<bool>& cancel)
{
    ChildSetup setup;
    setup.environment = std::vector<std::string>{};
    // AddressSanitizer reserves terabytes of address space for its shadow memory, which a limit of
    // 1 GiB on address space could not accommodate.
    setup.memoryBytes = kUnderAddressSanitizer ? 0 : kReaderMemory;
    setup.cpuSeconds = kReaderSeconds;
    setup.standardInput = fd;
    setup.endsWithConverter = false;
    std::vector<std::string> argv = {readerProgram()};
    if (what == ForeignPdf::InsertTarget)
        argv.push_back(reader::kInsertTargetArgument);
    PdfSize size;
    const platform::Expected<ChildEnding> child = RunChild(
        argv, cancel,
        [&size](const std::string& line) {
            long long pages = 0, largest = 0, pixels = 0;
            // A line that does not begin with three numbers leaves the size as it was; a later
            // line that does replaces an earlier one.
            if (std::sscanf(line.c_str(), "%lld %lld %lld", &pages, &largest, &pixels) == 3)
                size = {pages, largest, pixels};
        },
        setup);
    // A reader that could not be started says nothing of the document.
    if (!child)
        return child.failure();
    // A cancelled run counts as no answer whatever its exit code, so it falls through to the last
    // failure below.
    const bool answered = !child->cancelled;
    if (answered && child->exitCode == reader::kRefused)
        return {};
    if (answered && child->exitCode == reader::kRead)
        return what == ForeignPdf::Document ? withinBudget(size, shownName)
                                            : platform::Expected<void>{};
    std::string detail = child->standardError;
    if (child->signalled)
        detail += std::string("qpdf: ") + ::strsignal(child->signal);
    else if (child->exitCode == reader::kOutOfMemory)
        detail += "qpdf: std::bad_alloc"; // the conversion says it ran out of memory
    // SIGXCPU is what the kernel sends a process that has used up its CPU time, so this ending
    // gets words about time instead of damage.
    if (child->signalled && child->signal == SIGXCPU)
        return platform::Failure{QT_TRANSLATE_NOOP("SaveAsOrlixPDF",
                                                   "Converting “%@” was stopped, because it took "
                                                   "far longer than any document should."),
                                 {shownName},
                                 detail};
    // What is left ends here: a cancelled run, another signal such as SIGSEGV from an exhausted
    // stack, memory run out, or an unexpected exit code.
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
