/*
 * Answers two questions about simple fonts: which glyph name a named base encoding gives a
 * character code, and which Unicode text a glyph name stands for. The encodings are kept as
 * space-separated name lists, cut into vectors on the first encoding lookup and indexed by code
 * from then on. Glyph names are resolved piece by piece, first in a sorted table and then by
 * reading the hex digits in names of the "uni" and "u" forms. The two lookups don't call each
 * other, but the name the first returns is in the form the second takes. Both report an unknown
 * input as an empty result rather than an error.
 */
#include "convert/BaseEncodings.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace convert {

namespace {

// Each encoding's glyph names for the codes from 32 up, as Ghostscript defines them; every code
// below 32 is .notdef in all three.
constexpr int kFirstNamed = 32;

// A name's position is its code less 32, so .notdef has to hold the place of each unused code;
// dropping one would shift every name after it. The pieces are joined by the compiler, so each
// line but the last needs its closing space, or two names would fuse into one. Here code 39 is
// quoteright and 96 is quoteleft, where the other two lists have quotesingle and grave.
constexpr std::string_view kStandard =
    "space exclam quotedbl numbersign dollar percent ampersand quoteright parenleft "
    "parenright asterisk plus comma hyphen period slash zero one two three four five six "
    "seven eight nine colon semicolon less equal greater question at A B C D E F G H I J K L "
    "M N O P Q R S T U V W X Y Z bracketleft backslash bracketright asciicircum underscore "
    "quoteleft a b c d e f g h i j k l m n o p q r s t u v w x y z braceleft bar braceright "
    "asciitilde .notdef .notdef .notdef .notdef .notdef .notdef .notdef .notdef .notdef "
    ".notdef .notdef .notdef .notdef .notdef .notdef .notdef .notdef .notdef .notdef .notdef "
    ".notdef .notdef .notdef .notdef .notdef .notdef .notdef .notdef .notdef .notdef .notdef "
    ".notdef .notdef .notdef exclamdown cent sterling fraction yen florin section currency "
    "quotesingle quotedblleft guillemotleft guilsinglleft guilsinglright fi fl .notdef endash "
    "dagger daggerdbl periodcentered .notdef paragraph bullet quotesinglbase quotedblbase "
    "quotedblright guillemotright ellipsis perthousand .notdef questiondown .notdef grave "
    "acute circumflex tilde macron breve dotaccent dieresis .notdef ring cedilla .notdef "
    "hungarumlaut ogonek caron emdash .notdef .notdef .notdef .notdef .notdef .notdef .notdef "
    ".notdef .notdef .notdef .notdef .notdef .notdef .notdef .notdef .notdef AE .notdef "
    "ordfeminine .notdef .notdef .notdef .notdef Lslash Oslash OE ordmasculine .notdef "
    ".notdef .notdef .notdef .notdef ae .notdef .notdef .notdef dotlessi .notdef .notdef "
    "lslash oslash oe germandbls .notdef .notdef .notdef .notdef";

// This list has no .notdef: codes without a character of their own, such as 127 and 129, carry
// bullet instead. Names may repeat, so a name doesn't lead back to a single code: space stands at
// 32 and 160, hyphen at 45 and 173.
constexpr std::string_view kWinAnsi =
    "space exclam quotedbl numbersign dollar percent ampersand quotesingle parenleft "
    "parenright asterisk plus comma hyphen period slash zero one two three four five six "
    "seven eight nine colon semicolon less equal greater question at A B C D E F G H I J K L "
    "M N O P Q R S T U V W X Y Z bracketleft backslash bracketright asciicircum underscore "
    "grave a b c d e f g h i j k l m n o p q r s t u v w x y z braceleft bar braceright "
    "asciitilde bullet Euro bullet quotesinglbase florin quotedblbase ellipsis dagger "
    "daggerdbl circumflex perthousand Scaron guilsinglleft OE bullet Zcaron bullet bullet "
    "quoteleft quoteright quotedblleft quotedblright bullet endash emdash tilde trademark "
    "scaron guilsinglright oe bullet zcaron Ydieresis space exclamdown cent sterling currency "
    "yen brokenbar section dieresis copyright ordfeminine guillemotleft logicalnot hyphen "
    "registered macron degree plusminus twosuperior threesuperior acute mu paragraph "
    "periodcentered cedilla onesuperior ordmasculine guillemotright onequarter onehalf "
    "threequarters questiondown Agrave Aacute Acircumflex Atilde Adieresis Aring AE Ccedilla "
    "Egrave Eacute Ecircumflex Edieresis Igrave Iacute Icircumflex Idieresis Eth Ntilde "
    "Ograve Oacute Ocircumflex Otilde Odieresis multiply Oslash Ugrave Uacute Ucircumflex "
    "Udieresis Yacute Thorn germandbls agrave aacute acircumflex atilde adieresis aring ae "
    "ccedilla egrave eacute ecircumflex edieresis igrave iacute icircumflex idieresis eth "
    "ntilde ograve oacute ocircumflex otilde odieresis divide oslash ugrave uacute "
    "ucircumflex udieresis yacute thorn ydieresis";

// The upper half is ordered quite differently from the WinAnsi list: code 128 is Adieresis here
// and Euro there. The second space belongs to code 202, and the list ends with caron at 255.
constexpr std::string_view kMacRoman =
    "space exclam quotedbl numbersign dollar percent ampersand quotesingle parenleft "
    "parenright asterisk plus comma hyphen period slash zero one two three four five six "
    "seven eight nine colon semicolon less equal greater question at A B C D E F G H I J K L "
    "M N O P Q R S T U V W X Y Z bracketleft backslash bracketright asciicircum underscore "
    "grave a b c d e f g h i j k l m n o p q r s t u v w x y z braceleft bar braceright "
    "asciitilde .notdef Adieresis Aring Ccedilla Eacute Ntilde Odieresis Udieresis aacute "
    "agrave acircumflex adieresis atilde aring ccedilla eacute egrave ecircumflex edieresis "
    "iacute igrave icircumflex idieresis ntilde oacute ograve ocircumflex odieresis otilde "
    "uacute ugrave ucircumflex udieresis dagger degree cent sterling section bullet paragraph "
    "germandbls registered copyright trademark acute dieresis .notdef AE Oslash .notdef "
    "plusminus .notdef .notdef yen mu .notdef .notdef .notdef .notdef .notdef ordfeminine "
    "ordmasculine .notdef ae oslash questiondown exclamdown logicalnot .notdef florin .notdef "
    ".notdef guillemotleft guillemotright ellipsis space Agrave Atilde Otilde OE oe endash "
    "emdash quotedblleft quotedblright quoteleft quoteright divide .notdef ydieresis "
    "Ydieresis fraction currency guilsinglleft guilsinglright fi fl daggerdbl periodcentered "
    "quotesinglbase quotedblbase perthousand Acircumflex Ecircumflex Aacute Edieresis Egrave "
    "Iacute Icircumflex Idieresis Igrave Oacute Ocircumflex .notdef Ograve Uacute Ucircumflex "
    "Ugrave dotlessi circumflex tilde macron breve dotaccent ring cedilla hungarumlaut ogonek "
    "caron";

// Cuts a list at its spaces without copying: the results point into the characters passed in,
// which must outlive them. The base encoding lists are string literals, so that holds for the
// whole run. Two spaces in a row would give an empty entry and move the later names up by one
// code.
std::vector<std::string_view> splitNames(std::string_view names)
{
    std::vector<std::string_view> split;
    while (!names.empty()) {
        // After the last name find returns npos, which min turns into the length of what is left.
        const std::size_t end = std::min(names.find(' '), names.size());
        split.push_back(names.substr(0, end));
        // Skips the name and its space. The last name has no space after it, and remove_prefix
        // must not be asked for more than the view holds, hence the min.
        names.remove_prefix(std::min(end + 1, names.size()));
    }
    return split;
}

// The characters of the glyphs the base encodings name and of the common ligatures, as the
// Adobe Glyph List gives them, sorted by name.
constexpr std::pair<std::string_view, char32_t> kGlyphCharacters[] = {
    {"A", 0x0041},
    {"AE", 0x00C6},
    {"Aacute", 0x00C1},
    {"Acircumflex", 0x00C2},
    {"Adieresis", 0x00C4},
    {"Agrave", 0x00C0},
    {"Aring", 0x00C5},
    {"Atilde", 0x00C3},
    {"B", 0x0042},
    {"C", 0x0043},
    {"Ccedilla", 0x00C7},
    {"D", 0x0044},
    {"E", 0x0045},
    {"Eacute", 0x00C9},
    {"Ecircumflex", 0x00CA},
    {"Edieresis", 0x00CB},
    {"Egrave", 0x00C8},
    {"Eth", 0x00D0},
    {"Euro", 0x20AC},
    {"F", 0x0046},
    {"G", 0x0047},
    {"H", 0x0048},
    {"I", 0x0049},
    {"Iacute", 0x00CD},
    {"Icircumflex", 0x00CE},
    {"Idieresis", 0x00CF},
    {"Igrave", 0x00CC},
    {"J", 0x004A},
    {"K", 0x004B},
    {"L", 0x004C},
    {"Lslash", 0x0141},
    {"M", 0x004D},
    {"N", 0x004E},
    {"Ntilde", 0x00D1},
    {"O", 0x004F},
    {"OE", 0x0152},
    {"Oacute", 0x00D3},
    {"Ocircumflex", 0x00D4},
    {"Odieresis", 0x00D6},
    {"Ograve", 0x00D2},
    {"Oslash", 0x00D8},
    {"Otilde", 0x00D5},
    {"P", 0x0050},
    {"Q", 0x0051},
    {"R", 0x0052},
    {"S", 0x0053},
    {"Scaron", 0x0160},
    {"T", 0x0054},
    {"Thorn", 0x00DE},
    {"U", 0x0055},
    {"Uacute", 0x00DA},
    {"Ucircumflex", 0x00DB},
    {"Udieresis", 0x00DC},
    {"Ugrave", 0x00D9},
    {"V", 0x0056},
    {"W", 0x0057},
    {"X", 0x0058},
    {"Y", 0x0059},
    {"Yacute", 0x00DD},
    {"Ydieresis", 0x0178},
    {"Z", 0x005A},
    {"Zcaron", 0x017D},
    {"a", 0x0061},
    {"aacute", 0x00E1},
    {"acircumflex", 0x00E2},
    {"acute", 0x00B4},
    {"adieresis", 0x00E4},
    {"ae", 0x00E6},
    {"agrave", 0x00E0},
    {"ampersand", 0x0026},
    {"aring", 0x00E5},
    {"asciicircum", 0x005E},
    {"asciitilde", 0x007E},
    {"asterisk", 0x002A},
    {"at", 0x0040},
    {"atilde", 0x00E3},
    {"b", 0x0062},
    {"backslash", 0x005C},
    {"bar", 0x007C},
    {"braceleft", 0x007B},
    {"braceright", 0x007D},
    {"bracketleft", 0x005B},
    {"bracketright", 0x005D},
    {"breve", 0x02D8},
    {"brokenbar", 0x00A6},
    {"bullet", 0x2022},
    {"c", 0x0063},
    {"caron", 0x02C7},
    {"ccedilla", 0x00E7},
    {"cedilla", 0x00B8},
    {"cent", 0x00A2},
    {"circumflex", 0x02C6},
    {"colon", 0x003A},
    {"comma", 0x002C},
    {"copyright", 0x00A9},
    {"currency", 0x00A4},
    {"d", 0x0064},
    {"dagger", 0x2020},
    {"daggerdbl", 0x2021},
    {"degree", 0x00B0},
    {"dieresis", 0x00A8},
    {"divide", 0x00F7},
    {"dollar", 0x0024},
    {"dotaccent", 0x02D9},
    {"dotlessi", 0x0131},
    {"dotlessj", 0xF6BE},
    {"e", 0x0065},
    {"eacute", 0x00E9},
    {"ecircumflex", 0x00EA},
    {"edieresis", 0x00EB},
    {"egrave", 0x00E8},
    {"eight", 0x0038},
    {"ellipsis", 0x2026},
    {"emdash", 0x2014},
    {"endash", 0x2013},
    {"equal", 0x003D},
    {"eth", 0x00F0},
    {"exclam", 0x0021},
    {"exclamdown", 0x00A1},
    {"f", 0x0066},
    {"ff", 0xFB00},
    {"ffi", 0xFB03},
    {"ffl", 0xFB04},
    {"fi", 0xFB01},
    {"five", 0x0035},
    {"fl", 0xFB02},
    {"florin", 0x0192},
    {"four", 0x0034},
    {"fraction", 0x2044},
    {"g", 0x0067},
    {"germandbls", 0x00DF},
    {"grave", 0x0060},
    {"greater", 0x003E},
    {"guillemotleft", 0x00AB},
    {"guillemotright", 0x00BB},
    {"guilsinglleft", 0x2039},
    {"guilsinglright", 0x203A},
    {"h", 0x0068},
    {"hungarumlaut", 0x02DD},
    {"hyphen", 0x002D},
    {"i", 0x0069},
    {"iacute", 0x00ED},
    {"icircumflex", 0x00EE},
    {"idieresis", 0x00EF},
    {"igrave", 0x00EC},
    {"j", 0x006A},
    {"k", 0x006B},
    {"l", 0x006C},
    {"less", 0x003C},
    {"logicalnot", 0x00AC},
    {"lslash", 0x0142},
    {"m", 0x006D},
    {"macron", 0x00AF},
    {"minus", 0x2212},
    {"mu", 0x00B5},
    {"multiply", 0x00D7},
    {"n", 0x006E},
    {"nbspace", 0x00A0},
    {"nine", 0x0039},
    {"ntilde", 0x00F1},
    {"numbersign", 0x0023},
    {"o", 0x006F},
    {"oacute", 0x00F3},
    {"ocircumflex", 0x00F4},
    {"odieresis", 0x00F6},
    {"oe", 0x0153},
    {"ogonek", 0x02DB},
    {"ograve", 0x00F2},
    {"one", 0x0031},
    {"onehalf", 0x00BD},
    {"onequarter", 0x00BC},
    {"onesuperior", 0x00B9},
    {"ordfeminine", 0x00AA},
    {"ordmasculine", 0x00BA},
    {"oslash", 0x00F8},
    {"otilde", 0x00F5},
    {"p", 0x0070},
    {"paragraph", 0x00B6},
    {"parenleft", 0x0028},
    {"parenright", 0x0029},
    {"percent", 0x0025},
    {"period", 0x002E},
    {"periodcentered", 0x00B7},
    {"perthousand", 0x2030},
    {"plus", 0x002B},
    {"plusminus", 0x00B1},
    {"q", 0x0071},
    {"question", 0x003F},
    {"questiondown", 0x00BF},
    {"quotedbl", 0x0022},
    {"quotedblbase", 0x201E},
    {"quotedblleft", 0x201C},
    {"quotedblright", 0x201D},
    {"quoteleft", 0x2018},
    {"quoteright", 0x2019},
    {"quotesinglbase", 0x201A},
    {"quotesingle", 0x0027},
    {"r", 0x0072},
    {"registered", 0x00AE},
    {"ring", 0x02DA},
    {"s", 0x0073},
    {"scaron", 0x0161},
    {"section", 0x00A7},
    {"semicolon", 0x003B},
    {"seven", 0x0037},
    {"sfthyphen", 0x00AD},
    {"six", 0x0036},
    {"slash", 0x002F},
    {"space", 0x0020},
    {"sterling", 0x00A3},
    {"t", 0x0074},
    {"thorn", 0x00FE},
    {"three", 0x0033},
    {"threequarters", 0x00BE},
    {"threesuperior", 0x00B3},
    {"tilde", 0x02DC},
    {"trademark", 0x2122},
    {"two", 0x0032},
    {"twosuperior", 0x00B2},
    {"u", 0x0075},
    {"uacute", 0x00FA},
    {"ucircumflex", 0x00FB},
    {"udieresis", 0x00FC},
    {"ugrave", 0x00F9},
    {"underscore", 0x005F},
    {"v", 0x0076},
    {"w", 0x0077},
    {"x", 0x0078},
    {"y", 0x0079},
    {"yacute", 0x00FD},
    {"ydieresis", 0x00FF},
    {"yen", 0x00A5},
    {"z", 0x007A},
    {"zcaron", 0x017E},
    {"zero", 0x0030},
};

// A character a hex number names, if it is one: not a surrogate, not past Unicode.
std::optional<char32_t> hexCharacter(std::string_view digits)
{
    // Nothing here guards against overflow: more than eight digits would push the first ones out
    // of the 32 bits. The callers pass four to six.
    char32_t c = 0;
    for (const char d : digits) {
        // Only capital A to F count as hex digits, so "00E9" is read and "00e9" is refused.
        const int value = d >= '0' && d <= '9' ? d - '0' : d >= 'A' && d <= 'F' ? d - 'A' + 10 : -1;
        if (value < 0)
            return std::nullopt;
        // The shift binds tighter than the or, so each digit is appended at the low end: "20AC"
        // goes through 0x2, 0x20 and 0x20A to 0x20AC.
        c = c << 4 | char32_t(value);
    }
    // Without the test for no digits, an empty string would come back as character 0. The upper
    // limit matters because six digits can reach 0xFFFFFF.
    if (digits.empty() || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
        return std::nullopt;
    return c;
}

// The characters one part of a glyph's name stands for.
std::u32string componentText(std::string_view part)
{
    // The binary search needs the table in plain byte order, where capitals come before small
    // letters: "AE" stands before "Aacute". An entry added out of order could make itself or
    // others impossible to find.
    const auto known =
        std::lower_bound(std::begin(kGlyphCharacters), std::end(kGlyphCharacters), part,
                         [](const std::pair<std::string_view, char32_t>& entry,
                            std::string_view name) { return entry.first < name; });
    // The search stops at the first entry not less than the name, which may be a neighbour:
    // "Abreve" lands on "Acircumflex". Only an exact match counts, and the end has to be ruled out
    // before the entry is read.
    if (known != std::end(kGlyphCharacters) && known->first == part)
        return std::u32string(1, known->second);
    std::u32string text;
    // A bare "uni" is kept out by the length test, since zero digits would also divide by four. A
    // name such as "uni41" falls through to the "u" form, where the "n" is refused as a digit.
    if (part.size() > 3 && part.substr(0, 3) == "uni" && (part.size() - 3) % 4 == 0) {
        // Starts just past "uni" and takes four digits a character: "uni00410042" is read at 3 and
        // 7 and gives "AB". The length test above ensures the last group is whole.
        for (std::size_t at = 3; at < part.size(); at += 4) {
            const std::optional<char32_t> c = hexCharacter(part.substr(at, 4));
            // One bad group drops the whole name, so "uni0041D800" gives nothing rather than a
            // lone "A".
            if (!c)
                return {};
            text += *c;
        }
    } else if (part.size() >= 5 && part.size() <= 7 && part[0] == 'u') {
        // The length limits leave four to six digits for a single character, so "u1F600" gives
        // U+1F600. A refused number leaves the text empty.
        if (const std::optional<char32_t> c = hexCharacter(part.substr(1)))
            text += *c;
    }
    // Empty means the name is not understood; GlyphText relies on that to give up.
    return text;
}

} // namespace

// Splits a name into its parts at the underscores and joins their texts. "f_i.alt" loses its
// suffix and gives the two characters "fi", while the single name "fi" gives the one ligature
// character U+FB01.
std::u32string GlyphText(std::string_view glyph)
{
    // With no dot, find returns npos and the whole name is kept. ".notdef" becomes empty here, so
    // it ends with no text.
    glyph = glyph.substr(0, glyph.find('.'));
    std::u32string text;
    while (!glyph.empty()) {
        const std::size_t end = std::min(glyph.find('_'), glyph.size());
        const std::u32string part = componentText(glyph.substr(0, end));
        // A partial text is never returned: one unknown part empties the result. An empty part
        // counts as unknown too, so "f__i" gives nothing.
        if (part.empty())
            return {};
        text += part;
        // A closing underscore is swallowed with the part before it, so "f_" gives the same text
        // as "f".
        glyph.remove_prefix(std::min(end + 1, glyph.size()));
    }
    return text;
}

// The encoding must be spelled as a PDF name with its leading slash; "WinAnsiEncoding" alone
// matches nothing. The view returned points into a string literal, so it stays valid and the
// caller has nothing to free.
std::string_view BaseEncodingGlyph(std::string_view encoding, int code)
{
    // Built once, on the first call, and the language makes that safe when several threads arrive
    // together. The order here must match the indexes chosen below.
    static const std::array<std::vector<std::string_view>, 3> names = {
        splitNames(kStandard), splitNames(kWinAnsi), splitNames(kMacRoman)};
    const std::vector<std::string_view>* table = encoding == "/StandardEncoding"   ? &names[0]
                                                 : encoding == "/WinAnsiEncoding"  ? &names[1]
                                                 : encoding == "/MacRomanEncoding" ? &names[2]
                                                                                   : nullptr;
    // Turning away codes below 32, negative ones included, keeps the subtraction that follows from
    // going below zero.
    if (table == nullptr || code < kFirstNamed)
        return {};
    // Code 65 becomes index 33, which is "A" in all three lists.
    const auto at = static_cast<std::size_t>(code - kFirstNamed);
    // The size test has to come first, as it protects the element access; it also turns away codes
    // above 255. An unused code gives the same empty answer: 128 is .notdef in the standard list.
    if (at >= table->size() || (*table)[at] == ".notdef")
        return {};
    return (*table)[at];
}

} // namespace convert
