#include "convert/PdfSteps.h"

#include "convert/Interactive.h"
#include "files/Paths.h"
#include "files/UniqueFd.h"
#include "platform/Text.h"

#include <qpdf/Buffer.hh>
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFAnnotationObjectHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageLabelDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <QtGlobal>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <regex>
#include <set>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace convert {

namespace {

// The first of qpdf's warnings, for a message.
std::string firstWarnings(QPDF& pdf)
{
    std::string text;
    int n = 0;
    for (const QPDFExc& w : pdf.getWarnings()) {
        if (++n > 3)
            break;
        text += w.what() + std::string("\n");
    }
    return text;
}

// qpdf passes on what the system said of a failed write in words, not as errno: the errno those
// words name among the ones CannotWriteIn tells apart, or EIO.
int errorNamedIn(const std::string& words)
{
    for (const int error : {ENOSPC, EDQUOT, EACCES, EPERM, EROFS, ENOENT, ENOTDIR}) {
        if (words.find(std::strerror(error)) != std::string::npos)
            return error;
    }
    return EIO;
}

// That `folder` refused what qpdf wrote, in CannotWriteIn's words, with qpdf's as the detail.
platform::Failure writeFailure(const std::string& folder, const std::string& qpdfWords)
{
    platform::Failure failure = CannotWriteIn(folder, errorNamedIn(qpdfWords));
    failure.detail = qpdfWords;
    return failure;
}

// Writes `output` from its start through `write`, which throws with qpdf's words. When both
// the writing and the closing fail, the closing's failure is told when `closingFirst`: it has the
// system's own error.
template <typename Write, typename Failed>
platform::Expected<void> writeInto(TemporaryFile& output, const Write& write, const Failed& failed,
                                   bool closingFirst)
{
    const platform::Expected<FILE*> stream = output.openStream();
    if (!stream)
        return stream.failure();
    std::optional<std::string> words;
    try {
        write(*stream);
    } catch (const std::exception& e) {
        words = e.what();
    }
    const platform::Expected<void> closed = output.closeStream(*stream);
    if (!words || (!closed && closingFirst))
        return closed;
    return failed(*words);
}

int formFields(QPDF& pdf)
{
    return static_cast<int>(QPDFAcroFormDocumentHelper(pdf).getFormFields().size());
}

// qpdf's compression level for the streams it compresses, for one write.
class CompressionLevel
{
public:
    explicit CompressionLevel(int level) { Pl_Flate::setCompressionLevel(level); }
    ~CompressionLevel() { Pl_Flate::setCompressionLevel(-1); }
    CompressionLevel(const CompressionLevel&) = delete;
    CompressionLevel& operator=(const CompressionLevel&) = delete;
};

} // namespace

namespace {

// A file of ours, mapped whole: qpdf then reads objects from memory instead of asking the
// kernel for each of them (a seek and a read apiece, tens of thousands in a long manual).
struct Mapping
{
    void* data = MAP_FAILED;
    std::size_t size = 0;
    ~Mapping()
    {
        if (data != MAP_FAILED)
            ::munmap(data, size);
    }
    bool map(const std::string& path)
    {
        const files::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        if (!fd)
            return false;
        struct stat st
        {
        };
        if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
            size = static_cast<std::size_t>(st.st_size);
            data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd.get(), 0);
        }
        return data != MAP_FAILED;
    }
};

} // namespace

struct EnginePdf::Impl
{
    Mapping file; // outlives the QPDF object that reads from it
    QPDF pdf;
    int pages = 0;
};

EnginePdf::EnginePdf() : m(std::make_unique<Impl>()) {}
EnginePdf::~EnginePdf() = default;

platform::Expected<void> EnginePdf::open(const std::string& path, const std::string& shownSource,
                                         bool ours)
{
    std::string words;
    try {
        m->pdf.setSuppressWarnings(true);
        // The engine's file is in a private folder that nothing else changes while it is read.
        if (ours && m->file.map(path))
            m->pdf.processMemoryFile(path.c_str(), static_cast<const char*>(m->file.data),
                                     m->file.size);
        else
            m->pdf.processFile(path.c_str());
        m->pages = static_cast<int>(QPDFPageDocumentHelper(m->pdf).getAllPages().size());
    } catch (const std::exception& e) {
        words = e.what();
    }
    if (m->pages > 0)
        return {};
    return platform::Failure{QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Converting “%@” made no pages."),
                             {shownSource},
                             words};
}

int EnginePdf::pageCount() const
{
    return m->pages;
}

QPDF& EnginePdf::document()
{
    return m->pdf;
}

PdfaIdentification EnginePdf::pdfaIdentification() const
{
    try {
        return IdentifyPdfa(m->pdf);
    } catch (const std::exception&) {
        return {};
    }
}

namespace {

// The value of an XMP property, in either form XMP allows: an attribute or an element.
std::string xmpValue(const std::string& xmp, const std::string& property)
{
    const std::regex value(property + R"((?:\s*=\s*["']([^"']*)["']|\s*>\s*([^<]*?)\s*<))");
    std::smatch m;
    if (!std::regex_search(xmp, m, value))
        return {};
    return m[1].matched ? m[1].str() : m[2].str();
}

// An XMP date ("2026-12-18T03:13:47Z", "...T03:13:47+01:00") as a PDF date
// ("D:20261218031347Z", "D:20261218031347+01'00'"); empty when it is in no form known here.
std::string pdfDate(const std::string& xmpDate)
{
    static const std::regex form(
        R"((\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(?:\.\d+)?(Z|[+-]\d{2}:\d{2})?)");
    std::smatch m;
    if (!std::regex_match(xmpDate, m, form))
        return {};
    std::string date = "D:";
    for (std::size_t i = 1; i <= 6; ++i)
        date += m[i].str();
    const std::string zone = m[7].str();
    if (zone == "Z")
        date += "Z";
    else if (!zone.empty())
        date += zone.substr(0, 3) + "'" + zone.substr(4, 2) + "'";
    return date;
}

// The XMP packet with `title` as its dc:title, replacing the one there or added beside the
// other descriptions.
std::string withXmpTitle(const std::string& xmp, const std::string& title)
{
    const std::string element = "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" +
                                platform::xmlEscaped(title) + "</rdf:li></rdf:Alt></dc:title>";
    static const std::regex existing(R"(<dc:title\s*/>|<dc:title>[\s\S]*?</dc:title>)");
    std::smatch found;
    if (std::regex_search(xmp, found, existing))
        return found.prefix().str() + element + found.suffix().str();
    const std::size_t end = xmp.find("</rdf:RDF>");
    if (end == std::string::npos)
        return xmp;
    return xmp.substr(0, end) +
           "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">" +
           element + "</rdf:Description>\n" + xmp.substr(end);
}

} // namespace

void EnginePdf::setTitle(const std::string& title)
{
    QPDFObjectHandle trailer = m->pdf.getTrailer();
    if (!trailer.getKey("/Info").isDictionary())
        trailer.replaceKey("/Info", m->pdf.makeIndirectObject(QPDFObjectHandle::newDictionary()));
    trailer.getKey("/Info").replaceKey("/Title", QPDFObjectHandle::newUnicodeString(title));
}

PdfTraits EnginePdf::traits() const
{
    return ReadTraits(m->pdf);
}

int EnginePdf::formFieldCount() const
{
    try {
        return formFields(m->pdf);
    } catch (const std::exception&) {
        return 0;
    }
}

bool EnginePdf::showWholeMedia()
{
    bool changed = false;
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(m->pdf).getAllPages()) {
        QPDFObjectHandle dict = page.getObjectHandle();
        // The media box first, while an inherited one can still be found.
        if (!dict.hasKey("/MediaBox"))
            dict.replaceKey("/MediaBox", page.getMediaBox());
        for (const char* box : {"/CropBox", "/BleedBox", "/TrimBox", "/ArtBox"}) {
            if (page.getAttribute(box, false).isNull())
                continue;
            // An inherited crop box is overruled by the page's own, which is its media box.
            if (std::strcmp(box, "/CropBox") == 0 && !dict.hasKey(box))
                dict.replaceKey(box, dict.getKey("/MediaBox"));
            else
                dict.removeKey(box);
            changed = true;
        }
    }
    return changed;
}

std::string EnginePdf::title() const
{
    try {
        QPDFObjectHandle info = m->pdf.getTrailer().getKey("/Info");
        if (info.isDictionary() && info.getKey("/Title").isString())
            return info.getKey("/Title").getUTF8Value();
    } catch (const std::exception&) {
    }
    return {};
}

void EnginePdf::settlePdfaMetadata(const std::string& title)
{
    try {
        QPDFObjectHandle metadata = m->pdf.getRoot().getKey("/Metadata");
        QPDFObjectHandle trailer = m->pdf.getTrailer();
        if (!metadata.isStream())
            return;
        if (!trailer.getKey("/Info").isDictionary())
            trailer.replaceKey("/Info",
                               m->pdf.makeIndirectObject(QPDFObjectHandle::newDictionary()));
        QPDFObjectHandle info = trailer.getKey("/Info");
        const std::string xmp = withXmpTitle(XmpMetadata(m->pdf), title);
        info.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(title));
        for (const auto& [key, property] : {std::pair{"/CreationDate", "xmp:CreateDate"},
                                            std::pair{"/ModDate", "xmp:ModifyDate"}}) {
            const std::string date = pdfDate(xmpValue(xmp, property));
            if (!date.empty())
                info.replaceKey(key, QPDFObjectHandle::newString(date));
        }
        // PDF/A-1 wants the metadata unfiltered, as Ghostscript wrote it.
        metadata.replaceStreamData(xmp, QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
    } catch (const std::exception&) {
        // The file is checked as it is; what is settled here only helps validators agree.
    }
}

namespace {

// PDF/A-1's limits on numbers (those of PDF 1.4's readers): reals within ±32767, integers
// within a 32-bit signed integer.
constexpr double kLargestReal = 32767;
constexpr long long kLargestInteger = 2147483647;

// `value` written within the limits: the integer nearest to it, or the bound it passed.
std::string withinLimits(double value)
{
    const double bounded =
        std::clamp(std::round(value), -double(kLargestInteger), double(kLargestInteger));
    return std::to_string(static_cast<long long>(bounded));
}

// Digits before the decimal point, a sign and leading zeros aside: numbers with fewer are
// within the limits whatever they are, and most numbers are, so only the others are parsed.
std::size_t wholeDigits(const std::string& number)
{
    std::size_t at = number.find_first_not_of("+-0");
    if (at == std::string::npos)
        return 0;
    const std::size_t point = number.find('.', at);
    return (point == std::string::npos ? number.size() : point) - at;
}

double numberValue(const std::string& number)
{
    double value = 0;
    const char* first = number.data() + (!number.empty() && number[0] == '+' ? 1 : 0);
    const auto [end, error] = std::from_chars(first, number.data() + number.size(), value);
    // Past what a double holds: as large as it gets, with the number's sign.
    if (error == std::errc::result_out_of_range)
        return number[0] == '-' ? -HUGE_VAL : HUGE_VAL;
    return value;
}

// A content stream's tokens as they are, but for the numbers beyond the limits, wherever they
// stand (operands, the arrays of TJ and d, marked content's dictionaries).
class NumberLimiter : public QPDFObjectHandle::TokenFilter
{
public:
    void handleToken(const QPDFTokenizer::Token& token) override
    {
        const bool real = token.getType() == QPDFTokenizer::tt_real;
        const bool integer = token.getType() == QPDFTokenizer::tt_integer;
        if ((real && wholeDigits(token.getValue()) >= 5) ||
            (integer && wholeDigits(token.getValue()) >= 10)) {
            const double value = numberValue(token.getValue());
            if (std::abs(value) > (real ? kLargestReal : double(kLargestInteger))) {
                write(withinLimits(value));
                ++rewritten;
                return;
            }
        }
        writeToken(token);
    }

    int rewritten = 0;
};

// Every content stream of the document once: the pages', and every form (appearances among
// them), tiling pattern and Type 3 glyph, used or not.
std::vector<QPDFObjectHandle> contentStreams(QPDF& pdf)
{
    std::vector<QPDFObjectHandle> streams;
    std::set<QPDFObjGen> seen;
    const auto add = [&](QPDFObjectHandle stream) {
        if (stream.isStream() && seen.insert(stream.getObjGen()).second)
            streams.push_back(stream);
    };
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        QPDFObjectHandle contents = page.getObjectHandle().getKey("/Contents");
        for (QPDFObjectHandle part :
             contents.isArray() ? contents.getArrayAsVector() : std::vector{contents})
            add(part);
        for (QPDFAnnotationObjectHelper& annotation : page.getAnnotations()) {
            QPDFObjectHandle appearances = annotation.getObjectHandle().getKey("/AP");
            if (!appearances.isDictionary())
                continue;
            for (auto [kind, appearance] : appearances.ditems()) {
                add(appearance);
                if (appearance.isDictionary())
                    for (auto [state, stream] : appearance.ditems())
                        add(stream);
            }
        }
    }
    for (QPDFObjectHandle object : pdf.getAllObjects()) {
        QPDFObjectHandle dict = object.isStream() ? object.getDict() : object;
        const bool tiling = dict.getKey("/PatternType").isInteger() &&
                            dict.getKey("/PatternType").getIntValue() == 1;
        if (dict.getKey("/Subtype").isNameAndEquals("/Form") || tiling)
            add(object);
        else if (object.isDictionary() && dict.getKey("/Subtype").isNameAndEquals("/Type3") &&
                 dict.getKey("/CharProcs").isDictionary())
            for (auto [glyph, stream] : dict.getKey("/CharProcs").ditems())
                add(stream);
    }
    return streams;
}

} // namespace

platform::Expected<int> EnginePdf::keepPdfa1NumberLimits()
{
    int rewritten = 0;
    try {
        for (QPDFObjectHandle stream : contentStreams(m->pdf)) {
            NumberLimiter limiter;
            Pl_Buffer buffer("content stream within PDF/A-1's limits");
            stream.filterAsContents(&limiter, &buffer);
            if (limiter.rewritten == 0)
                continue;
            stream.replaceStreamData(buffer.getBufferSharedPointer(), QPDFObjectHandle::newNull(),
                                     QPDFObjectHandle::newNull());
            rewritten += limiter.rewritten;
        }
    } catch (const std::exception& e) {
        return platform::Failure{{}, {}, e.what()};
    }
    return rewritten;
}

platform::Expected<void> EnginePdf::write(const RewriteOptions& options, TemporaryFile& output)
{
    const auto write = [&](FILE* stream) {
        const CompressionLevel level(options.recompressFlate ? 9 : -1);
        QPDFWriter writer(m->pdf, "output", stream, false);
        // Object compression, when the file is written anyway: Ghostscript writes none, and
        // in object streams a long document's objects take a fifth less room. They need
        // PDF 1.5, so an older file keeps what it has.
        const bool streamsAllowed = m->pdf.getPDFVersion() >= "1.5";
        writer.setObjectStreamMode(!options.objectStreams ? qpdf_o_disable
                                   : streamsAllowed       ? qpdf_o_generate
                                                          : qpdf_o_preserve);
        // Nothing is decoded but to compress it better: otherwise what the engine compressed
        // is copied byte for byte.
        writer.setDecodeLevel(options.recompressFlate ? qpdf_dl_generalized : qpdf_dl_none);
        writer.setRecompressFlate(options.recompressFlate);
        writer.setLinearization(options.linearize);
        writer.setNewlineBeforeEndstream(options.pdfa);
        writer.write();
    };
    const std::string folder = files::FolderOf(output.path());
    return writeInto(
        output, write, [&](const std::string& words) { return writeFailure(folder, words); }, true);
}

namespace {

// A form sent to a web server; any other target (a file, a path, nothing) stays on the machine.
bool submitsToWeb(QPDFObjectHandle target)
{
    if (target.isDictionary() && target.getKey("/FS").isName() &&
        target.getKey("/FS").getName() == "/URL")
        target = target.getKey("/F");
    if (!target.isString())
        return false;
    std::string url = target.getUTF8Value();
    std::transform(url.begin(), url.end(), url.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0 ||
           url.rfind("mailto:", 0) == 0;
}

bool isLiveAction(QPDFObjectHandle action)
{
    if (!action.isDictionary())
        return false;
    if (action.hasKey("/JS"))
        return true;
    QPDFObjectHandle type = action.getKey("/S");
    if (!type.isName())
        return false;
    const std::string& name = type.getName();
    return name == "/Launch" || name == "/JavaScript" || name == "/ImportData" ||
           (name == "/SubmitForm" && !submitsToWeb(action.getKey("/F")));
}

// Counts what it takes out. Walks with lists of its own rather than by recursion, and looks at
// each object once, so a looping chain ends.
class ActionRemover
{
public:
    int removed = 0;

    // The action under `key`, or the live ones among those it leads to (/Next).
    void clean(QPDFObjectHandle holder, const char* key)
    {
        if (!holder.isDictionary())
            return;
        QPDFObjectHandle action = holder.getKey(key);
        if (isLiveAction(action)) {
            holder.removeKey(key);
            ++removed;
            return;
        }
        std::vector<QPDFObjectHandle> work{action};
        while (!work.empty()) {
            QPDFObjectHandle at = work.back();
            work.pop_back();
            if (!at.isDictionary() || !firstVisit(at))
                continue;
            QPDFObjectHandle next = at.getKey("/Next");
            if (isLiveAction(next)) {
                at.removeKey("/Next");
                ++removed;
            } else if (next.isDictionary()) {
                work.push_back(next);
            } else if (next.isArray()) {
                std::vector<QPDFObjectHandle> kept;
                for (QPDFObjectHandle& item : next.getArrayAsVector()) {
                    if (isLiveAction(item)) {
                        ++removed;
                    } else {
                        kept.push_back(item);
                        work.push_back(item);
                    }
                }
                at.replaceKey("/Next", QPDFObjectHandle::newArray(kept));
            }
        }
    }
    // Every action of an additional-actions dictionary (/AA).
    void cleanEach(QPDFObjectHandle holder)
    {
        if (!holder.isDictionary())
            return;
        QPDFObjectHandle actions = holder.getKey("/AA");
        if (!actions.isDictionary())
            return;
        for (const std::string& key : actions.getKeys())
            clean(actions, key.c_str());
    }
    // Objects linked by `links` from `first` (an outline's /First and /Next, a form's /Kids).
    std::vector<QPDFObjectHandle> reachable(std::vector<QPDFObjectHandle> work,
                                            const std::vector<const char*>& links)
    {
        std::vector<QPDFObjectHandle> found;
        while (!work.empty()) {
            QPDFObjectHandle at = work.back();
            work.pop_back();
            if (!at.isDictionary() || !firstVisit(at))
                continue;
            found.push_back(at);
            for (const char* link : links) {
                QPDFObjectHandle next = at.getKey(link);
                if (next.isArray()) {
                    for (QPDFObjectHandle& item : next.getArrayAsVector())
                        work.push_back(item);
                } else {
                    work.push_back(next);
                }
            }
        }
        return found;
    }

private:
    bool firstVisit(QPDFObjectHandle object)
    {
        return !object.isIndirect() || m_seen.insert(object.getObjGen()).second;
    }
    std::set<QPDFObjGen> m_seen;
};

int removeLiveActionsFrom(QPDF& pdf)
{
    QPDFObjectHandle root = pdf.getRoot();
    ActionRemover remover;
    remover.clean(root, "/OpenAction");
    remover.cleanEach(root);
    // Document-level scripts: the /JavaScript name tree, and the scripts of an XFA form.
    QPDFObjectHandle names = root.getKey("/Names");
    if (names.isDictionary() && names.hasKey("/JavaScript")) {
        names.removeKey("/JavaScript");
        ++remover.removed;
    }
    QPDFObjectHandle form = root.getKey("/AcroForm");
    if (form.isDictionary() && form.hasKey("/XFA")) {
        form.removeKey("/XFA");
        ++remover.removed;
    }
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        remover.cleanEach(page.getObjectHandle());
        for (QPDFAnnotationObjectHelper& annotation : page.getAnnotations()) {
            remover.clean(annotation.getObjectHandle(), "/A");
            remover.cleanEach(annotation.getObjectHandle());
        }
    }
    if (form.isDictionary() && form.getKey("/Fields").isArray()) {
        for (QPDFObjectHandle& field :
             remover.reachable(form.getKey("/Fields").getArrayAsVector(), {"/Kids"})) {
            remover.clean(field, "/A");
            remover.cleanEach(field);
        }
    }
    QPDFObjectHandle outlines = root.getKey("/Outlines");
    if (outlines.isDictionary()) {
        for (QPDFObjectHandle& item :
             remover.reachable({outlines.getKey("/First")}, {"/First", "/Next"}))
            remover.clean(item, "/A");
    }
    return remover.removed;
}

} // namespace

platform::Expected<int> EnginePdf::removeLiveActions(const std::string& shownSource)
{
    try {
        return removeLiveActionsFrom(m->pdf);
    } catch (const std::exception& e) {
        return platform::Failure{QT_TRANSLATE_NOOP("SaveAsOrlixPDF",
                                                   "The PDF made of “%@” could not be checked for "
                                                   "actions that start programs or run scripts, "
                                                   "so nothing was saved."),
                                 {shownSource},
                                 e.what()};
    }
}

namespace {

// The graphics states and external objects a content stream names, with "gs" and "Do".
class UsedResources : public QPDFObjectHandle::ParserCallbacks
{
public:
    std::set<std::string> states;
    std::set<std::string> objects;
    void handleObject(QPDFObjectHandle object) override
    {
        if (object.isOperator()) {
            const std::string op = object.getOperatorValue();
            if (op == "gs")
                states.insert(m_name);
            else if (op == "Do")
                objects.insert(m_name);
        }
        m_name = object.isName() ? object.getName() : std::string();
    }
    void handleEOF() override {}

private:
    std::string m_name;
};

// Takes from a page's resources the graphics states and external objects its contents do not
// name (qpdf's own pruning leaves graphics states alone). The page gets a copy of its own, as
// resources are often shared. False when nothing was taken, or the contents cannot be read.
bool keepUsedResources(QPDFPageObjectHelper& page)
{
    UsedResources used;
    try {
        page.parseContents(&used);
    } catch (const std::exception&) {
        return false;
    }
    QPDFObjectHandle resources = page.getAttribute("/Resources", false).shallowCopy();
    bool changed = false;
    for (const auto& [kind, names] :
         {std::pair{"/ExtGState", &used.states}, std::pair{"/XObject", &used.objects}}) {
        QPDFObjectHandle all = resources.getKey(kind);
        if (!all.isDictionary())
            continue;
        QPDFObjectHandle kept = QPDFObjectHandle::newDictionary();
        for (auto& [name, value] : all.ditems()) {
            if (names->count(name))
                kept.replaceKey(name, value);
            else
                changed = true;
        }
        resources.replaceKey(kind, kept);
    }
    if (changed)
        page.getObjectHandle().replaceKey("/Resources", resources);
    return changed;
}

} // namespace

bool WritePdfaReady(const std::string& path, const std::string& output, bool onlyDrawnTransparency)
{
    constexpr long long kInvisible = 1;
    constexpr long long kHidden = 2;
    constexpr long long kPrint = 4;
    constexpr long long kNoView = 32;
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        ReadBuffered(pdf, path);
        bool changed = false;
        QPDFPageDocumentHelper doc(pdf);
        if (onlyDrawnTransparency) {
            for (QPDFPageObjectHelper& page : doc.getAllPages()) {
                if (DrawsWithTransparency(page))
                    changed = keepUsedResources(page) || changed;
            }
        }
        for (QPDFPageObjectHelper& page : doc.getAllPages()) {
            for (QPDFAnnotationObjectHelper& annotation : page.getAnnotations()) {
                QPDFObjectHandle dict = annotation.getObjectHandle();
                const long long flags =
                    dict.getKey("/F").isInteger() ? dict.getKey("/F").getIntValue() : 0;
                const long long printable = (flags | kPrint) & ~(kInvisible | kHidden | kNoView);
                if (printable != flags) {
                    dict.replaceKey("/F", QPDFObjectHandle::newInteger(printable));
                    changed = true;
                }
            }
        }
        if (!changed || pdf.anyWarnings())
            return false;
        QPDFWriter writer(pdf, output.c_str());
        writer.setObjectStreamMode(qpdf_o_preserve);
        writer.setDecodeLevel(qpdf_dl_none);
        writer.write();
        return !pdf.anyWarnings();
    } catch (const std::exception&) {
        return false;
    }
}

platform::Expected<void> WriteWithTitle(const std::string& input, const std::string& output,
                                        const TitledWrite& how)
{
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processFile(input.c_str());
        QPDFObjectHandle trailer = pdf.getTrailer();
        if (!trailer.getKey("/Info").isDictionary())
            trailer.replaceKey("/Info", pdf.makeIndirectObject(QPDFObjectHandle::newDictionary()));
        trailer.getKey("/Info").replaceKey("/Title", QPDFObjectHandle::newUnicodeString(how.title));
        const CompressionLevel level(how.fastestCompression ? 1 : -1);
        QPDFWriter writer(pdf, output.c_str());
        writer.setObjectStreamMode(qpdf_o_preserve);
        if (!how.version.empty())
            writer.forcePDFVersion(how.version);
        writer.write();
        return {};
    } catch (const std::exception& e) {
        return writeFailure(files::FolderOf(output), e.what());
    }
}

namespace {

// qpdf makes a reference to a page it has not copied yet null, so a link to a later page of
// the added part would lead nowhere: the pages are copied without their annotations, which
// follow once every page they can lead to is there.
std::vector<QPDFObjectHandle> setAnnotationsAside(QPDF& pdf,
                                                  const std::vector<QPDFPageObjectHelper>& pages)
{
    std::vector<QPDFObjectHandle> annotations;
    for (const QPDFPageObjectHelper& page : pages) {
        QPDFObjectHandle dict = page.getObjectHandle();
        QPDFObjectHandle annots = dict.getKey("/Annots");
        // Only indirect objects are copied from one file to another.
        if (annots.isArray() && !annots.isIndirect())
            annots = pdf.makeIndirectObject(annots);
        annotations.push_back(annots.isArray() ? annots : QPDFObjectHandle::newNull());
        dict.removeKey("/Annots");
    }
    return annotations;
}

void putAnnotationsBack(QPDF& pdf, const std::vector<QPDFObjectHandle>& annotations,
                        std::vector<QPDFPageObjectHelper>::const_iterator copiedPages)
{
    for (QPDFObjectHandle annots : annotations) {
        QPDFObjectHandle page = (copiedPages++)->getObjectHandle();
        if (!annots.isNull())
            page.replaceKey("/Annots", pdf.copyForeignObject(annots));
    }
}

// The added part's bookmarks join the file's, before or after its own, once the pages they
// lead to are copied.
void addOutline(QPDF& base, QPDF& added, bool before)
{
    QPDFObjectHandle theirs = added.getRoot().getKey("/Outlines");
    if (!theirs.isDictionary() || !theirs.getKey("/First").isDictionary() || !theirs.isIndirect())
        return;
    QPDFObjectHandle copied = base.copyForeignObject(theirs);
    QPDFObjectHandle ours = base.getRoot().getKey("/Outlines");
    if (!ours.isDictionary() || !ours.getKey("/First").isDictionary()) {
        base.getRoot().replaceKey("/Outlines", copied);
        return;
    }
    // Each top-level bookmark once, whatever loops a damaged outline has.
    std::set<QPDFObjGen> seen;
    for (QPDFObjectHandle item = copied.getKey("/First");
         item.isDictionary() && seen.insert(item.getObjGen()).second; item = item.getKey("/Next"))
        item.replaceKey("/Parent", ours);
    if (!copied.getKey("/Last").isDictionary() || !ours.getKey("/Last").isDictionary())
        return;
    QPDFObjectHandle first = before ? copied : ours;
    QPDFObjectHandle second = before ? ours : copied;
    first.getKey("/Last").replaceKey("/Next", second.getKey("/First"));
    second.getKey("/First").replaceKey("/Prev", first.getKey("/Last"));
    const auto count = [](QPDFObjectHandle outline) {
        QPDFObjectHandle n = outline.getKey("/Count");
        return n.isInteger() ? std::abs(n.getIntValue()) : 0;
    };
    const long long total = count(ours) + count(copied);
    ours.replaceKey("/First", first.getKey("/First"));
    ours.replaceKey("/Last", second.getKey("/Last"));
    ours.replaceKey("/Count", QPDFObjectHandle::newInteger(total));
}

} // namespace

struct PdfInsertion::Impl
{
    QPDF base;
};

PdfInsertion::PdfInsertion() : m(std::make_unique<Impl>()) {}
PdfInsertion::~PdfInsertion() = default;

platform::Expected<void> PdfInsertion::load(files::UniqueFile existing, const std::string& name)
{
    m_name = name;
    try {
        m->base.setSuppressWarnings(true);
        m->base.processFile(name.c_str(), existing.release(), true);
        QPDFPageDocumentHelper(m->base).getAllPages();
        // Parsing every object now, while the new pages are being made, leaves only the
        // writing for later; it is also where damage inside an object shows.
        for (QPDFObjectHandle& object : m->base.getAllObjects())
            (void)object.getTypeCode();
        if (m->base.anyWarnings())
            return platform::Failure{QT_TRANSLATE_NOOP("SaveAsOrlixPDF",
                                                       "“%@” is damaged, so nothing was inserted "
                                                       "into it. It was left as it was."),
                                     {name},
                                     firstWarnings(m->base)};
        return {};
    } catch (const std::exception& e) {
        return NotReadableExisting(name, e.what());
    }
}

int PdfInsertion::pageCount() const
{
    return static_cast<int>(QPDFPageDocumentHelper(m->base).getAllPages().size());
}

int PdfInsertion::pdfaPart() const
{
    return IdentifyPdfa(m->base).part;
}

// Each part keeps its page labels, shifted to where its pages now are; a part without labels
// is numbered as a reader shows such pages, by where they now are in the file.
void PdfInsertion::labelPages(QPDF& added, bool before, int basePages, int addedPages)
{
    QPDFPageLabelDocumentHelper baseLabels(m->base);
    QPDFPageLabelDocumentHelper addedLabels(added);
    if (!baseLabels.hasPageLabels() && !addedLabels.hasPageLabels())
        return;
    std::vector<QPDFObjectHandle> nums;
    const auto part = [&nums](QPDFPageLabelDocumentHelper& labels, int count, int at) {
        if (count == 0)
            return;
        // qpdf reads the label tree of every page after the first without asking whether
        // there is one, so a part without labels gets its one range here.
        if (!labels.hasPageLabels()) {
            nums.push_back(QPDFObjectHandle::newInteger(at));
            nums.push_back(
                QPDFObjectHandle::parse("<< /S /D /St " + std::to_string(at + 1) + " >>"));
            return;
        }
        labels.getLabelsForPageRange(0, count - 1, at, nums);
    };
    if (before) {
        part(addedLabels, addedPages, 0);
        part(baseLabels, basePages, addedPages);
    } else {
        part(baseLabels, basePages, 0);
        part(addedLabels, addedPages, basePages);
    }
    // The added file's entries are its own objects: the base gets copies made from their text
    // (a label holds only names, numbers and strings).
    for (QPDFObjectHandle& n : nums)
        n = QPDFObjectHandle::parse(n.unparseResolved());
    QPDFObjectHandle tree = QPDFObjectHandle::newDictionary();
    tree.replaceKey("/Nums", QPDFObjectHandle::newArray(nums));
    m->base.getRoot().replaceKey("/PageLabels", m->base.makeIndirectObject(tree));
}

void PdfInsertion::dropPdfaClaim()
{
    QPDFObjectHandle metadata = m->base.getRoot().getKey("/Metadata");
    if (!metadata.isStream())
        return;
    metadata.replaceStreamData(WithoutPdfaClaim(XmpMetadata(m->base)), QPDFObjectHandle::newNull(),
                               QPDFObjectHandle::newNull());
}

platform::Expected<void> PdfInsertion::insert(EnginePdf& added, bool before, TemporaryFile& output)
{
    const auto write = [&](FILE* stream) {
        QPDF& extra = added.m->pdf;
        QPDFPageDocumentHelper baseDoc(m->base);
        QPDFPageDocumentHelper extraDoc(extra);
        const std::vector<QPDFPageObjectHelper> basePages = baseDoc.getAllPages();
        const std::vector<QPDFPageObjectHelper> newPages = extraDoc.getAllPages();
        labelPages(extra, before, static_cast<int>(basePages.size()),
                   static_cast<int>(newPages.size()));
        // The new pages' names for places stay behind in their own file.
        MakeDestinationsExplicit(extra);
        const std::vector<QPDFObjectHandle> annotations = setAnnotationsAside(extra, newPages);
        if (before && !basePages.empty()) {
            QPDFPageObjectHelper first = basePages.front();
            for (QPDFPageObjectHelper page : newPages)
                baseDoc.addPageAt(page, true, first);
        } else {
            for (QPDFPageObjectHelper page : newPages)
                baseDoc.addPage(page, false);
        }
        const std::vector<QPDFPageObjectHelper> all = baseDoc.getAllPages();
        addOutline(m->base, extra, before);
        putAnnotationsBack(m->base, annotations,
                           before ? all.begin()
                                  : all.end() - static_cast<std::ptrdiff_t>(newPages.size()));
        QPDFWriter writer(m->base, "output", stream, false);
        writer.setObjectStreamMode(qpdf_o_preserve);
        // A file that stays PDF/A keeps the end of line before each endstream PDF/A asks for.
        writer.setNewlineBeforeEndstream(IdentifyPdfa(m->base).part > 0);
        writer.write();
    };
    const auto failed = [this](const std::string& words) {
        return platform::Failure{
            QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "The pages could not be inserted into “%@”."),
            {m_name},
            words};
    };
    return writeInto(output, write, failed, false);
}

} // namespace convert
