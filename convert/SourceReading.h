// A PDF source read by qpdf while the engine converts it. What follows the engine compares the
// result with the source (fonts: Fonts.h; bookmarks, links, form fields: Interactive.h); read on a
// thread of its own while Ghostscript works on the other core, that reading costs no time of its
// own. It is started only once the source was read within bounds (ForeignPdf.h).
#pragma once

#include <exception>
#include <memory>
#include <string>
#include <thread>

class QPDF;

namespace convert {

class SourceReading
{
public:
    SourceReading();
    ~SourceReading(); // waits for the reading
    SourceReading(const SourceReading&) = delete;
    SourceReading& operator=(const SourceReading&) = delete;

    void start(const std::string& path);
    // Waits for the reading: nothing when qpdf could not read the file, or none was started.
    // A reading that ran out of memory throws std::bad_alloc here, in the caller's thread.
    QPDF* wait();
    // What the source holds, counted before anything changed the reading; 0 when it was not read.
    int outlineItems() const { return m_outlineItems; }
    int links() const { return m_links; }
    int formFields() const { return m_formFields; }

private:
    void read(const std::string& path);

    std::unique_ptr<QPDF> m_pdf;
    bool m_read = false;
    int m_outlineItems = 0;
    int m_links = 0;
    int m_formFields = 0;
    std::exception_ptr m_outOfMemory;
    std::thread m_thread;
};

} // namespace convert
