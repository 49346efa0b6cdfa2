// save-as-orlix-pdf-read-pdf [--insert-target]: the bounded reader (ReaderProtocol.h).
#include "convert/reading/PdfReading.h"
#include "convert/reading/ReaderProtocol.h"

#include <cstddef>
#include <cstdio>
#include <exception>
#include <new>
#include <string_view>

#include <pthread.h>

namespace {

struct Reading
{
    bool insertTarget = false;
    int status = convert::reader::kRead;
    convert::PdfSize size;
};

void* readStandardInput(void* argument)
{
    Reading& reading = *static_cast<Reading*>(argument);
    try {
        // Its own reading of the file, through a buffer: qpdf's reading of a stream asks the
        // kernel for every few bytes.
        reading.size = convert::ReadAsTheConverterWould("/dev/stdin", reading.insertTarget);
    } catch (const std::bad_alloc&) {
        reading.status = convert::reader::kOutOfMemory;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        reading.status = convert::reader::kRefused;
    }
    return nullptr;
}

} // namespace

int main(int argc, char* argv[])
{
    Reading reading;
    reading.insertTarget =
        argc > 1 && std::string_view(argv[1]) == convert::reader::kInsertTargetArgument;
    // Half the stack a thread of the converter gets (the default one, under the same limit),
    // so that whatever reads here within it reads in the converter with room to spare.
    pthread_attr_t attributes;
    std::size_t stack = 0;
    if (::pthread_getattr_default_np(&attributes) != 0 ||
        ::pthread_attr_getstacksize(&attributes, &stack) != 0 ||
        ::pthread_attr_setstacksize(&attributes, stack / 2) != 0)
        return convert::reader::kOutOfMemory;
    pthread_t thread;
    const int started = ::pthread_create(&thread, &attributes, readStandardInput, &reading);
    ::pthread_attr_destroy(&attributes);
    if (started != 0 || ::pthread_join(thread, nullptr) != 0)
        return convert::reader::kOutOfMemory;
    if (reading.status == convert::reader::kRead)
        std::printf("%lld %lld %lld\n", static_cast<long long>(reading.size.pages),
                    static_cast<long long>(reading.size.largestPagePixels),
                    static_cast<long long>(reading.size.pixels));
    return reading.status;
}
