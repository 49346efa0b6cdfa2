#include "convert/Fonts.h"

#include "convert/BaseEncodings.h"
#include "convert/PdfQueries.h"

#include <qpdf/Pl_Buffer.hh>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace convert {

namespace {

// The Unicode text a code stands for, as a /ToUnicode map writes it: UTF-16BE bytes.
using Unicode = std::string;
// A simple font's codes are single bytes.
using Mapping = std::map<int, Unicode>;
using GlyphNames = std::map<int, std::string>;

// More than any simple font's map or Type 1 program needs; a larger stream is not read.
constexpr long long kLargestStream = 4 << 20;
// Entries a map or width array may give before the rest is not read: a code written again and
// again, in ranges that overlap, must not keep the converter busy.
constexpr int kMostEntries = 1 << 18;

std::string streamData(QPDFObjectHandle stream)
{
    if (!stream.isStream() || stream.getDict().getKey("/Length").getIntValue() > kLargestStream)
        return {};
    const std::shared_ptr<Buffer> data = stream.getStreamData(qpdf_dl_generalized);
    return {reinterpret_cast<const char*>(data->getBuffer()), data->getSize()};
}

// A CMap's words: hex strings with their brackets, array brackets, and the rest split at spaces.
std::vector<std::string> cmapTokens(const std::string& text)
{
    std::vector<std::string> tokens;
    for (std::size_t at = 0; at < text.size();) {
        const char c = text[at];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++at;
        } else if (c == '%') {
            at = text.find_first_of("\r\n", at);
        } else if (c == '<' && text.compare(at, 2, "<<") != 0) {
            const std::size_t end = text.find('>', at);
            if (end == std::string::npos)
                break;
            tokens.push_back(text.substr(at, end - at + 1));
            at = end + 1;
        } else if (c == '<' || c == '>') {
            const std::size_t length = text.compare(at, 2, std::string(2, c)) == 0 ? 2 : 1;
            tokens.push_back(text.substr(at, length));
            at += length;
        } else if (c == '[' || c == ']') {
            tokens.emplace_back(1, c);
            ++at;
        } else {
            const std::size_t end = text.find_first_of(" \t\r\n%<>[]", at);
            tokens.push_back(text.substr(at, end - at));
            at = end;
        }
    }
    return tokens;
}

// The bytes of a "<0068>" token; empty for any other token.
std::string hexBytes(const std::string& token)
{
    if (token.size() < 2 || token.front() != '<' || token.back() != '>')
        return {};
    std::string digits;
    for (const char c : token.substr(1, token.size() - 2))
        if (std::isxdigit(static_cast<unsigned char>(c)))
            digits += c;
    if (digits.size() % 2)
        digits += '0';
    std::string bytes;
    for (std::size_t i = 0; i < digits.size(); i += 2)
        bytes += char(std::stoi(digits.substr(i, 2), nullptr, 16));
    return bytes;
}

int codeOf(const std::string& bytes)
{
    int code = 0;
    for (const char b : bytes)
        code = code << 8 | static_cast<unsigned char>(b);
    return bytes.empty() || bytes.size() > 2 ? -1 : code;
}

// The text `first` stands for, its last UTF-16 unit moved on by `step`, as a bfrange counts.
Unicode counted(Unicode first, int step)
{
    if (first.size() < 2)
        return first;
    const int last = (static_cast<unsigned char>(first[first.size() - 2]) << 8 |
                      static_cast<unsigned char>(first.back())) +
                     step;
    first[first.size() - 2] = char(last >> 8 & 0xff);
    first.back() = char(last & 0xff);
    return first;
}

// What a /ToUnicode map says of the codes of `codeBytes` bytes: its bfchar and bfrange entries.
Mapping readToUnicode(QPDFObjectHandle stream, int codeBytes)
{
    Mapping mapping;
    const std::vector<std::string> t = cmapTokens(streamData(stream));
    const int end = 1 << (8 * codeBytes);
    int left = kMostEntries;
    const auto single = [end, &left](int code) { return code >= 0 && code < end && left-- > 0; };
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i] == "beginbfchar") {
            for (++i; i + 1 < t.size() && t[i] != "endbfchar"; i += 2)
                if (const int code = codeOf(hexBytes(t[i])); single(code))
                    mapping[code] = hexBytes(t[i + 1]);
        } else if (t[i] == "beginbfrange") {
            for (++i; i + 2 < t.size() && t[i] != "endbfrange"; i += 3) {
                const int low = codeOf(hexBytes(t[i]));
                const int high = codeOf(hexBytes(t[i + 1]));
                const bool listed = t[i + 2] == "[";
                for (int code = low; single(code) && code <= high; ++code) {
                    if (!listed)
                        mapping[code] = counted(hexBytes(t[i + 2]), code - low);
                    else if (i + 3 + std::size_t(code - low) < t.size() &&
                             t[i + 3 + std::size_t(code - low)] != "]")
                        mapping[code] = hexBytes(t[i + 3 + std::size_t(code - low)]);
                }
                if (listed)
                    while (i + 2 < t.size() && t[i + 2] != "]")
                        ++i;
            }
        }
    }
    return mapping;
}

std::string hex(const std::string& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text = "<";
    for (const char b : bytes) {
        text += digits[static_cast<unsigned char>(b) >> 4];
        text += digits[static_cast<unsigned char>(b) & 15];
    }
    return text + ">";
}

std::string toUnicodeCMap(const Mapping& mapping, int codeBytes)
{
    const auto code = [codeBytes](int c) {
        return hex(codeBytes == 1 ? std::string(1, char(c)) : std::string{char(c >> 8), char(c)});
    };
    std::string text = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                       "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                       "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                       "1 begincodespacerange\n" +
                       code(0) + " " + code((1 << (8 * codeBytes)) - 1) + "\nendcodespacerange\n";
    // A CMap section holds at most 100 entries.
    auto entry = mapping.begin();
    for (std::size_t left = mapping.size(); left > 0;) {
        const std::size_t n = std::min<std::size_t>(left, 100);
        text += std::to_string(n) + " beginbfchar\n";
        for (std::size_t i = 0; i < n; ++i, ++entry)
            text += code(entry->first) + " " + hex(entry->second) + "\n";
        text += "endbfchar\n";
        left -= n;
    }
    return text + "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
}

// The glyph names of an embedded Type 1 program's own encoding ("dup 104 /angbracketleft put"
// in its clear-text part); none when it is Adobe's standard encoding or the font is not Type 1.
GlyphNames builtinNames(QPDFObjectHandle font)
{
    GlyphNames names;
    QPDFObjectHandle program = font.getKey("/FontDescriptor").getKey("/FontFile");
    if (!program.isStream())
        return names;
    const long long clearLength = program.getDict().getKey("/Length1").getIntValue();
    std::string text = streamData(program);
    if (clearLength > 0 && std::size_t(clearLength) < text.size())
        text.resize(std::size_t(clearLength));
    text.resize(std::min(text.size(), text.find("eexec")));
    if (text.find("/Encoding StandardEncoding") != std::string::npos)
        return names;
    for (std::size_t at = text.find("dup "); at != std::string::npos;
         at = text.find("dup ", at + 4)) {
        std::size_t p = at + 4;
        int code = 0;
        bool digits = false;
        for (; p < text.size() && std::isdigit(static_cast<unsigned char>(text[p])); ++p) {
            code = code * 10 + (text[p] - '0');
            digits = true;
            if (code > 255)
                break;
        }
        while (p < text.size() && text[p] == ' ')
            ++p;
        if (!digits || code > 255 || p >= text.size() || text[p] != '/')
            continue;
        const std::size_t end = text.find_first_of(" \t\r\n", p);
        if (end == std::string::npos || text.compare(text.find_first_not_of(' ', end), 3, "put"))
            continue;
        names[code] = text.substr(p + 1, end - p - 1);
    }
    return names;
}

// The glyph each code of a simple font names, where the PDF says it: in its encoding's
// /Differences, over the Type 1 program's own encoding when no base encoding replaces it. Codes
// a named base encoding gives are left out: their glyphs are the standard ones.
GlyphNames glyphNames(QPDFObjectHandle font)
{
    QPDFObjectHandle encoding = font.getKey("/Encoding");
    const bool builtinBase = !encoding.isName() && !encoding.getKey("/BaseEncoding").isName();
    GlyphNames names = builtinBase ? builtinNames(font) : GlyphNames{};
    for (auto& [code, name] : EncodingDifferences(encoding))
        names[code] = std::move(name);
    return names;
}

// A character as a /ToUnicode map writes it: one UTF-16BE unit, or two past the first plane.
Unicode utf16(char32_t c)
{
    const auto unit = [](char32_t u) { return std::string{char(u >> 8 & 0xff), char(u & 0xff)}; };
    if (c < 0x10000)
        return unit(c);
    c -= 0x10000;
    return unit(0xD800 + (c >> 10)) + unit(0xDC00 + (c & 0x3ff));
}

// What a reader makes of a simple font's codes without a map: the glyph each names, in its
// /Differences over its base encoding (`names`), read as characters by the glyph's name. A font
// that names no base encoding has the one of its kind: a TrueType font's codes read as WinAnsi's
// (how readers take Ghostscript's TrueType fonts, which have no /Encoding), a Type 1 font's by its
// program's own encoding over Adobe's standard one. Into `glyphs`, the glyph of each code read.
Mapping encodingText(QPDFObjectHandle font, const GlyphNames& names, GlyphNames& glyphs)
{
    QPDFObjectHandle encoding = font.getKey("/Encoding");
    QPDFObjectHandle base = encoding.isName() ? encoding : encoding.getKey("/BaseEncoding");
    const std::string baseName = base.isName() ? base.getName()
                                 : font.getKey("/Subtype").isNameAndEquals("/TrueType")
                                     ? "/WinAnsiEncoding"
                                     : "/StandardEncoding";
    Mapping text;
    for (int code = 0; code < 256; ++code) {
        const auto named = names.find(code);
        const std::string glyph =
            named != names.end() ? named->second : std::string(BaseEncodingGlyph(baseName, code));
        Unicode unicode;
        for (const char32_t c : GlyphText(glyph))
            unicode += utf16(c);
        if (unicode.empty())
            continue;
        glyphs[code] = glyph;
        text[code] = unicode;
    }
    return text;
}

// The name a font goes by whatever subset of it a file holds: "CMSY10" of "RKBYDU+CMSY10".
std::string fontName(QPDFObjectHandle font)
{
    std::string name = font.getKey("/BaseFont").isName() ? font.getKey("/BaseFont").getName() : "";
    name.erase(0, 1);
    const bool tagged =
        name.size() > 7 && name[6] == '+' &&
        std::all_of(name.begin(), name.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; });
    return tagged ? name.substr(7) : name;
}

// The width of each glyph of a CID-keyed font's descendant, by CID, as its /W array gives them.
std::map<int, double> cidWidths(QPDFObjectHandle descendant)
{
    std::map<int, double> widths;
    QPDFObjectHandle w = descendant.getKey("/W");
    const int n = w.isArray() ? w.getArrayNItems() : 0;
    int left = kMostEntries;
    for (int i = 0; i + 1 < n && left > 0;) {
        const int first = w.getArrayItem(i).isInteger() ? w.getArrayItem(i).getIntValueAsInt() : -1;
        QPDFObjectHandle next = w.getArrayItem(i + 1);
        if (first < 0 || first > 0xffff)
            break;
        if (next.isArray()) {
            for (int k = 0; k < next.getArrayNItems() && first + k <= 0xffff && left-- > 0; ++k)
                if (next.getArrayItem(k).isNumber())
                    widths[first + k] = next.getArrayItem(k).getNumericValue();
            i += 2;
        } else if (i + 2 < n && next.isInteger() && w.getArrayItem(i + 2).isNumber()) {
            const int last = std::min(next.getIntValueAsInt(), 0xffff);
            for (int cid = first; cid <= last && left-- > 0; ++cid)
                widths[cid] = w.getArrayItem(i + 2).getNumericValue();
            i += 3;
        } else {
            break;
        }
    }
    return widths;
}

// A font as copying text reads it: the glyph each code stands for, and the text its map gives
// each code. A simple font's glyphs go by their names; a CID-keyed font with the identity
// encoding, whose codes are its glyphs' CIDs, by each glyph's width, which the engine keeps.
struct FontReading
{
    std::string name; // with " (CID)" for a CID-keyed font: its codes are two bytes
    int codeBytes = 1;
    GlyphNames glyphs;
    Mapping text;
    // Of a simple font: whether `text` is read from glyph names, the font having no map; the
    // glyph of each code its encoding gives, named or not; whether it names an encoding at all (a
    // symbolic font that does not is read by its program's own tables).
    bool byName = false;
    GlyphNames read;
    bool named = false;
    bool trueType = false;
};

// Whether a CID-keyed font's /Encoding is a CMap of one-byte codes, each the CID of its own
// number: the whole of its codespace 00 to FF, one range of CIDs from 0, nothing else.
bool oneByteIdentity(QPDFObjectHandle encoding)
{
    if (!encoding.isStream())
        return false;
    const std::vector<std::string> t = cmapTokens(streamData(encoding));
    std::vector<std::string> ranges;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i] == "begincodespacerange" || t[i] == "begincidrange" || t[i] == "begincidchar" ||
            t[i] == "beginnotdefrange" || t[i] == "beginnotdefchar") {
            std::string section = t[i];
            for (++i; i < t.size() && t[i].rfind("end", 0) != 0; ++i)
                section += " " + t[i];
            ranges.push_back(section);
        }
    }
    return ranges ==
           std::vector<std::string>{"begincodespacerange <00> <FF>", "begincidrange <00> <FF> 0"};
}

std::optional<FontReading> readFont(QPDFObjectHandle font)
{
    FontReading r;
    r.name = fontName(font);
    QPDFObjectHandle subtype = font.getKey("/Subtype");
    QPDFObjectHandle map = font.getKey("/ToUnicode");
    if (subtype.isNameAndEquals("/Type1") || subtype.isNameAndEquals("/MMType1") ||
        subtype.isNameAndEquals("/TrueType")) {
        r.glyphs = glyphNames(font);
        r.byName = !map.isStream();
        r.named = !font.getKey("/Encoding").isNull();
        r.trueType = subtype.isNameAndEquals("/TrueType");
        Mapping byName = encodingText(font, r.glyphs, r.read);
        r.text = r.byName ? std::move(byName) : readToUnicode(map, 1);
    } else if (subtype.isNameAndEquals("/Type0") && oneByteIdentity(font.getKey("/Encoding"))) {
        // How Ghostscript writes a simple TrueType font for PDF/A-1: CID-keyed in form, but its
        // codes one byte each and its glyphs' CIDs, which it keeps as the source's codes.
        r.trueType = true;
        r.text = map.isStream() ? readToUnicode(map, 1) : Mapping{};
    } else if (subtype.isNameAndEquals("/Type0") &&
               (font.getKey("/Encoding").isNameAndEquals("/Identity-H") ||
                font.getKey("/Encoding").isNameAndEquals("/Identity-V"))) {
        QPDFObjectHandle descendant = font.getKey("/DescendantFonts").getArrayItem(0);
        const std::map<int, double> widths = cidWidths(descendant);
        QPDFObjectHandle dw = descendant.getKey("/DW");
        const double standard = dw.isNumber() ? dw.getNumericValue() : 1000;
        r.name += " (CID)";
        r.codeBytes = 2;
        r.text = map.isStream() ? readToUnicode(map, 2) : Mapping{};
        const auto width = [&](int cid) {
            const auto w = widths.find(cid);
            return std::to_string(std::lround(w == widths.end() ? standard : w->second));
        };
        for (const auto& entry : widths)
            r.glyphs[entry.first] = width(entry.first);
        for (const auto& entry : r.text)
            r.glyphs[entry.first] = width(entry.first);
    } else {
        return std::nullopt;
    }
    if (r.name.empty() || r.name == " (CID)")
        return std::nullopt;
    return r;
}

// Each font of `pdf` but Type 3 ones, which have no name of their own, with its name.
template <typename Visit> void forEachFontDictionary(QPDF& pdf, Visit visit)
{
    for (QPDFObjectHandle object : pdf.getAllObjects()) {
        if (!object.isDictionary() || !object.getKey("/Type").isNameAndEquals("/Font") ||
            object.getKey("/Subtype").isNameAndEquals("/Type3") ||
            object.getKey("/Subtype").isNameAndEquals("/CIDFontType0") ||
            object.getKey("/Subtype").isNameAndEquals("/CIDFontType2"))
            continue;
        if (const std::string name = fontName(object); !name.empty())
            visit(object, name);
    }
}

template <typename Visit> void forEachFont(QPDF& pdf, Visit visit)
{
    forEachFontDictionary(pdf, [&visit](QPDFObjectHandle font, const std::string&) {
        if (std::optional<FontReading> reading = readFont(font))
            visit(font, *reading);
    });
}

// Whether a font holds its glyphs: a font program in its descriptor, or its descendant's.
bool holdsProgram(QPDFObjectHandle font)
{
    QPDFObjectHandle descendants = font.getKey("/DescendantFonts");
    QPDFObjectHandle described = descendants.isArray() && descendants.getArrayNItems() > 0
                                     ? descendants.getArrayItem(0)
                                     : font;
    QPDFObjectHandle descriptor = described.getKey("/FontDescriptor");
    return descriptor.isDictionary() &&
           (descriptor.hasKey("/FontFile") || descriptor.hasKey("/FontFile2") ||
            descriptor.hasKey("/FontFile3"));
}

// Of each font name, each code: the glyphs the source's fonts of that name give it, each with
// the text their map, or the glyph's name where they have no map, reads it as.
struct SourceReading
{
    std::string glyph;
    Unicode text;
    bool byName = false;
};
using SourceReadings = std::map<std::string, std::map<int, std::vector<SourceReading>>>;

SourceReadings sourceReadings(QPDF& source)
{
    SourceReadings readings;
    forEachFont(source, [&readings](QPDFObjectHandle, const FontReading& font) {
        if (font.byName && !font.named)
            return;
        for (const auto& [code, text] : font.text) {
            const auto named = font.glyphs.find(code);
            const auto read = font.read.find(code);
            const std::string glyph = named != font.glyphs.end() ? named->second
                                      : read != font.read.end()  ? read->second
                                                                 : std::string();
            readings[font.name][code].push_back({glyph, text, font.byName});
        }
    });
    return readings;
}

// Whether `engine`, one UTF-16 unit, is the first byte alone of `source`'s, a character past
// Latin-1: how Ghostscript writes such a character of a CID-keyed font's map anew.
bool firstByteOnly(const Unicode& engine, const Unicode& source)
{
    return engine.size() == 2 && source.size() == 2 && engine[0] == 0 && source[0] != 0 &&
           engine[1] == source[0];
}

// Whether `font`'s `code` stands for the glyph the source's reading is of. A glyph the font names
// is the source's where the names agree; the engine keeps a simple font's codes, and a TrueType
// font it writes without an encoding draws by each code the source's glyph. A glyph a simple
// font's base encoding gives is the source's where the source read it by its name.
bool sameGlyph(const FontReading& font, int code, const SourceReading& source)
{
    if (const auto named = font.glyphs.find(code); named != font.glyphs.end())
        return named->second == source.glyph;
    if (font.codeBytes != 1)
        return false;
    if (font.trueType && !font.named)
        return true;
    const auto read = font.read.find(code);
    return source.byName && read != font.read.end() && read->second == source.glyph;
}

// The source's text for each code of `font` that stands for the same glyph in the source's fonts
// of its name, where they agree; nothing at all when the font is not the source's one for one.
Mapping sourceText(const FontReading& font, const SourceReadings& readings)
{
    Mapping carried;
    const auto ofFont = readings.find(font.name);
    if (ofFont == readings.end())
        return carried;
    for (const auto& [code, read] : ofFont->second) {
        std::optional<Unicode> text;
        bool agreed = true;
        for (const SourceReading& source : read) {
            if (!sameGlyph(font, code, source))
                continue;
            agreed = agreed && (!text || *text == source.text);
            text = source.text;
        }
        if (!text || !agreed)
            continue;
        // A CID's width says little of its glyph: where the engine reads a code as one
        // character other than the source's, it renumbered the glyphs, and nothing is carried.
        // But where the source's character is past Latin-1, as a ligature's (U+FB01 "ﬁ"), the
        // engine keeps its first byte alone ("û", U+00FB): that is its own misreading.
        const auto had = font.text.find(code);
        if (font.codeBytes == 2 && had != font.text.end() && had->second.size() == 2 &&
            text->size() == 2 && had->second != *text && !firstByteOnly(had->second, *text))
            return {};
        carried[code] = *text;
    }
    return carried;
}

// A stream of `data` in `pdf`, compressed already. Laying out a PDF for fast web view, qpdf
// tries every stream it would still have to compress once for each page that uses it, so a
// font's map that a hundred pages share would be compressed hundreds of times over.
QPDFObjectHandle compressedStream(QPDF& pdf, const std::string& data)
{
    Pl_Buffer compressed("compressed stream");
    Pl_Flate deflate("compressing a stream", &compressed, Pl_Flate::a_deflate);
    deflate.writeString(data);
    deflate.finish();
    QPDFObjectHandle stream = QPDFObjectHandle::newStream(&pdf);
    stream.replaceStreamData(compressed.getBufferSharedPointer(),
                             QPDFObjectHandle::newName("/FlateDecode"),
                             QPDFObjectHandle::newNull());
    return stream;
}

} // namespace

FontsCarriedOver CarryOverFonts(QPDF& source, QPDF& result)
{
    FontsCarriedOver carried;
    const SourceReadings readings = sourceReadings(source);
    forEachFont(result, [&](QPDFObjectHandle font, const FontReading& reading) {
        Mapping text = reading.text;
        bool changed = false;
        for (const auto& [code, unicode] : sourceText(reading, readings)) {
            Unicode& had = text[code];
            changed = changed || had != unicode;
            had = unicode;
        }
        if (!changed)
            return;
        font.replaceKey("/ToUnicode",
                        compressedStream(result, toUnicodeCMap(text, reading.codeBytes)));
        ++carried.textMaps;
    });

    // A CID-keyed font and a simple one of the same name are two fonts: the engine cannot draw
    // one with the other's glyphs.
    const auto kind = [](QPDFObjectHandle font) {
        return font.getKey("/Subtype").isNameAndEquals("/Type0") ? " (CID)" : "";
    };
    std::set<std::string> held;
    std::set<std::string> named;
    forEachFontDictionary(source, [&](QPDFObjectHandle font, const std::string& name) {
        (holdsProgram(font) ? held : named).insert(name + kind(font));
    });
    std::set<std::string> substituted;
    forEachFontDictionary(result, [&](QPDFObjectHandle font, const std::string& name) {
        const std::string key = name + kind(font);
        if (holdsProgram(font) && named.count(key) && !held.count(key) && !IsStandardFont(name))
            substituted.insert(name);
    });
    carried.substituted.assign(substituted.begin(), substituted.end());
    return carried;
}

namespace {

// Appearances drawn inside appearances: deeper than this, none is real.
constexpr int kDeepestForm = 8;

// A simple font a page can show every code of; a CID-keyed font's codes are its own matter, and
// a Type 3 font is drawn by the PDF itself.
bool simpleFont(QPDFObjectHandle font)
{
    QPDFObjectHandle subtype = font.getKey("/Subtype");
    return subtype.isNameAndEquals("/Type1") || subtype.isNameAndEquals("/MMType1") ||
           subtype.isNameAndEquals("/TrueType");
}

// Gathers the fonts of a form's resources without a program of their own, and those of the form
// XObjects they draw, each once.
class FormFontWalk
{
public:
    FormFontWalk(QPDF& pdf, bool embedAll) : m_pdf(pdf), m_embedAll(embedAll) {}

    void resources(QPDFObjectHandle dict, int depth = 0)
    {
        if (!dict.isDictionary() || depth > kDeepestForm)
            return;
        if (QPDFObjectHandle fonts = dict.getKey("/Font"); fonts.isDictionary()) {
            for (const std::string& key : fonts.getKeys())
                font(fonts, key);
        }
        if (QPDFObjectHandle forms = dict.getKey("/XObject"); forms.isDictionary()) {
            for (const std::string& key : forms.getKeys())
                drawing(forms.getKey(key), depth + 1);
        }
    }

    // An appearance stream, or a dictionary of them by state.
    void appearance(QPDFObjectHandle shown, int depth = 0)
    {
        if (shown.isStream())
            drawing(shown, depth);
        else if (shown.isDictionary() && depth == 0)
            for (const std::string& key : shown.getKeys())
                appearance(shown.getKey(key), depth + 1);
    }

    std::vector<QPDFObjectHandle> found() const { return m_found; }

private:
    void drawing(QPDFObjectHandle stream, int depth)
    {
        if (!stream.isStream() ||
            (stream.isIndirect() && !m_seen.insert(stream.getObjGen()).second))
            return;
        resources(stream.getDict().getKey("/Resources"), depth);
    }

    void font(QPDFObjectHandle fonts, const std::string& key)
    {
        QPDFObjectHandle font = fonts.getKey(key);
        if (!font.isDictionary() || font.getKey("/Subtype").isNameAndEquals("/Type3") ||
            holdsProgram(font) || (!m_embedAll && IsStandardFont(fontName(font))))
            return;
        // Replaced in its place later, it has to be one object wherever it is named.
        if (!font.isIndirect()) {
            font = m_pdf.makeIndirectObject(font);
            fonts.replaceKey(key, font);
        }
        if (m_seen.insert(font.getObjGen()).second)
            m_found.push_back(font);
    }

    QPDF& m_pdf;
    bool m_embedAll;
    std::set<QPDFObjGen> m_seen;
    std::vector<QPDFObjectHandle> m_found;
};

// A font a form names with one of the standard encodings is text in that encoding, and viewers
// read it so whatever its descriptor's flags say; word processors mark a TrueType font symbolic
// all the same (CUPS's forms ArialMT), and Ghostscript would then take its codes for Adobe's
// standard encoding's, drawing other glyphs above the ASCII range.
QPDFObjectHandle nonsymbolic(QPDFObjectHandle font)
{
    QPDFObjectHandle encoding = font.getKey("/Encoding");
    if (encoding.isDictionary())
        encoding = encoding.getKey("/BaseEncoding");
    QPDFObjectHandle descriptor = font.getKey("/FontDescriptor");
    QPDFObjectHandle flags =
        descriptor.isDictionary() ? descriptor.getKey("/Flags") : QPDFObjectHandle::newNull();
    if (!flags.isInteger() || !(encoding.isNameAndEquals("/WinAnsiEncoding") ||
                                encoding.isNameAndEquals("/MacRomanEncoding") ||
                                encoding.isNameAndEquals("/StandardEncoding")))
        return font;
    constexpr long long kSymbolic = 4;
    constexpr long long kNonsymbolic = 32;
    descriptor.replaceKey(
        "/Flags", QPDFObjectHandle::newInteger((flags.getIntValue() & ~kSymbolic) | kNonsymbolic));
    return font;
}

// The codes a simple font's page may show: its first to its last, from the space on.
std::pair<int, int> codeRange(QPDFObjectHandle font)
{
    QPDFObjectHandle first = font.getKey("/FirstChar");
    QPDFObjectHandle last = font.getKey("/LastChar");
    return {std::max(32, first.isInteger() ? first.getIntValueAsInt() : 32),
            std::min(255, last.isInteger() ? last.getIntValueAsInt() : 255)};
}

// The fonts a sampler shows, in its order.
std::vector<QPDFObjectHandle> unembeddedFormFonts(QPDF& pdf, bool embedAll)
{
    FormFontWalk walk(pdf, embedAll);
    QPDFObjectHandle form = pdf.getRoot().getKey("/AcroForm");
    if (!form.isDictionary())
        return {};
    walk.resources(form.getKey("/DR"));
    QPDFAcroFormDocumentHelper fields(pdf);
    for (QPDFFormFieldObjectHelper& field : fields.getFormFields())
        walk.resources(field.getObjectHandle().getKey("/DR"));
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        for (QPDFAnnotationObjectHelper& widget : fields.getWidgetAnnotationsForPage(page)) {
            QPDFObjectHandle annot = widget.getObjectHandle();
            walk.resources(annot.getKey("/DR"));
            if (QPDFObjectHandle looks = annot.getKey("/AP"); looks.isDictionary()) {
                for (const char* look : {"/N", "/R", "/D"})
                    walk.appearance(looks.getKey(look));
            }
        }
    }
    return walk.found();
}

} // namespace

int WriteFormFontSampler(QPDF& pdf, bool embedAll, const std::string& path)
{
    const std::vector<QPDFObjectHandle> fonts = unembeddedFormFonts(pdf, embedAll);
    if (fonts.empty())
        return 0;
    // A page a font: the engine names the fonts of its pages as it likes.
    QPDF sampler;
    sampler.emptyPDF();
    for (QPDFObjectHandle font : fonts) {
        QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
        std::string content;
        if (simpleFont(font)) {
            resources.replaceKey("/Font",
                                 QPDFObjectHandle::newDictionary(
                                     {{"/F", nonsymbolic(sampler.copyForeignObject(font))}}));
            const auto [first, last] = codeRange(font);
            std::string codes;
            for (int code = first; code <= last; ++code)
                codes += char(code);
            content = "BT /F 2 Tf 4 4 Td " + QPDFObjectHandle::newString(codes).unparseBinary() +
                      " Tj ET\n";
        }
        QPDFObjectHandle page = sampler.makeIndirectObject(QPDFObjectHandle::newDictionary(
            {{"/Type", QPDFObjectHandle::newName("/Page")},
             {"/MediaBox", QPDFObjectHandle::parse("[0 0 612 792]")},
             {"/Resources", resources},
             {"/Contents", QPDFObjectHandle::newStream(&sampler, content)}}));
        QPDFPageDocumentHelper(sampler).addPage(QPDFPageObjectHelper(page), false);
    }
    QPDFWriter writer(sampler, path.c_str());
    writer.write();
    return static_cast<int>(fonts.size());
}

FormFontsEmbedded EmbedSampledFormFonts(QPDF& pdf, bool embedAll, const std::string& sampled)
{
    const std::vector<QPDFObjectHandle> fonts = unembeddedFormFonts(pdf, embedAll);
    QPDF engine;
    std::vector<QPDFPageObjectHelper> pages;
    if (!sampled.empty()) {
        engine.setSuppressWarnings(true);
        engine.processFile(sampled.c_str());
        // The fonts are small, and the sampler's file goes before the result is written.
        engine.setImmediateCopyFrom(true);
        pages = QPDFPageDocumentHelper(engine).getAllPages();
    }
    // The one font the engine put on the sampler's page for the font `i`.
    const auto made = [&pages](std::size_t i) {
        QPDFObjectHandle on = i < pages.size()
                                  ? pages[i].getAttribute("/Resources", false).getKey("/Font")
                                  : QPDFObjectHandle::newNull();
        return on.isDictionary() && on.getKeys().size() == 1 ? on.getKey(*on.getKeys().begin())
                                                             : QPDFObjectHandle::newNull();
    };
    FormFontsEmbedded result;
    std::set<std::string> standIns;
    std::set<std::string> notEmbedded;
    for (std::size_t i = 0; i < fonts.size(); ++i) {
        QPDFObjectHandle font = fonts[i];
        const std::string name = fontName(font);
        QPDFObjectHandle embedded = made(i);
        if (!simpleFont(font) || !embedded.isDictionary() || !holdsProgram(embedded)) {
            notEmbedded.insert(name.empty() ? "?" : name);
            continue;
        }
        QPDFObjectHandle copy = pdf.copyForeignObject(embedded);
        // The source's own reading of its codes, which the engine writes anew from glyph names.
        QPDFObjectHandle text = font.getKey("/ToUnicode");
        for (const std::string& key : font.getKeys())
            font.removeKey(key);
        for (const std::string& key : copy.getKeys())
            font.replaceKey(key, copy.getKey(key));
        if (text.isStream())
            font.replaceKey("/ToUnicode", text);
        ++result.embedded;
        if (!IsStandardFont(name))
            standIns.insert(name);
    }
    result.standIns.assign(standIns.begin(), standIns.end());
    result.notEmbedded.assign(notEmbedded.begin(), notEmbedded.end());
    return result;
}

} // namespace convert
