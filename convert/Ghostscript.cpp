#include "convert/Ghostscript.h"

#include <algorithm>
#include <array>

#include <QString>
#include <cstdio>
#include <glob.h>
#include <random>
#include <sstream>
#include <sys/stat.h>

extern char** environ;

namespace convert {

namespace {

constexpr const char* kBase14 =
    " /Courier /Courier-Bold /Courier-Oblique /Courier-BoldOblique /Helvetica /Helvetica-Bold"
    " /Helvetica-Oblique /Helvetica-BoldOblique /Times-Roman /Times-Bold /Times-Italic"
    " /Times-BoldItalic /Symbol /ZapfDingbats";

std::string flag(const char* name, bool value)
{
    return std::string("-d") + name + (value ? "=true" : "=false");
}

std::string number(const char* name, int value)
{
    return std::string("-d") + name + "=" + std::to_string(value);
}

const char* downsampleType(const std::string& downsample)
{
    if (downsample == "average")
        return "/Average";
    if (downsample == "subsample")
        return "/Subsample";
    return "/Bicubic";
}

std::string jpegDictionary(const std::string& quality)
{
    const JpegLevel level = JpegLevelFor(quality);
    const std::string sampling = level.subsampled ? "[2 1 1 2]" : "[1 1 1 1]";
    return "<< /QFactor " + std::to_string(level.qFactor).substr(0, 4) + " /Blend 1 /HSamples " +
           sampling + " /VSamples " + sampling + " >>";
}

// "%" in OutputFile is a page-number format: doubled, it is a plain percent sign.
std::string outputFileName(const std::string& path)
{
    std::string out;
    for (const char c : path) {
        out += c;
        if (c == '%')
            out += '%';
    }
    return out;
}

std::string randomHex()
{
    std::random_device rd;
    std::string out;
    for (int i = 0; i < 4; ++i) {
        char buf[9];
        std::snprintf(buf, sizeof buf, "%08x", rd());
        out += buf;
    }
    return out;
}

// The title for a document that has none; its own, read later from a PDF source, wins. Under
// PDF/A none is given: Ghostscript must repeat it in the XMP metadata and gives up on anything
// but plain ASCII without parentheses, so the converter sets it in both places afterwards.
std::string titleMark(const std::string& title, bool pdfa)
{
    if (title.empty() || pdfa)
        return {};
    const bool ascii = std::all_of(title.begin(), title.end(), [](char c) {
        return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7f;
    });
    return " [ /Title " + (ascii ? PostScriptString(title) : PdfTextString(title)) +
           " /DOCINFO pdfmark";
}

using Arguments = std::vector<std::string>;

// The standard the file follows, PDF/A or none, and the PDF version that comes with it.
void addDocumentKind(Arguments& a, const GhostscriptJob& job, int pdfa)
{
    const presets::PresetSettings& s = job.settings;
    // Ghostscript's PDF reader leaves a PDF's unembedded standard fonts unembedded unless the
    // whole /printer set is chosen; what else that set changes is set back explicitly below.
    if (s.fonts.embedAll || pdfa > 0)
        a.push_back("-dPDFSETTINGS=/printer");
    // Turning each page by the direction of its text suits PostScript, which has no other word
    // on it; a PDF's pages are shown as their author set them, /Rotate included.
    a.push_back(std::string("-dAutoRotatePages=") + (job.keepRotation ? "/None" : "/PageByPage"));
    if (pdfa > 0) {
        a.push_back(number("PDFA", pdfa));
        // Abort rather than drop content the standard forbids: nothing of the document is lost
        // silently, and the user learns why the file is not PDF/A.
        a.push_back("-dPDFACompatibilityPolicy=2");
        if (!job.iccProfile.empty())
            a.push_back("--permit-file-read=" + job.iccProfile);
    }
    // PDF/A-1 is PDF 1.4 whatever the preset says; PDF/A-2 and -3 are PDF 1.7.
    a.push_back("-dCompatibilityLevel=" + (pdfa == 1  ? std::string("1.4")
                                           : pdfa > 1 ? std::string("1.7")
                                                      : s.general.compatibility));
    // Fast web view is qpdf's work afterwards: Ghostscript's own linearization is not reliable.
}

void addPaper(Arguments& a, const std::string& pageSize)
{
    if (pageSize.empty())
        return;
    // FitPage scales every kind of input, PostScript included, with its aspect kept.
    a.push_back("-sPAPERSIZE=" + pageSize);
    a.push_back(flag("FIXEDMEDIA", true));
    a.push_back(flag("FitPage", true));
}

void addImages(Arguments& a, const presets::PresetSettings::Images& images)
{
    // A JPEG that is neither downsampled nor converted is copied as it is, whatever the
    // preset's compression: encoding it again could only lose.
    a.push_back(flag("PassThroughJPEGImages", true));
    const bool downsample = images.downsample != "none";
    for (const char* kind : {"Color", "Gray", "Mono"}) {
        const std::string k = kind;
        const int dpi = k == "Color"  ? images.colorResolution
                        : k == "Gray" ? images.grayResolution
                                      : images.monoResolution;
        a.push_back(flag(("Downsample" + k + "Images").c_str(), downsample));
        a.push_back(number((k + "ImageResolution").c_str(), dpi));
        a.push_back("-d" + k + "ImageDownsampleType=" +
                    (k == "Mono" ? "/Subsample" : downsampleType(images.downsample)));
        if (k != "Mono") {
            a.push_back(flag(("AutoFilter" + k + "Images").c_str(), false));
            a.push_back("-d" + k + "ImageFilter=" +
                        (images.compression == "jpeg" ? "/DCTEncode" : "/FlateEncode"));
        }
    }
}

void addFontsAndColours(Arguments& a, const presets::PresetSettings& s)
{
    // Every font is embedded but, when the preset allows it, the standard 14 (NeverEmbed in the
    // distiller parameters): a font a reader may not have must travel with the document.
    a.push_back(flag("EmbedAllFonts", true));
    a.push_back(flag("SubsetFonts", s.fonts.subset));
    a.push_back(number("MaxSubsetPct", s.fonts.subsetBelowPercent));

    const std::string& conversion = s.color.conversion;
    a.push_back("-sColorConversionStrategy=" + std::string(ConvertsToSrgb(s)      ? "RGB"
                                                           : conversion == "gray" ? "Gray"
                                                           : conversion == "CMYK"
                                                               ? "CMYK"
                                                               : "LeaveColorUnchanged"));
    a.push_back(flag("PreserveOverprintSettings", s.color.preserveOverprint));
}

// Restrictions only, no password to open: the owner password is random and unused. Printing
// and copying stay allowed; editing as the preset says.
void addRestrictions(Arguments& a, bool allowEditing)
{
    int permissions = -4;
    if (!allowEditing)
        permissions &= ~(8 | 32 | 256 | 1024);
    a.push_back("-sOwnerPassword=" + randomHex());
    a.push_back(number("EncryptionR", 3));
    a.push_back(number("KeyLength", 128));
    a.push_back(number("Permissions", permissions));
}

void addPageSelection(Arguments& a, const GhostscriptJob& job)
{
    if (job.eps)
        a.push_back(flag("EPSCrop", true));
    if (job.resolution > 0)
        a.push_back("-r" + std::to_string(job.resolution));
    if (job.lastPage > 0)
        a.push_back(number("LastPage", job.lastPage));
}

std::string distillerParameters(const presets::PresetSettings& s, int pdfa)
{
    // Ghostscript never embeds the base 14 fonts by default; a preset that embeds every font
    // means those too, so the page looks the same where they are not installed.
    std::string params =
        std::string("<< /NeverEmbed [") + (s.fonts.embedAll || pdfa > 0 ? "" : kBase14) + " ]";
    if (s.images.compression == "jpeg") {
        const std::string dict = jpegDictionary(s.images.quality);
        params += " /ColorImageDict " + dict + " /GrayImageDict " + dict;
    }
    return params + " >> setdistillerparams";
}

// The output, then the distiller parameters and the title as PostScript around the input.
void addOutputAndInput(Arguments& a, const GhostscriptJob& job, int pdfa)
{
    a.push_back("-sOutputFile=" + outputFileName(job.output));
    if (pdfa > 0 && !job.pdfaDefinition.empty())
        a.push_back(job.pdfaDefinition);
    a.push_back("-c");
    const std::string title = titleMark(job.title, pdfa > 0);
    a.push_back(distillerParameters(job.settings, pdfa) + (job.titleAfterInput ? "" : title));
    a.push_back("-f");
    a.push_back(job.input);
    if (job.titleAfterInput && !title.empty()) {
        a.push_back("-c");
        a.push_back(title);
    }
}

} // namespace

bool ConvertsToSrgb(const presets::PresetSettings& s)
{
    return s.pdfaPart() > 0 || s.color.conversion == "sRGB";
}

// The steps follow Ghostscript's own distiller presets (/screen 0.76 with 2x2 chroma sampling
// up to /prepress 0.15 without).
JpegLevel JpegLevelFor(const std::string& quality)
{
    const double q = quality == "maximum"   ? 0.15
                     : quality == "high"    ? 0.4
                     : quality == "low"     ? 0.9
                     : quality == "minimum" ? 1.3
                                            : 0.76;
    // libjpeg scales its tables by 200 - 2 × quality per cent from 50 up, 5000 / quality below:
    // a QFactor of 1 is quality 50.
    const int ijg = q <= 1 ? int(100 - 50 * q) : int(50 / q);
    return {q, quality != "maximum" && quality != "high", ijg};
}

std::vector<std::string> GhostscriptArguments(const GhostscriptJob& job)
{
    const presets::PresetSettings& s = job.settings;
    const int pdfa = s.pdfaPart();
    Arguments a = {"gs", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite"};
    addDocumentKind(a, job, pdfa);
    addPaper(a, s.general.pageSize);
    addImages(a, s.images);
    addFontsAndColours(a, s);
    if (s.security.encrypt && pdfa == 0)
        addRestrictions(a, s.security.allowEditing);
    addPageSelection(a, job);
    addOutputAndInput(a, job, pdfa);
    return a;
}

std::vector<std::string> GhostscriptEnvironment(const std::string& temporaryFolder)
{
    // GS_OPTIONS is left out on purpose: it could take -dSAFER back.
    static const std::vector<std::string> kept = {"PATH",
                                                  "HOME",
                                                  "USER",
                                                  "LOGNAME",
                                                  "LANG",
                                                  "LANGUAGE",
                                                  "TZ",
                                                  "GS_LIB",
                                                  "GS_FONTPATH",
                                                  "FONTCONFIG_FILE",
                                                  "FONTCONFIG_PATH",
                                                  "XDG_DATA_HOME",
                                                  "XDG_DATA_DIRS",
                                                  "XDG_CONFIG_HOME",
                                                  "XDG_CONFIG_DIRS",
                                                  "XDG_CACHE_HOME"};
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (name.rfind("LC_", 0) == 0 || std::find(kept.begin(), kept.end(), name) != kept.end())
            env.push_back(entry);
    }
    for (const char* name : {"TMPDIR", "TEMP", "TMP"})
        env.push_back(std::string(name) + "=" + temporaryFolder);
    return env;
}

std::string FindSrgbProfile()
{
    return FindGhostscriptProfile("srgb.icc");
}

std::string FindGhostscriptProfile(const std::string& file)
{
    std::vector<std::string> candidates;
    glob_t g{};
    if (::glob(("/usr/share/ghostscript/*/iccprofiles/" + file).c_str(), 0, nullptr, &g) == 0) {
        for (std::size_t i = 0; i < g.gl_pathc; ++i)
            candidates.emplace_back(g.gl_pathv[i]);
    }
    ::globfree(&g);
    candidates.emplace_back("/usr/share/color/icc/ghostscript/" + file);
    for (const std::string& c : candidates) {
        struct stat st
        {
        };
        if (::stat(c.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            return c;
    }
    return {};
}

std::string PdfTextString(const std::string& utf8)
{
    // UTF-16BE with its byte order mark, as a hex string: any name survives as the user sees it.
    std::string out = "<FEFF";
    const std::u16string text =
        QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())).toStdU16String();
    for (const char16_t unit : text) {
        char buf[5];
        std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(unit));
        out += buf;
    }
    return out + ">";
}

std::string PostScriptString(const std::string& bytes)
{
    std::string out = "(";
    for (const char byte : bytes) {
        const auto c = static_cast<unsigned char>(byte);
        if (c == '(' || c == ')' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7f) {
            char buf[5];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + ")";
}

std::string PdfaDefinition(const std::string& iccPath, const std::string& outputCondition)
{
    std::ostringstream ps;
    ps << "%!\n"
       << "/ICCProfile " << PostScriptString(iccPath) << " def\n"
       << "[/_objdef {icc_PDFA} /type /stream /OBJ pdfmark\n"
       << "[{icc_PDFA} << /N 3 >> /PUT pdfmark\n"
       << "[{icc_PDFA} ICCProfile (r) file /PUT pdfmark\n"
       << "[/_objdef {OutputIntent_PDFA} /type /dict /OBJ pdfmark\n"
       << "[{OutputIntent_PDFA} <<\n"
       << "  /Type /OutputIntent /S /GTS_PDFA1 /DestOutputProfile {icc_PDFA}\n"
       << "  /OutputConditionIdentifier " << PostScriptString(outputCondition) << "\n"
       << ">> /PUT pdfmark\n"
       << "[{Catalog} << /OutputIntents [ {OutputIntent_PDFA} ] >> /PUT pdfmark\n";
    return ps.str();
}

std::string GhostscriptErrors(const std::string& standardError, const std::string& standardOutput)
{
    std::string errors;
    for (const std::string* text : {&standardError, &standardOutput}) {
        std::istringstream in(*text);
        std::string line;
        while (std::getline(in, line)) {
            if (line.find("Error") != std::string::npos ||
                line.find("ERROR") != std::string::npos ||
                line.find("Unrecoverable") != std::string::npos) {
                errors += line + "\n";
            }
        }
    }
    return errors;
}

} // namespace convert
