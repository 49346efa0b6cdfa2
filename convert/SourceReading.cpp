/*
 * Reads a source PDF through qpdf on a thread of its own and hands the document over once the
 * caller waits for it. The thread fills the members without a lock, so they hold settled values
 * only after wait() has joined it. A file qpdf cannot read yields no document and zero counts.
 */
#include "convert/SourceReading.h"

#include "convert/Interactive.h"
#include "convert/reading/PdfReading.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>

#include <new>

namespace convert {

SourceReading::SourceReading() = default;

SourceReading::~SourceReading()
{
    if (m_thread.joinable())
        m_thread.join();
}

void SourceReading::start(const std::string& path)
{
    m_thread = std::thread([this, path] { read(path); });
}

void SourceReading::read(const std::string& path)
{
    try {
        m_pdf = std::make_unique<QPDF>();
        m_pdf->setSuppressWarnings(true);
        // Through a buffer: the fonts and outline read from it later would otherwise ask the
        // kernel for every few bytes.
        ReadBuffered(*m_pdf, path);
        m_outlineItems = OutlineItemCount(*m_pdf);
        m_links = LinkCount(*m_pdf);
        m_formFields = static_cast<int>(QPDFAcroFormDocumentHelper(*m_pdf).getFormFields().size());
        m_read = true;
    } catch (const std::bad_alloc&) {
        // An exception that left the thread's function would end the program, so wait() throws
        // this one again.
        m_outOfMemory = std::current_exception();
    } catch (const std::exception&) {
        m_outlineItems = m_links = m_formFields = 0;
    }
}

QPDF* SourceReading::wait()
{
    if (m_thread.joinable())
        m_thread.join();
    if (m_outOfMemory)
        std::rethrow_exception(m_outOfMemory);
    return m_read ? m_pdf.get() : nullptr;
}

} // namespace convert
