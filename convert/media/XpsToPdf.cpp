/*
 * Turns an XPS package into a PDF by having libgxps draw each page onto a cairo PDF surface, whose
 * output goes to the target file through a write callback. The package is first checked and all
 * its documents opened, so those failures return before the target file is created or emptied.
 * Pages are then drawn in order, and one Sink carries the descriptor and the first write error
 * from the callback to the end of the run. The surface has to be finished before that descriptor
 * is synced and closed, because finishing still writes. Success is reported only after all of
 * these steps have gone through.
 */
#include "convert/media/MediaText.h"
#include "convert/media/MediaToPdf.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <gio/gio.h>
#include <libgxps/gxps.h>

#include <QCoreApplication>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace convert {

namespace {

// XPS measures in 1/96 inch, PDF in 1/72.
constexpr double kPointsPerXpsUnit = 72.0 / 96.0;

// Lets unique_ptr own GObject references, so the early returns in XpsToPdf release the file,
// document and page objects without cleanup code of their own.
template <typename T> struct GObjectUnref
{
    void operator()(T* p) const
    {
        if (p)
            g_object_unref(p);
    }
};
template <typename T> using GPtr = std::unique_ptr<T, GObjectUnref<T>>;

struct ErrorFree
{
    void operator()(GError* e) const { g_error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

struct SurfaceDestroy
{
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};

// Gives an empty string when there is no error or no message, so the result can go into a sentence
// unchecked.
QString gerrorText(const GError* error)
{
    return error && error->message ? QString::fromUtf8(error->message) : QString();
}

// Where cairo's PDF stream goes: the caller's file, with the first write error kept.
struct Sink
{
    int fd = -1;
    int error = 0;
};

// Cairo hands over a chunk and expects all of it to be taken, so short writes are continued: if
// write takes 4096 of 10000 bytes, data moves on by 4096 and 5904 remain. After the first error,
// later calls write nothing and report failure again, which keeps the original errno in the sink.
cairo_status_t writeToSink(void* closure, const unsigned char* data, unsigned int length)
{
    auto* sink = static_cast<Sink*>(closure);
    while (length > 0 && sink->error == 0) {
        const ssize_t n = ::write(sink->fd, data, length);
        if (n < 0 && errno == EINTR)
            continue;
        // A write that returns 0 sets no errno and would otherwise repeat forever, so it is
        // recorded as EIO.
        if (n <= 0) {
            sink->error = n < 0 ? errno : EIO;
            break;
        }
        data += n;
        length -= unsigned(n);
    }
    return sink->error == 0 ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

MediaResult failure(std::string error)
{
    MediaResult r;
    r.error = std::move(error);
    return r;
}

} // namespace

// Nothing here deletes outPdf: after a cancel or an error during drawing, what was written so far
// stays there for the caller to deal with.
MediaResult XpsToPdf(const std::string& source, const std::string& outPdf,
                     const CancelCheck& cancelled, const PageProgress& progress)
{
    const QString name = detail::shownName(source);
    {
        // libgxps opens the file itself; refusing a FIFO or device here keeps it from hanging.
        const int probe = detail::openRegularFile(source);
        // ENOENT stands in when errno is 0, so that the message does not end in the text for "no
        // error".
        if (probe < 0)
            return failure(detail::sentence(
                QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "%@ cannot be opened: %@"),
                {name, QString::fromLocal8Bit(std::strerror(errno ? errno : ENOENT))}));
        // libgxps unpacks each part whole into memory, trusting the sizes the package states;
        // the package is unpacked once here first, counting, so that a few kilobytes cannot
        // become gigabytes there.
        const MediaLimits limits = CurrentMediaLimits();
        const detail::PackageReport report = detail::checkPackage(probe, limits, cancelled);
        ::close(probe);
        const QString megabytes = QString::number(limits.bytesPerEntry / (1024 * 1024));
        // Only Fine goes on to the conversion; the other results return from here, with the probe
        // descriptor already closed.
        switch (report.check) {
        case detail::PackageCheck::Fine:
            break;
        case detail::PackageCheck::Cancelled: {
            // A cancel is told by its flag alone, without an error text.
            MediaResult r;
            r.cancelled = true;
            return r;
        }
        case detail::PackageCheck::EntryTooLarge:
            return failure(detail::sentence(
                QT_TRANSLATE_NOOP("SaveAsOrlixPDF",
                                  "The XPS document %@ holds a part that unpacks to more than "
                                  "%@ MB, more than one part can have."),
                {name, megabytes}));
        case detail::PackageCheck::PackageTooLarge:
            return failure(detail::sentence(
                QT_TRANSLATE_NOOP("SaveAsOrlixPDF",
                                  "The XPS document %@ unpacks to more than %@ MB, more than "
                                  "one document can have."),
                {name, QString::number(limits.bytesPerPackage / (1024 * 1024))}));
        // The pixel limit is shown in millions with up to six digits, so 150000000 reads as 150.
        case detail::PackageCheck::ImageTooLarge:
            return failure(detail::sentence(
                QT_TRANSLATE_NOOP("SaveAsOrlixPDF",
                                  "The XPS document %@ holds an image of %@ × %@ pixels, more "
                                  "than the %@ megapixels a page can have."),
                {name, QString::number(report.imageWidth), QString::number(report.imageHeight),
                 QString::number(double(limits.pixelsPerPage) / 1e6, 'g', 6)}));
        case detail::PackageCheck::Damaged:
            return failure(
                detail::sentence(QT_TRANSLATE_NOOP("SaveAsOrlixPDF",
                                                   "The XPS document %@ is damaged or incomplete."),
                                 {name}));
        }
    }

    GPtr<GFile> gfile(g_file_new_for_path(source.c_str()));
    // GLib wants the error pointer to be null before a call that may set it. Hence the pattern
    // repeated below: clear rawError, make the call, then hand the result to the owning pointer,
    // which also frees the error of the call before.
    GError* rawError = nullptr;
    GPtr<GXPSFile> xps(gxps_file_new(gfile.get(), &rawError));
    ErrorPtr error(rawError);
    if (!xps)
        return failure(detail::sentence(
            QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "%@ cannot be read as an XPS document: %@"),
            {name, gerrorText(error.get())}));

    // The page count up front, so progress can say "page N of M".
    const guint documents = gxps_file_get_n_documents(xps.get());
    // The opened documents are kept for the drawing loop, so none has to be opened a second time.
    std::vector<GPtr<GXPSDocument>> docs;
    int total = 0;
    for (guint d = 0; d < documents; ++d) {
        rawError = nullptr;
        GPtr<GXPSDocument> doc(gxps_file_get_document(xps.get(), d, &rawError));
        error.reset(rawError);
        if (!doc)
            return failure(detail::sentence(
                QT_TRANSLATE_NOOP("SaveAsOrlixPDF",
                                  "Document %@ of the XPS package %@ cannot be read: %@"),
                {QString::number(d + 1), name, gerrorText(error.get())}));
        total += int(gxps_document_get_n_pages(doc.get()));
        docs.push_back(std::move(doc));
    }
    if (total == 0)
        return failure(detail::sentence(
            QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "The XPS document %@ has no pages."), {name}));

    Sink sink;
    do {
        // O_TRUNC empties an existing file at this point, which is why the checks that need no
        // output come first.
        sink.fd = ::open(outPdf.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    } while (sink.fd < 0 && errno == EINTR);
    if (sink.fd < 0)
        return failure(detail::sentence(
            QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "The PDF file cannot be written: %@"),
            {QString::fromLocal8Bit(std::strerror(errno))}));
    // Setting the descriptor to -1 makes a second call harmless; otherwise it could close an
    // unrelated file that had been given the same number.
    const auto closeSink = [&sink] {
        if (sink.fd >= 0)
            ::close(sink.fd);
        sink.fd = -1;
    };

    // The first page's size is set before drawing each page, so the initial size is a stand-in.
    std::unique_ptr<cairo_surface_t, SurfaceDestroy> surface(
        cairo_pdf_surface_create_for_stream(writeToSink, &sink, 595, 842));
    MediaResult result;
    // Counts across documents, to match total: with documents of 3 and 4 pages, the first page of
    // the second is page 4 of 7.
    int page = 0;
    for (const auto& doc : docs) {
        const guint pages = gxps_document_get_n_pages(doc.get());
        for (guint p = 0; p < pages; ++p) {
            if (cancelled && cancelled()) {
                result.cancelled = true;
                break;
            }
            ++page;
            rawError = nullptr;
            GPtr<GXPSPage> xpsPage(gxps_document_get_page(doc.get(), p, &rawError));
            error.reset(rawError);
            double width = 0, height = 0;
            if (xpsPage)
                gxps_page_get_size(xpsPage.get(), &width, &height);
            // A page without a usable size takes the same path as one that cannot be loaded, here
            // with an empty reason.
            if (xpsPage && (width <= 0 || height <= 0)) {
                xpsPage.reset();
                error.reset();
            }
            if (!xpsPage) {
                result.error = detail::sentence(
                    QT_TRANSLATE_NOOP("SaveAsOrlixPDF",
                                      "Page %@ of the XPS document %@ cannot be read: %@"),
                    {QString::number(page), name, gerrorText(error.get())});
                break;
            }
            // Cairo accepts a new size only before anything is drawn on the current page. A page
            // of 816 × 1056 units becomes 612 × 792 points.
            cairo_pdf_surface_set_size(surface.get(), width * kPointsPerXpsUnit,
                                       height * kPointsPerXpsUnit);
            cairo_t* cr = cairo_create(surface.get());
            // libgxps draws in XPS units, so the same factor has to be applied to the drawing as
            // to the page size.
            cairo_scale(cr, kPointsPerXpsUnit, kPointsPerXpsUnit);
            rawError = nullptr;
            const bool drawn = gxps_page_render(xpsPage.get(), cr, &rawError);
            error.reset(rawError);
            // Ends the page before the status is read, so that an error raised while emitting it
            // is seen too.
            cairo_show_page(cr);
            const cairo_status_t status = cairo_status(cr);
            cairo_destroy(cr);
            if (!drawn) {
                result.error = detail::sentence(
                    QT_TRANSLATE_NOOP("SaveAsOrlixPDF",
                                      "Page %@ of the XPS document %@ cannot be read: %@"),
                    {QString::number(page), name, gerrorText(error.get())});
                break;
            }
            // A failed write also puts cairo into an error state. That case is left to the code
            // after the loops, which can give the system's reason instead of cairo's general one.
            if (status != CAIRO_STATUS_SUCCESS && sink.error == 0) {
                result.error = detail::sentence(
                    QT_TRANSLATE_NOOP("SaveAsOrlixPDF",
                                      "Page %@ of the XPS document %@ cannot be drawn: %@"),
                    {QString::number(page), name,
                     QString::fromUtf8(cairo_status_to_string(status))});
                break;
            }
            if (sink.error != 0)
                break;
            if (progress)
                progress(page, total);
        }
        // The breaks above leave only the loop over pages; this one ends the loop over documents
        // as well.
        if (result.cancelled || !result.error.empty() || sink.error != 0)
            break;
    }
    // Writes the rest of the PDF through writeToSink, so it must come while the descriptor is
    // open. It also runs after a cancel or an error, since otherwise destroying the surface would
    // do that writing after closeSink.
    cairo_surface_finish(surface.get());
    if (result.cancelled || !result.error.empty()) {
        closeSink();
        return result;
    }
    // Some write errors, such as a full disk, may show up only at fsync or close. Both are
    // checked, and the earliest error is the one kept.
    if (sink.error == 0 && ::fsync(sink.fd) != 0)
        sink.error = errno;
    if (::close(sink.fd) != 0 && sink.error == 0)
        sink.error = errno;
    sink.fd = -1;
    if (sink.error != 0)
        return failure(detail::sentence(
            QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "The PDF file cannot be written: %@"),
            {QString::fromLocal8Bit(std::strerror(sink.error))}));
    // Catches failures inside cairo that did not come from writing, including those raised while
    // finishing.
    const cairo_status_t status = cairo_surface_status(surface.get());
    if (status != CAIRO_STATUS_SUCCESS)
        return failure(detail::sentence(
            QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "The PDF file cannot be written: %@"),
            {QString::fromUtf8(cairo_status_to_string(status))}));
    result.ok = true;
    result.pages = page;
    return result;
}

} // namespace convert
