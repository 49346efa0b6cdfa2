#include "convert/PdfSteps.h"

#include "convert/BaseEncodings.h"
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
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/QUtil.hh>

#include <QtGlobal>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <set>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace convert {

namespace {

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

platform::Expected<void>
WriteInto(TemporaryFile& output, const std::function<void(FILE*)>& write,
          const std::function<platform::Failure(const std::string&)>& failed, bool closingFirst)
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

// The metrics a Type 3 glyph's description begins with, d0 or d1 and its numbers, and where
// they end; no operator when it begins otherwise. Throws with qpdf's words when it cannot be read.
class GlyphMetrics : public QPDFObjectHandle::ParserCallbacks
{
public:
    std::vector<double> numbers;
    std::string op;
    std::size_t end = 0;
    std::size_t firstNumberEnd = 0; // the width's
    void handleObject(QPDFObjectHandle object, size_t offset, size_t length) override
    {
        if (object.isNumber() && numbers.size() < 6) {
            numbers.push_back(object.getNumericValue());
            if (numbers.size() == 1)
                firstNumberEnd = offset + length;
            return;
        }
        if (object.isOperator() &&
            (object.getOperatorValue() == "d0" || object.getOperatorValue() == "d1")) {
            op = object.getOperatorValue();
            end = offset + length;
        }
        terminateParsing();
    }
    void handleEOF() override {}
};

// Gives a Type 3 font's encoding every code its base encoding gave a glyph of the font (or
// that the standard encoding, which readers may take for a missing base, would), and takes the
// base away: each code draws what it drew. False when the font has no base encoding this
// program knows.
bool spellOutType3Encoding(QPDFObjectHandle font)
{
    QPDFObjectHandle encoding = font.getKey("/Encoding");
    QPDFObjectHandle glyphs = font.getKey("/CharProcs");
    if (!encoding.isDictionary() || !glyphs.isDictionary() ||
        !encoding.getKey("/BaseEncoding").isName())
        return false;
    const std::string base = encoding.getKey("/BaseEncoding").getName();
    if (BaseEncodingGlyph(base, 'A').empty())
        return false;
    std::map<int, std::string> names = EncodingDifferences(encoding);
    const auto drawn = [&glyphs](std::string_view glyph) {
        return !glyph.empty() && glyphs.hasKey("/" + std::string(glyph));
    };
    for (int c = 0; c < 256; ++c) {
        if (names.count(c))
            continue;
        if (const std::string_view glyph = BaseEncodingGlyph(base, c); drawn(glyph))
            names[c] = std::string(glyph);
        else if (drawn(BaseEncodingGlyph("/StandardEncoding", c)))
            names[c] = ".notdef";
    }
    QPDFObjectHandle spelled = QPDFObjectHandle::newArray();
    int next = -1;
    for (const auto& [c, name] : names) {
        if (c != next)
            spelled.appendItem(QPDFObjectHandle::newInteger(c));
        spelled.appendItem(QPDFObjectHandle::newName("/" + name));
        next = c + 1;
    }
    // A copy of its own: another font may share the encoding but not the glyphs.
    QPDFObjectHandle own = encoding.shallowCopy();
    own.removeKey("/BaseEncoding");
    own.replaceKey("/Differences", spelled);
    font.replaceKey("/Encoding", own);
    return true;
}

// Gives each glyph of a Type 3 font the width that the font's /Widths give the codes that draw
// it, where it says another: Ghostscript writes a glyph's width with two decimals and the font's
// widths with more, which PDF/A validators call inconsistent. The text goes where the font's
// widths say, as before. False when nothing was changed; throws with qpdf's words when a glyph
// cannot be read.
bool settleType3Widths(QPDFObjectHandle font)
{
    QPDFObjectHandle glyphs = font.getKey("/CharProcs");
    QPDFObjectHandle widths = font.getKey("/Widths");
    QPDFObjectHandle first = font.getKey("/FirstChar");
    if (!glyphs.isDictionary() || !widths.isArray() || !first.isInteger())
        return false;
    // Each glyph's width, or none when two codes that draw it give it two.
    std::map<std::string, std::optional<QPDFObjectHandle>> widthOf;
    for (const auto& [code, name] : EncodingDifferences(font.getKey("/Encoding"))) {
        const int at = code - first.getIntValueAsInt();
        if (at < 0 || at >= widths.getArrayNItems() || !widths.getArrayItem(at).isNumber())
            continue;
        QPDFObjectHandle width = widths.getArrayItem(at);
        const auto [known, added] = widthOf.emplace("/" + name, width);
        if (!added && known->second && known->second->getNumericValue() != width.getNumericValue())
            known->second.reset();
    }
    bool changed = false;
    for (auto& [name, width] : widthOf) {
        QPDFObjectHandle glyph = glyphs.getKey(name);
        if (!width || !glyph.isStream())
            continue;
        GlyphMetrics metrics;
        QPDFObjectHandle::parseContentStream(glyph, &metrics);
        if (metrics.op.empty() || metrics.numbers.empty() ||
            metrics.numbers.front() == width->getNumericValue())
            continue;
        const std::shared_ptr<Buffer> decoded = glyph.getStreamData(qpdf_dl_generalized);
        const std::string data(reinterpret_cast<const char*>(decoded->getBuffer()),
                               decoded->getSize());
        glyph.replaceStreamData(width->unparse() + data.substr(metrics.firstNumberEnd),
                                QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
        changed = true;
    }
    return changed;
}

} // namespace

int EnginePdf::settleType3Fonts()
{
    int settled = 0;
    for (QPDFObjectHandle object : m->pdf.getAllObjects()) {
        if (!object.isDictionary() || !object.getKey("/Subtype").isNameAndEquals("/Type3"))
            continue;
        // A font whose glyphs cannot be read is left as the engine wrote it.
        try {
            const bool spelled = spellOutType3Encoding(object);
            settled += settleType3Widths(object) || spelled ? 1 : 0;
        } catch (const std::exception&) {
        }
    }
    return settled;
}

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
        // PDF 1.5, so an older file keeps what it has unless the preset allows that version.
        const bool streamsAllowed = m->pdf.getPDFVersion() >= "1.5" || options.upToPdf15;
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
    return WriteInto(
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

// Ghostscript writes a Type 3 glyph at a hundred times its glyph space, and under PDF/A-1 leaves
// out, with no more than a line on its standard error, every path that then passes PDF/A-1's
// limit of 32767 on real numbers: the glyphs of a font whose glyph space has a thousand units to
// the em, as most do, vanish from the page. In a glyph space a hundred times smaller they stay.
constexpr double kType3Shrink = 100;
// The largest number in a glyph space that Ghostscript writes within the limit.
constexpr double kType3Largest = 32767 / kType3Shrink;

QPDFObjectHandle scaledNumbers(QPDFObjectHandle numbers, double by, std::size_t count)
{
    QPDFObjectHandle scaled = QPDFObjectHandle::newArray();
    for (int i = 0; i < numbers.getArrayNItems(); ++i) {
        QPDFObjectHandle item = numbers.getArrayItem(i);
        const bool scales = item.isNumber() && std::size_t(i) < count;
        scaled.appendItem(scales ? QPDFObjectHandle::newReal(item.getNumericValue() / by, 6, true)
                                 : item);
    }
    return scaled;
}

double largestNumber(QPDFObjectHandle numbers)
{
    double largest = 0;
    for (int i = 0; numbers.isArray() && i < numbers.getArrayNItems(); ++i)
        if (numbers.getArrayItem(i).isNumber())
            largest = std::max(largest, std::abs(numbers.getArrayItem(i).getNumericValue()));
    return largest;
}

// Gives a Type 3 font whose glyphs reach past what Ghostscript writes within PDF/A-1's limits a
// glyph space a hundred times smaller: its matrix, box, widths and each glyph's metrics scaled to
// it, and each glyph drawn through a matrix that scales its description. The glyphs look as they
// did. False when the font needs none of it, or a glyph does not begin with its metrics.
bool shrinkType3GlyphSpace(QPDFObjectHandle font)
{
    QPDFObjectHandle glyphs = font.getKey("/CharProcs");
    QPDFObjectHandle matrix = font.getKey("/FontMatrix");
    std::vector<QPDFObjectHandle> entries =
        matrix.isArray() ? matrix.getArrayAsVector() : std::vector<QPDFObjectHandle>{};
    if (!glyphs.isDictionary() || entries.size() != 6 ||
        !std::all_of(entries.begin(), entries.end(),
                     [](QPDFObjectHandle& n) { return n.isNumber(); }) ||
        std::max(largestNumber(font.getKey("/FontBBox")), largestNumber(font.getKey("/Widths"))) <=
            kType3Largest)
        return false;
    std::map<std::string, std::string> described;
    for (auto& [name, glyph] : glyphs.ditems()) {
        if (!glyph.isStream())
            return false;
        GlyphMetrics metrics;
        QPDFObjectHandle::parseContentStream(glyph, &metrics);
        if (metrics.op.empty() || metrics.numbers.size() != (metrics.op == "d0" ? 2u : 6u))
            return false;
        const std::shared_ptr<Buffer> decoded = glyph.getStreamData(qpdf_dl_generalized);
        const std::string data(reinterpret_cast<const char*>(decoded->getBuffer()),
                               decoded->getSize());
        std::string head;
        for (const double n : metrics.numbers)
            head += QUtil::double_to_string(n / kType3Shrink, 6) + " ";
        head += metrics.op + "\n" + QUtil::double_to_string(1 / kType3Shrink, 6) + " 0 0 " +
                QUtil::double_to_string(1 / kType3Shrink, 6) + " 0 0 cm\n";
        described[name] = head + data.substr(std::min(metrics.end, data.size()));
    }
    for (auto& [name, glyph] : glyphs.ditems())
        glyph.replaceStreamData(described[name], QPDFObjectHandle::newNull(),
                                QPDFObjectHandle::newNull());
    QPDFObjectHandle scaledMatrix = QPDFObjectHandle::newArray();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const double value = entries[i].getNumericValue();
        scaledMatrix.appendItem(
            QPDFObjectHandle::newReal(i < 4 ? value * kType3Shrink : value, 6, true));
    }
    font.replaceKey("/FontMatrix", scaledMatrix);
    if (font.getKey("/FontBBox").isArray())
        font.replaceKey("/FontBBox", scaledNumbers(font.getKey("/FontBBox"), kType3Shrink, 4));
    if (font.getKey("/Widths").isArray())
        font.replaceKey("/Widths",
                        scaledNumbers(font.getKey("/Widths"), kType3Shrink, std::size_t(-1)));
    return true;
}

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

// Under PDF/A-1 only pages that draw with transparency are flattened: resources a page holds
// but never uses do not make it one of them.
bool keepUsedTransparencyResources(QPDF& pdf)
{
    bool changed = false;
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        if (DrawsWithTransparency(page))
            changed = keepUsedResources(page) || changed;
    }
    return changed;
}

bool shrinkType3GlyphSpaces(QPDF& pdf)
{
    bool changed = false;
    for (QPDFObjectHandle object : pdf.getAllObjects()) {
        if (!object.isDictionary() || !object.getKey("/Subtype").isNameAndEquals("/Type3"))
            continue;
        // A font whose glyphs cannot be read is left as it is, the rest made ready.
        try {
            changed = shrinkType3GlyphSpace(object) || changed;
        } catch (const std::exception&) {
        }
    }
    return changed;
}

// Ghostscript drops annotations PDF/A would not print.
bool makeAnnotationsPrintable(QPDF& pdf)
{
    constexpr long long kInvisible = 1;
    constexpr long long kHidden = 2;
    constexpr long long kPrint = 4;
    constexpr long long kNoView = 32;
    bool changed = false;
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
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
    return changed;
}

} // namespace

bool WritePdfaReady(const std::string& path, const std::string& output, bool pdfa1)
{
    return WriteChangedCopy(path, output, [pdfa1](QPDF& pdf) {
        bool changed = false;
        if (pdfa1) {
            changed = keepUsedTransparencyResources(pdf);
            changed = shrinkType3GlyphSpaces(pdf) || changed;
        }
        return makeAnnotationsPrintable(pdf) || changed;
    });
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

} // namespace convert
