/*
 * Answers questions about a PDF by reading it with qpdf: which pages are blank, have no images or
 * use transparency, which fonts, colours and image resolutions it uses, its title, page count and
 * PDF/A claim, and whether it is damaged. Most functions open the file at a path for one call and
 * turn exceptions into a plain result, so callers must know what each gives for an unreadable
 * file. Page lists go through one walker that takes a test per page. Traits come from a
 * content-stream reader that follows forms recursively and gathers everything in one shared
 * result. One function also writes, saving a changed copy to another path.
 */
#include "convert/PdfQueries.h"

#include "files/Paths.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAnnotationObjectHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>

namespace convert {

namespace {

// Each of these ends the token before it without any space, so in "/F1(abc)Tj" the name stops at
// the bracket and Tj starts right after the closing one.
bool isDelimiter(char c)
{
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' ||
           c == '}' || c == '/' || c == '%';
}

// PDF counts the null byte as white space too, so the list differs from the C library's isspace.
bool isSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

// Whether content-stream bytes hold an operator that puts something on the page (fills,
// strokes, shadings, text, images and forms); operands, names, strings and state changes do
// not. A light tokenizer of our own, since it stops at the first mark, where qpdf's parser
// would first copy every stream whole.
bool contentMarks(const std::string& data)
{
    // BI is in the set for a second reason: the scan returns there, so it does not run on into the
    // binary data of an inline image, which could hold any bytes.
    static const std::set<std::string> painting = {"f", "F",  "f*", "B",  "B*", "b",  "b*", "S",
                                                   "s", "sh", "Do", "BI", "Tj", "TJ", "'",  "\""};
    std::size_t i = 0;
    const std::size_t n = data.size();
    while (i < n) {
        const char c = data[i];
        // Every branch below moves i forward by at least one byte, which is what ends the loop on
        // malformed content.
        if (isSpace(c)) {
            ++i;
        } else if (c == '%') {
            while (i < n && data[i] != '\n' && data[i] != '\r')
                ++i;
        } else if (c == '(') {
            // Brackets nest inside a string and a backslash takes the next byte out of the count.
            // For "(a(b)\)c)" the depth goes 1, 2, 1, passes over the escaped bracket and reaches
            // 0 at the last one. An unclosed string uses up the rest of the data; i may then pass
            // n, which the i < n tests allow for.
            int depth = 0;
            for (; i < n; ++i) {
                if (data[i] == '\\')
                    ++i;
                else if (data[i] == '(')
                    ++depth;
                else if (data[i] == ')' && --depth == 0)
                    break;
            }
            ++i;
        } else if (c == '<' && i + 1 < n && data[i + 1] == '<') {
            // A dictionary opening has to be tested before a hex string. Otherwise "<</MCID 0>>"
            // would be skipped up to its first ">" as if it were hex digits.
            i += 2;
        } else if (c == '>' && i + 1 < n && data[i + 1] == '>') {
            i += 2;
        } else if (c == '<') {
            // Hex digits such as "<0F>" could otherwise be taken for words; without a closing ">"
            // the rest of the data is skipped.
            const std::size_t end = data.find('>', i);
            i = end == std::string::npos ? n : end + 1;
        } else if (c == '/') {
            // The slash is a delimiter itself, so it is stepped over before looking for the name's
            // end. Skipping names whole keeps a resource called "/S" or "/f" from counting as an
            // operator.
            ++i;
            while (i < n && !isSpace(data[i]) && !isDelimiter(data[i]))
                ++i;
        } else if (isDelimiter(c)) {
            ++i;
        } else {
            // What is left is a number, a keyword or an operator. In "0 0 m 9 9 l S" the words
            // pass one by one until S is found in the set.
            const std::size_t start = i;
            while (i < n && !isSpace(data[i]) && !isDelimiter(data[i]))
                ++i;
            if (painting.count(data.substr(start, i - start)))
                return true;
        }
    }
    return false;
}

// A content stream's bytes as the page uses them: MuPDF writes them uncompressed or with
// Flate alone; anything else is left to qpdf's filters.
std::string contentBytes(QPDFObjectHandle stream)
{
    // Without a filter the raw bytes are already the content. Otherwise qpdf decodes them, and
    // throws when it cannot, which callers have to expect.
    const bool plain = stream.getDict().getKey("/Filter").isNull();
    const auto bytes =
        plain ? stream.getRawStreamData() : stream.getStreamData(qpdf_dl_generalized);
    return std::string(reinterpret_cast<const char*>(bytes->getBuffer()), bytes->getSize());
}

// All of a page's content streams, one after the other.
std::string pageContents(QPDFPageObjectHelper& page)
{
    // A page may have one stream, an array of them or no contents at all; the last gives an empty
    // string, so such a page counts as blank.
    QPDFObjectHandle contents = page.getObjectHandle().getKey("/Contents");
    std::vector<QPDFObjectHandle> streams;
    if (contents.isStream())
        streams.push_back(contents);
    else if (contents.isArray())
        streams = contents.getArrayAsVector();
    std::string all;
    // The line break keeps the last token of one stream apart from the first of the next: "f" and
    // "q" run together would read as the unknown word "fq".
    for (QPDFObjectHandle& stream : streams) {
        if (stream.isStream())
            all += contentBytes(stream) + "\n";
    }
    return all;
}

// The pages (from 1) of a PDF for which `wanted` holds; none when it cannot be read.
std::vector<int> pagesWhere(const std::string& path,
                            const std::function<bool(QPDFPageObjectHelper&)>& wanted)
{
    // An exception ends the walk and returns the pages found up to then. A test that must not let
    // one bad page stop the others therefore catches its own exceptions, as two of the three below
    // do.
    std::vector<int> pages;
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processFile(path.c_str());
        int number = 0;
        for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
            ++number;
            if (wanted(page))
                pages.push_back(number);
        }
    } catch (const std::exception&) {
    }
    return pages;
}

} // namespace

std::vector<int> PagesWithTransparency(const std::string& path)
{
    return pagesWhere(path, [](QPDFPageObjectHelper& page) { return DrawsWithTransparency(page); });
}

std::vector<int> BlankPdfPages(const std::string& pdf)
{
    // Drawing a form counts as a mark through its Do operator, whatever the form itself holds.
    return pagesWhere(pdf, [](QPDFPageObjectHelper& page) {
        try {
            return !contentMarks(pageContents(page));
        } catch (const std::exception&) {
            // Content that cannot be read is not called blank on its word.
            return false;
        }
    });
}

std::vector<int> PagesWithoutImages(const std::string& pdf)
{
    // A page is listed only if both searches find nothing: image objects, including those inside
    // forms (the true argument), and then the letters BI anywhere in the page's own content.
    return pagesWhere(pdf, [](QPDFPageObjectHelper& page) {
        try {
            bool image = false;
            page.forEachImage(true, [&image](QPDFObjectHandle&, QPDFObjectHandle&,
                                             const std::string&) { image = true; });
            if (image)
                return false;
            // Ghostscript writes small images inline.
            return pageContents(page).find("BI") == std::string::npos;
        } catch (const std::exception&) {
            // Pages that cannot be read are not judged on their word.
            return false;
        }
    });
}

// The comparison is exact, so a name with a subset prefix, such as "ABCDEF+Helvetica", is not
// standard. The name is taken by value because a leading slash is cut off it.
bool IsStandardFont(std::string name)
{
    static const std::set<std::string> standard = {
        "Courier",     "Courier-Bold",   "Courier-Oblique",   "Courier-BoldOblique",
        "Helvetica",   "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
        "Times-Roman", "Times-Bold",     "Times-Italic",      "Times-BoldItalic",
        "Symbol",      "ZapfDingbats"};
    if (!name.empty() && name[0] == '/')
        name.erase(0, 1);
    return standard.count(name) > 0;
}

namespace {

// A PDF matrix [a b c d e f]: x' = a x + c y + e, y' = b x + d y + f.
struct Matrix
{
    // The defaults are the identity, so an empty {} passed as a matrix means no change.
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
    // This one applied first, then `then`.
    Matrix times(const Matrix& then) const
    {
        // Order matters. A shift by 10 followed by a doubling gives e = 10 * 2 + 0 = 20, while the
        // doubling followed by the shift gives 10.
        return {a * then.a + b * then.c,          a * then.b + b * then.d,
                c * then.a + d * then.c,          c * then.b + d * then.d,
                e * then.a + f * then.c + then.e, e * then.b + f * then.d + then.f};
    }
};

// Entries beyond the sixth are ignored and missing ones keep their identity values.
Matrix matrixOf(std::vector<QPDFObjectHandle> numbers)
{
    double v[6] = {1, 0, 0, 1, 0, 0};
    for (std::size_t i = 0; i < 6 && i < numbers.size(); ++i)
        v[i] = numbers[i].getNumericValue();
    return {v[0], v[1], v[2], v[3], v[4], v[5]};
}

// Follows what a content stream draws, with its resources and the matrix it starts from, into
// the forms it uses, noting what PdfTraits asks.
class TraitsReader : public QPDFObjectHandle::ParserCallbacks
{
public:
    // `forms` counts the forms drawn so far, over all pages: a form may draw another many times
    // over, so that their number grows with each level.
    TraitsReader(PdfTraits& traits, QPDFObjectHandle resources, Matrix ctm, int depth, int& forms)
        : m_traits(traits), m_resources(std::move(resources)), m_ctm(ctm), m_depth(depth),
          m_forms(forms)
    {
    }

    // Operands come before their operator in a content stream, so they are collected until an
    // operator arrives, used by it, and then dropped.
    void handleObject(QPDFObjectHandle object) override
    {
        if (!object.isOperator()) {
            // Checked on any name, whatever operator follows, because inline images name their
            // colour space among their operands and have no branch below.
            if (object.isName() &&
                (object.getName() == "/DeviceCMYK" || object.getName() == "/CMYK"))
                m_traits.otherColours = true;
            m_operands.push_back(object);
            return;
        }
        const std::string op = object.getOperatorValue();
        // The last operand is the name for cs, sh and Do. Tf has its size last, so it takes its
        // name from the front.
        QPDFObjectHandle name =
            m_operands.empty() ? QPDFObjectHandle::newNull() : m_operands.back();
        if (op == "q") {
            // Only the matrix is saved, as it is the one part of the graphics state followed here.
            // A Q without its q is ignored.
            m_saved.push_back(m_ctm);
        } else if (op == "Q" && !m_saved.empty()) {
            m_ctm = m_saved.back();
            m_saved.pop_back();
        } else if (op == "cm" && m_operands.size() == 6) {
            // The new matrix is applied first and the current one after it, as PDF defines cm; the
            // other way round would misplace and missize nested scalings.
            m_ctm = matrixOf(m_operands).times(m_ctm);
        } else if (op == "k" || op == "K") {
            m_traits.otherColours = true;
        } else if ((op == "cs" || op == "CS") && name.isName()) {
            colourSpace(name, 0);
        } else if (op == "sh" && name.isName()) {
            QPDFObjectHandle shading = resource("/Shading", name.getName());
            // A shading can be a stream or a dictionary; for anything else the object goes on as
            // it is and colourSpace ignores a null.
            colourSpace(shading.isStream()       ? shading.getDict().getKey("/ColorSpace")
                        : shading.isDictionary() ? shading.getKey("/ColorSpace")
                                                 : shading,
                        0);
        } else if (op == "Tf" && m_operands.size() == 2 && m_operands[0].isName()) {
            font(resource("/Font", m_operands[0].getName()));
        } else if (op == "Do" && name.isName()) {
            xObject(resource("/XObject", name.getName()));
        }
        m_operands.clear();
    }
    void handleEOF() override {}

    // What a form or appearance stream draws, in the resources it names or else in those it
    // is drawn with.
    void form(QPDFObjectHandle stream, const Matrix& ctm)
    {
        // The first limit stops forms that draw themselves, the second those that fan out: ten
        // forms each drawing ten others make 10,000 draws within four levels. The exception leaves
        // all the nested readers and makes ReadTraits report the file as not read.
        if (m_depth > 12 || ++m_forms > 5000)
            throw std::runtime_error("forms nested too deep or drawn too often");
        QPDFObjectHandle dict = stream.getDict();
        QPDFObjectHandle resources = dict.getKey("/Resources");
        QPDFObjectHandle matrix = dict.getKey("/Matrix");
        // The form's own matrix applies before the one in force where it is drawn; without a
        // /Matrix it is the identity.
        const Matrix m = matrix.isArray() ? matrixOf(matrix.getArrayAsVector()) : Matrix{};
        // The inner reader has its own operands and saved matrices, so unbalanced q and Q in a
        // form cannot disturb its caller. It shares the traits and the form count.
        TraitsReader inner(m_traits, resources.isDictionary() ? resources : m_resources,
                           m.times(ctm), m_depth + 1, m_forms);
        stream.parseAsContents(&inner);
    }

private:
    // Gives null for anything absent, which each caller passes over, so a content stream naming a
    // missing resource is no error.
    QPDFObjectHandle resource(const char* kind, const std::string& name)
    {
        if (!m_resources.isDictionary())
            return QPDFObjectHandle::newNull();
        QPDFObjectHandle all = m_resources.getKey(kind);
        return all.isDictionary() ? all.getKey(name) : QPDFObjectHandle::newNull();
    }

    // Sets otherColours for CMYK, spot and Lab colours, and leaves it alone for RGB and gray. A
    // name that is not built in is looked up in the resources and followed.
    void colourSpace(QPDFObjectHandle space, int depth)
    {
        // Names can lead to each other and Indexed or Pattern spaces hold another space, so the
        // depth limit also ends loops.
        if (depth > 4)
            return;
        if (space.isName()) {
            const std::string n = space.getName();
            if (n == "/DeviceCMYK" || n == "/CMYK")
                m_traits.otherColours = true;
            else if (n != "/DeviceRGB" && n != "/DeviceGray" && n != "/RGB" && n != "/G" &&
                     n != "/Pattern" && n != "/I" && n != "/Indexed")
                colourSpace(resource("/ColorSpace", n), depth + 1);
            return;
        }
        if (!space.isArray() || space.getArrayNItems() == 0 || !space.getArrayItem(0).isName())
            return;
        const std::string family = space.getArrayItem(0).getName();
        // An ICC profile is judged by its number of components, and four means CMYK.
        if (family == "/ICCBased") {
            QPDFObjectHandle profile = space.getArrayItem(1);
            if (profile.isStream() && profile.getDict().getKey("/N").isInteger() &&
                profile.getDict().getKey("/N").getIntValue() == 4)
                m_traits.otherColours = true;
        } else if (family == "/Separation" || family == "/DeviceN" || family == "/Lab") {
            m_traits.otherColours = true;
        } else if ((family == "/Indexed" || family == "/I" || family == "/Pattern") &&
                   space.getArrayNItems() > 1) {
            // The second entry is the space the palette's colours or the uncoloured pattern's
            // colour are given in, and that one decides.
            colourSpace(space.getArrayItem(1), depth + 1);
        }
    }

    void font(QPDFObjectHandle font)
    {
        // Type 3 glyphs are content streams inside the PDF, so there is no font file to embed.
        if (!font.isDictionary() || font.getKey("/Subtype").isNameAndEquals("/Type3"))
            return;
        // A composite font has its descriptor on its descendant font, a simple one on itself. Any
        // of the three font file keys means it is embedded.
        QPDFObjectHandle described = font;
        QPDFObjectHandle descendants = font.getKey("/DescendantFonts");
        if (descendants.isArray() && descendants.getArrayNItems() > 0)
            described = descendants.getArrayItem(0);
        QPDFObjectHandle descriptor = described.getKey("/FontDescriptor");
        if (descriptor.isDictionary() &&
            (descriptor.hasKey("/FontFile") || descriptor.hasKey("/FontFile2") ||
             descriptor.hasKey("/FontFile3")))
            return;
        QPDFObjectHandle base = font.getKey("/BaseFont");
        if (base.isName() && IsStandardFont(base.getName()))
            m_traits.unembeddedStandardFonts = true;
        else
            m_traits.unembeddedFonts = true;
    }

    void xObject(QPDFObjectHandle object)
    {
        if (!object.isStream())
            return;
        QPDFObjectHandle dict = object.getDict();
        if (dict.getKey("/Subtype").isNameAndEquals("/Form")) {
            form(object, m_ctm);
            return;
        }
        if (!dict.getKey("/Subtype").isNameAndEquals("/Image") ||
            !dict.getKey("/Width").isInteger() || !dict.getKey("/Height").isInteger())
            return;
        // One-bit images and stencil masks are measured apart from the others, since they have a
        // maximum of their own.
        const bool mono =
            (dict.getKey("/ImageMask").isBool() && dict.getKey("/ImageMask").getBoolValue()) ||
            (dict.getKey("/BitsPerComponent").isInteger() &&
             dict.getKey("/BitsPerComponent").getIntValue() == 1);
        // The image's unit square as the page shows it, in inches each way.
        const double across = std::hypot(m_ctm.a, m_ctm.b) / 72.0;
        // The lengths of the matrix's two rows are the image's sides in points, so rotation does
        // not change them: [0 72 -72 0 0 0] is one inch each way.
        const double down = std::hypot(m_ctm.c, m_ctm.d) / 72.0;
        if (across > 0 && down > 0) {
            // The denser direction counts. 600 by 600 pixels drawn at 144 by 72 points are 2 by 1
            // inches, so 300 and 600 pixels per inch, and 600 is kept. An image squeezed to
            // nothing is left out to avoid dividing by zero.
            const double ppi =
                std::max(static_cast<double>(dict.getKey("/Width").getIntValue()) / across,
                         static_cast<double>(dict.getKey("/Height").getIntValue()) / down);
            double& highest = mono ? m_traits.maxMonoResolution : m_traits.maxResolution;
            highest = std::max(highest, ppi);
        }
        colourSpace(dict.getKey("/ColorSpace"), 0);
    }

    PdfTraits& m_traits;
    QPDFObjectHandle m_resources;
    Matrix m_ctm;
    int m_depth;
    // A reference to the one counter in ReadTraits, which must outlive every reader.
    int& m_forms;
    // Matrices saved by q and not yet restored by Q, the latest last.
    std::vector<Matrix> m_saved;
    std::vector<QPDFObjectHandle> m_operands;
};

} // namespace

PdfTraits ReadTraits(QPDF& pdf)
{
    PdfTraits traits;
    try {
        // Set first and taken back on any exception. The other fields then hold what was found
        // before the failure, so they are to be used only when read is true.
        traits.read = true;
        traits.version = pdf.getPDFVersion();
        traits.encrypted = pdf.isEncrypted();
        int forms = 0;
        for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
            QPDFObjectHandle group = page.getObjectHandle().getKey("/Group");
            if (group.isDictionary() && !group.getKey("/CS").isNull()) {
                // A named group colour space is handed over as an operand followed by a made-up cs
                // operator, so it gets the same lookup as one named in the page's content.
                TraitsReader groupSpace(traits, page.getAttribute("/Resources", false), {}, 0,
                                        forms);
                QPDFObjectHandle colourOperand = group.getKey("/CS");
                groupSpace.handleObject(colourOperand);
                groupSpace.handleObject(QPDFObjectHandle::newOperator("cs"));
            }
            // Resources may be inherited from the page tree, which getAttribute looks through;
            // false asks it not to make a copy of shared ones.
            TraitsReader reader(traits, page.getAttribute("/Resources", false), {}, 0, forms);
            page.parseContents(&reader);
            for (QPDFAnnotationObjectHelper& annotation : page.getAnnotations()) {
                QPDFObjectHandle appearance = annotation.getAppearanceStream("/N");
                // Appearances start from the identity, not from the matrix the page's content may
                // have left in the reader, and fall back on the page's resources.
                if (appearance.isStream())
                    reader.form(appearance, {});
            }
        }
    } catch (const std::exception&) {
        traits.read = false;
    }
    return traits;
}

// A readable file without pages is a failure too, so a returned count is at least 1. Only an
// exception adds qpdf's words to the message.
platform::Expected<int> PdfPageCount(const std::string& path)
{
    const char* damaged = QT_TRANSLATE_NOOP(
        "SaveAsOrlixPDF",
        "“%@” is damaged or incomplete, so it cannot be converted. Nothing was saved.");
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processFile(path.c_str());
        const auto pages = QPDFPageDocumentHelper(pdf).getAllPages().size();
        if (pages == 0)
            return platform::Failure{damaged, {files::FileName(path)}, {}};
        return static_cast<int>(pages);
    } catch (const std::exception& e) {
        return platform::Failure{damaged, {files::FileName(path)}, e.what()};
    }
}

// Looks at the images in each page's resources without following where they are drawn. An
// exception leaves the facts gathered up to then.
ImageFacts ReadImageFacts(const std::string& path)
{
    ImageFacts facts;
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processFile(path.c_str());
        for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
            const QPDFObjectHandle::Rectangle box = page.getMediaBox().getArrayAsRectangle();
            // The resolution below takes each image to span the page's width: 2550 pixels on a
            // page 612 points wide are 2550 / 8.5 = 300 per inch. A box without width sets no
            // resolution.
            const double inches = (box.urx - box.llx) / 72.0;
            for (auto& [name, image] : page.getImages()) {
                QPDFObjectHandle dict = image.getDict();
                // Bilevel images have settings of their own, and are never made JPEGs.
                const bool mono = (dict.getKey("/ImageMask").isBool() &&
                                   dict.getKey("/ImageMask").getBoolValue()) ||
                                  (dict.getKey("/BitsPerComponent").isInteger() &&
                                   dict.getKey("/BitsPerComponent").getIntValue() == 1);
                double& resolution = mono ? facts.maxMonoResolution : facts.maxResolution;
                if (inches > 0 && dict.getKey("/Width").isInteger())
                    resolution =
                        std::max(resolution,
                                 static_cast<double>(dict.getKey("/Width").getIntValue()) / inches);
                // A bilevel image counts as gray and goes no further, so it affects neither the
                // JPEG, other nor alpha facts.
                if (mono) {
                    facts.gray = true;
                    continue;
                }
                // In a list of filters only the first is looked at.
                QPDFObjectHandle filter = dict.getKey("/Filter");
                const bool dct = filter.isName()
                                     ? filter.getName() == "/DCTDecode"
                                     : filter.isArray() && filter.getArrayNItems() > 0 &&
                                           filter.getArrayItem(0).isName() &&
                                           filter.getArrayItem(0).getName() == "/DCTDecode";
                (dct ? facts.jpeg : facts.other) = true;
                QPDFObjectHandle space = dict.getKey("/ColorSpace");
                // Three components, so RGB, unless the space is device gray or CMYK by name or has
                // an ICC stream that states its number.
                int components = 3;
                if (space.isName())
                    components = space.getName() == "/DeviceGray"   ? 1
                                 : space.getName() == "/DeviceCMYK" ? 4
                                                                    : 3;
                else if (space.isArray() && space.getArrayNItems() > 1 &&
                         space.getArrayItem(1).isStream() &&
                         space.getArrayItem(1).getDict().getKey("/N").isInteger())
                    components = space.getArrayItem(1).getDict().getKey("/N").getIntValueAsInt();
                (components == 1 ? facts.gray : components == 4 ? facts.cmyk : facts.rgb) = true;
                facts.alpha = facts.alpha || dict.getKey("/SMask").isStream();
            }
        }
    } catch (const std::exception&) {
    }
    return facts;
}

// Any warning counts, since qpdf warns when it has to mend something. Objects are parsed on
// demand, so each one is touched to bring its damage out, and a file that cannot be read at all
// also gives true.
bool PdfNeedsRepair(const std::string& path)
{
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        ReadBuffered(pdf, path);
        QPDFPageDocumentHelper(pdf).getAllPages();
        for (QPDFObjectHandle& object : pdf.getAllObjects())
            (void)object.getTypeCode();
        return pdf.anyWarnings();
    } catch (const std::exception&) {
        return true;
    }
}

// A number sets the code for the name after it, and each further name takes the next one: [65 /A
// /B 97 /a] gives 65 A, 66 B and 97 a, without slashes. An encoding that is a plain name, or has
// no differences, gives an empty map.
std::map<int, std::string> EncodingDifferences(QPDFObjectHandle encoding)
{
    std::map<int, std::string> names;
    QPDFObjectHandle differences =
        encoding.isDictionary() ? encoding.getKey("/Differences") : QPDFObjectHandle::newNull();
    // Names before the first number have no code and are dropped, as are those past 255.
    int code = -1;
    for (int i = 0; differences.isArray() && i < differences.getArrayNItems(); ++i) {
        QPDFObjectHandle item = differences.getArrayItem(i);
        if (item.isInteger())
            code = item.getIntValueAsInt();
        else if (item.isName() && code >= 0 && code < 256)
            names[code++] = item.getName().substr(1);
    }
    return names;
}

// True means the copy was written without a warning. On false the output must not be used, whether
// or not a file is there.
bool WriteChangedCopy(const std::string& path, const std::string& output,
                      const std::function<bool(QPDF&)>& change)
{
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        ReadBuffered(pdf, path);
        // Nothing is written if the change declines or if reading or changing raised a warning.
        if (!change(pdf) || pdf.anyWarnings())
            return false;
        QPDFWriter writer(pdf, output.c_str());
        writer.setObjectStreamMode(qpdf_o_preserve);
        // Streams are copied in the encoding they have, so the change is the only difference in
        // their data.
        writer.setDecodeLevel(qpdf_dl_none);
        writer.write();
        // Asked again because writing reads objects and streams that may not have been touched
        // before.
        return !pdf.anyWarnings();
    } catch (const std::exception&) {
        return false;
    }
}

// An empty result can mean no title, an empty one or an unreadable file. The text is converted to
// UTF-8 from whichever encoding the PDF string uses.
std::string PdfTitle(const std::string& path)
{
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        ReadBuffered(pdf, path);
        QPDFObjectHandle info = pdf.getTrailer().getKey("/Info");
        if (info.isDictionary() && info.getKey("/Title").isString())
            return info.getKey("/Title").getUTF8Value();
    } catch (const std::exception&) {
    }
    return {};
}

// An unreadable file gives a default-made result, not an error.
PdfaIdentification ReadPdfaIdentification(const std::string& path)
{
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processFile(path.c_str());
        return IdentifyPdfa(pdf);
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace convert
