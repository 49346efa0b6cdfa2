#include "convert/BaseEncodings.h"

#include <array>
#include <vector>

namespace convert {

namespace {

// Each encoding's glyph names for the codes from 32 up, as Ghostscript defines them; every code
// below 32 is .notdef in all three.
constexpr int kFirstNamed = 32;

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

std::vector<std::string_view> splitNames(std::string_view names)
{
    std::vector<std::string_view> split;
    while (!names.empty()) {
        const std::size_t end = std::min(names.find(' '), names.size());
        split.push_back(names.substr(0, end));
        names.remove_prefix(std::min(end + 1, names.size()));
    }
    return split;
}

} // namespace

std::string_view BaseEncodingGlyph(std::string_view encoding, int code)
{
    static const std::array<std::vector<std::string_view>, 3> names = {
        splitNames(kStandard), splitNames(kWinAnsi), splitNames(kMacRoman)};
    const std::vector<std::string_view>* table = encoding == "/StandardEncoding"   ? &names[0]
                                                 : encoding == "/WinAnsiEncoding"  ? &names[1]
                                                 : encoding == "/MacRomanEncoding" ? &names[2]
                                                                                   : nullptr;
    if (table == nullptr || code < kFirstNamed)
        return {};
    const auto at = static_cast<std::size_t>(code - kFirstNamed);
    if (at >= table->size() || (*table)[at] == ".notdef")
        return {};
    return (*table)[at];
}

} // namespace convert
