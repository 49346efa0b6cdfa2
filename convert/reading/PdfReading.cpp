/*
 * Reads PDFs through qpdf to answer questions about them: whether a page's resources use
 * transparency, which PDF/A part the metadata claims, and how many pages and image pixels there
 * are. ReadBuffered ties a QPDF object to a block-buffered input source, and the functions that
 * take a QPDF work on a document loaded that way or any other. ClaimedPdfaPart instead searches
 * raw bytes and needs no parsing. ReadAsTheConverterWould chains these steps into a trial run
 * whose results are mostly thrown away, so that an exception from any of them reaches the caller.
 */
#include "convert/reading/PdfReading.h"

#include "files/UniqueFd.h"

#include <qpdf/Buffer.hh>
#include <qpdf/InputSource.hh>
#include <qpdf/Pl_Discard.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageLabelDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <regex>
#include <set>
#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace convert {

namespace {

// A graphics state counts when its stroke or fill alpha is below 1, it has a soft mask dictionary,
// or it sets a blend mode other than Normal or Compatible. An SMask of /None is a name, not a
// dictionary, and does not count. An array of blend modes counts whatever it lists.
bool isTransparentGraphicsState(QPDFObjectHandle gs)
{
    if (!gs.isDictionary())
        return false;
    for (const char* key : {"/CA", "/ca"}) {
        QPDFObjectHandle alpha = gs.getKey(key);
        if (alpha.isNumber() && alpha.getNumericValue() < 1.0)
            return true;
    }
    QPDFObjectHandle mask = gs.getKey("/SMask");
    if (mask.isDictionary())
        return true;
    QPDFObjectHandle blend = gs.getKey("/BM");
    return (blend.isName() && blend.getName() != "/Normal" && blend.getName() != "/Compatible") ||
           blend.isArray();
}

// Resources that draw with transparency, forms and patterns inside them included; each object
// is looked at once, so shared or looping resources cost nothing more.
bool usesTransparency(QPDFObjectHandle resources, std::set<QPDFObjGen>& seen)
{
    // False for resources seen before means "nothing new here": had the first visit found
    // transparency, the whole search would have ended then. Direct objects have no identity to
    // record, so they are looked at each time.
    if (!resources.isDictionary() ||
        (resources.isIndirect() && !seen.insert(resources.getObjGen()).second))
        return false;
    QPDFObjectHandle states = resources.getKey("/ExtGState");
    if (states.isDictionary()) {
        for (auto& [name, state] : states.ditems()) {
            if (isTransparentGraphicsState(state))
                return true;
        }
    }
    for (const char* kind : {"/XObject", "/Pattern"}) {
        QPDFObjectHandle objects = resources.getKey(kind);
        if (!objects.isDictionary())
            continue;
        for (auto& [name, object] : objects.ditems()) {
            // Forms, images and tiling patterns are streams that carry a dictionary, while shading
            // patterns may be plain dictionaries.
            QPDFObjectHandle dict = object.isStream() ? object.getDict() : object;
            if (!dict.isDictionary() || (object.isIndirect() && seen.count(object.getObjGen())))
                continue;
            if (object.isIndirect())
                seen.insert(object.getObjGen());
            QPDFObjectHandle group = dict.getKey("/Group");
            // An image's soft mask is a stream, unlike the dictionary in a graphics state. A form
            // is caught by its transparency group even if nothing inside it is translucent.
            if (dict.getKey("/SMask").isStream() ||
                (group.isDictionary() && group.getKey("/S").isName() &&
                 group.getKey("/S").getName() == "/Transparency"))
                return true;
            if (usesTransparency(dict.getKey("/Resources"), seen))
                return true;
        }
    }
    return false;
}

// Matches both ways XMP can write the property, pdfaid:part="2" and <pdfaid:part>2</pdfaid:part>,
// and captures one digit, so std::stoi on the match cannot fail. The expression is compiled once,
// on first use.
const std::regex& partPattern()
{
    static const std::regex part(R"(pdfaid:part\s*(?:=\s*["']|>)\s*(\d))");
    return part;
}

// A file read through a buffer of our own. qpdf's own file reader asks the kernel for every
// few bytes it parses (a seek and a read apiece: tens of thousands for the cross-reference table
// of a long manual), which costs a noticeable part of a second before Ghostscript can start.
// The file is read with pread, so a file changed meanwhile reads short, never faults.
class BufferedFile : public InputSource
{
public:
    explicit BufferedFile(const std::string& path)
        : m_name(path), m_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC))
    {
        struct stat st
        {
        };
        // Either call leaves its reason in errno, and the exception passes it on together with the
        // path.
        if (!m_fd || ::fstat(m_fd.get(), &st) != 0)
            throw std::runtime_error(path + ": " + std::strerror(errno));
        m_size = st.st_size;
    }
    BufferedFile(const BufferedFile&) = delete;
    BufferedFile& operator=(const BufferedFile&) = delete;

    // Returns the offset of the first line-end character and leaves the position after the whole
    // run of them. For "ab\r\n\ncd" read from 0 it returns 2 and stops at 5, on the "c". Without a
    // line end, it returns the end of the file.
    qpdf_offset_t findAndSkipNextEOL() override
    {
        char c = 0;
        while (next(c)) {
            if (c == '\r' || c == '\n') {
                const qpdf_offset_t eol = m_pos - 1;
                while (next(c)) {
                    if (c != '\r' && c != '\n') {
                        --m_pos;
                        break;
                    }
                }
                return eol;
            }
        }
        return m_pos;
    }
    const std::string& getName() const override { return m_name; }
    qpdf_offset_t tell() override { return m_pos; }
    // A position past the end is allowed; reading there gives 0 bytes. Only a position before the
    // start throws.
    void seek(qpdf_offset_t offset, int whence) override
    {
        const qpdf_offset_t base = whence == SEEK_END ? m_size : whence == SEEK_CUR ? m_pos : 0;
        if (base + offset < 0)
            throw std::runtime_error(m_name + ": seek before the start of the file");
        m_pos = base + offset;
    }
    void rewind() override { m_pos = 0; }
    size_t read(char* into, size_t length) override
    {
        // qpdf uses this base class field to tell where the last read began, so it is set before
        // the position moves.
        last_offset = m_pos;
        size_t done = 0;
        // A request may span blocks: with bytes 0 to 65535 loaded, reading 1000 bytes at 65000
        // copies 536, loads the next block and copies 464. The count comes back short only at the
        // end of the file.
        while (done < length && fill()) {
            const size_t n = std::min(length - done, static_cast<size_t>(m_end - m_pos));
            std::memcpy(into + done, m_buffer.data() + (m_pos - m_start), n);
            m_pos += static_cast<qpdf_offset_t>(n);
            done += n;
        }
        return done;
    }
    // The character itself can be ignored because the file still holds it. If the step back leaves
    // the block, the next fill() loads one from there.
    void unreadCh(char) override { --m_pos; }

private:
    bool next(char& c)
    {
        if (!fill())
            return false;
        c = m_buffer[static_cast<size_t>(m_pos - m_start)];
        ++m_pos;
        return true;
    }
    // The block holding the current position; false at the end of the file.
    bool fill()
    {
        // Both bounds start at 0, so the first call always goes on to read.
        if (m_pos >= m_start && m_pos < m_end)
            return true;
        ssize_t n;
        do {
            n = ::pread(m_fd.get(), m_buffer.data(), m_buffer.size(), m_pos);
        } while (n < 0 && errno == EINTR);
        // A read error throws instead of returning false, which callers would take for the end of
        // the file.
        if (n < 0)
            throw std::runtime_error(m_name + ": " + std::strerror(errno));
        if (n == 0)
            return false;
        m_start = m_pos;
        m_end = m_pos + n;
        return true;
    }

    std::string m_name;
    files::UniqueFd m_fd;
    // Used only for seeks from the end; where reading stops is decided by pread returning 0.
    qpdf_offset_t m_size = 0;
    qpdf_offset_t m_pos = 0;
    // The loaded block covers file offsets from m_start up to, not including, m_end, and
    // m_buffer[i] holds byte m_start + i. After a short read, the rest of the buffer is stale.
    qpdf_offset_t m_start = 0;
    qpdf_offset_t m_end = 0;
    std::vector<char> m_buffer = std::vector<char>(64 * 1024);
};

// Pixels of an image, its stated size taken at its word and each side capped so that no product
// overflows.
std::int64_t imagePixels(QPDFObjectHandle image)
{
    QPDFObjectHandle dict = image.isStream() ? image.getDict() : image;
    const auto side = [&dict](const char* key) -> std::int64_t {
        QPDFObjectHandle value = dict.getKey(key);
        // A missing or non-integer side counts as 0, as does a negative one. The cap of 2^30 keeps
        // the product within 2^60, which fits in 64 bits.
        return value.isInteger() ? std::clamp<long long>(value.getIntValue(), 0, 1LL << 30) : 0;
    };
    return side("/Width") * side("/Height");
}

} // namespace

// Judges by the resources, inherited ones included, and not by the page's content: a transparent
// state that is listed but never used still gives true.
bool DrawsWithTransparency(QPDFPageObjectHelper page)
{
    std::set<QPDFObjGen> seen;
    return usesTransparency(page.getAttribute("/Resources", false), seen);
}

// Returns the decoded packet, or an empty string when the catalog has no metadata stream. qpdf
// throws if the stream has a filter it cannot undo at this level.
std::string XmpMetadata(QPDF& pdf)
{
    QPDFObjectHandle metadata = pdf.getRoot().getKey("/Metadata");
    if (!metadata.isStream())
        return {};
    const auto buffer = metadata.getStreamData(qpdf_dl_generalized);
    return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

PdfaIdentification IdentifyPdfa(QPDF& pdf)
{
    PdfaIdentification id;
    const std::string xmp = XmpMetadata(pdf);
    std::smatch m;
    static const std::regex conformance(R"(pdfaid:conformance\s*(?:=\s*["']|>)\s*([A-Za-z]))");
    if (std::regex_search(xmp, m, partPattern()))
        id.part = std::stoi(m[1].str());
    if (std::regex_search(xmp, m, conformance))
        id.conformance = m[1].str();
    QPDFObjectHandle intents = pdf.getRoot().getKey("/OutputIntents");
    if (intents.isArray()) {
        for (int i = 0; i < intents.getArrayNItems(); ++i) {
            QPDFObjectHandle intent = intents.getArrayItem(i);
            // An intent counts only with an embedded profile stream; one that merely names a
            // printing condition is passed over. If several qualify, the last one with an
            // identifier sets outputCondition.
            if (intent.isDictionary() && intent.getKey("/S").isName() &&
                intent.getKey("/S").getName() == "/GTS_PDFA1" &&
                intent.getKey("/DestOutputProfile").isStream()) {
                id.outputIntent = true;
                if (intent.getKey("/OutputConditionIdentifier").isString())
                    id.outputCondition = intent.getKey("/OutputConditionIdentifier").getUTF8Value();
            }
        }
    }
    return id;
}

// The QPDF object shares ownership of the source, so the file stays open as long as it is needed.
// Objects are parsed on demand, which means read errors can also be thrown later, from calls on
// pdf.
void ReadBuffered(QPDF& pdf, const std::string& path)
{
    pdf.processInputSource(std::make_shared<BufferedFile>(path));
}

// XMP metadata without its PDF/A identification.
std::string WithoutPdfaClaim(const std::string& xmp)
{
    // Covers the attribute form, along with the space before it, and the element form, where \1
    // demands the matching end tag. So <rdf:Description pdfaid:part="2" pdfaid:conformance="B">
    // becomes <rdf:Description>.
    static const std::regex claim(
        R"(\s*pdfaid:(?:part|conformance|amd)\s*=\s*(?:"[^"]*"|'[^']*')|<pdfaid:(part|conformance|amd)>[^<]*</pdfaid:\1>)");
    return std::regex_replace(xmp, claim, "");
}

// Returns 0 both for bytes that are not a PDF and for a PDF without a readable claim. Since
// nothing is decompressed, a claim inside a compressed metadata stream is not found.
int ClaimedPdfaPart(const std::string& bytes)
{
    // A PDF's header is within its first kilobyte.
    const std::size_t header = bytes.find("%PDF-");
    if (header == std::string::npos || header > 1024)
        return 0;
    // The pattern on the words around each mention alone: a file of megabytes is found fast.
    for (std::size_t at = bytes.find("pdfaid:part"); at != std::string::npos;
         at = bytes.find("pdfaid:part", at + 1)) {
        // The 64 bytes have to hold the name, the spacing and the digit; a mention that does not
        // match, such as an end tag, moves the search on to the next.
        const std::string near = bytes.substr(at, 64);
        std::smatch m;
        if (std::regex_search(near, m, partPattern()))
            return std::stoi(m[1].str());
    }
    return 0;
}

// Throws whatever qpdf throws along the way. Changes are made only to the document in memory,
// never to the file at path.
PdfSize ReadAsTheConverterWould(const std::string& path, bool insertTarget)
{
    PdfSize size;
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    ReadBuffered(pdf, path);
    QPDFPageDocumentHelper document(pdf);
    const std::vector<QPDFPageObjectHelper> pages = document.getAllPages();
    // Asking for the type makes qpdf parse each object, including ones no page refers to, so a
    // broken one shows up here.
    for (QPDFObjectHandle& object : pdf.getAllObjects())
        (void)object.getTypeCode();
    QPDFObjectHandle info = pdf.getTrailer().getKey("/Info");
    if (info.isDictionary() && info.getKey("/Title").isString())
        (void)info.getKey("/Title").getUTF8Value();
    (void)IdentifyPdfa(pdf);
    size.pages = static_cast<std::int64_t>(pages.size());
    for (const QPDFPageObjectHelper& page : pages) {
        std::set<QPDFObjGen> seen;
        (void)usesTransparency(QPDFPageObjectHelper(page).getAttribute("/Resources", false), seen);
        std::int64_t pixels = 0;
        // An image counts on each page that lists it. Images of 3000 × 2000 and 1000 × 1000 on one
        // page make 7000000 pixels, added to the total and compared with the largest page so far.
        for (auto& [name, image] : QPDFPageObjectHelper(page).getImages())
            pixels += imagePixels(image);
        size.largestPagePixels = std::max(size.largestPagePixels, pixels);
        size.pixels += pixels;
    }
    if (!insertTarget)
        return size;
    QPDFPageLabelDocumentHelper labels(pdf);
    if (labels.hasPageLabels() && !pages.empty()) {
        std::vector<QPDFObjectHandle> nums;
        labels.getLabelsForPageRange(0, static_cast<long long>(pages.size()) - 1, 0, nums);
        for (QPDFObjectHandle& n : nums)
            (void)QPDFObjectHandle::parse(n.unparseResolved());
    }
    (void)WithoutPdfaClaim(XmpMetadata(pdf));
    // A page added as an insert adds them, and the whole file written to nowhere.
    const QPDFPageObjectHelper added(
        pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 1 1] >>")));
    // An empty document has no first page to insert before, so the page is appended instead. The
    // sizes were taken earlier and do not include it.
    if (pages.empty())
        document.addPage(added, false);
    else
        document.addPageAt(added, true, pages.front());
    Pl_Discard nowhere;
    QPDFWriter writer(pdf);
    writer.setOutputPipeline(&nowhere);
    writer.setObjectStreamMode(qpdf_o_preserve);
    // Writing makes qpdf fetch the streams it copies, which the steps above mostly leave unread.
    writer.write();
    return size;
}

} // namespace convert
