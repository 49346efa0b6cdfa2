#include "convert/Engines.h"

#include "convert/Child.h"
#include "convert/ForeignPdf.h"
#include "convert/Ghostscript.h"
#include "convert/Interactive.h"
#include "convert/Landlock.h"
#include "convert/PdfQueries.h"
#include "convert/PdfSteps.h"
#include "convert/Shadings.h"
#include "files/Paths.h"
#include "platform/Text.h"

#include <QtGlobal>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fstream>
#include <limits>
#include <optional>
#include <string_view>

#include <unistd.h>

namespace convert {

namespace {

// Bounds for one Ghostscript run, so that a document that loops or grows without end cannot
// take the machine. A 2,000-page manual takes well under a minute and a few hundred megabytes.
constexpr unsigned long long kGhostscriptMemory = 2ULL << 30;
constexpr unsigned long kGhostscriptSeconds = 10 * 60;

std::string lastLines(const std::string& text, int count)
{
    std::size_t at = text.size();
    while (at > 0 && (text[at - 1] == '\n' || text[at - 1] == ' '))
        --at;
    const std::size_t end = at;
    for (int n = 0; n < count && at > 0; ++n) {
        at = text.rfind('\n', at - 1);
        if (at == std::string::npos) {
            at = 0;
            break;
        }
    }
    return text.substr(at == 0 ? 0 : at + 1, end - (at == 0 ? 0 : at + 1));
}

// Every line of `text` that holds `words`, each ending in a newline.
std::string linesWith(const std::string& text, std::string_view words)
{
    std::string found;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string_view line(text.data() + start, end - start);
        if (line.find(words) != std::string_view::npos)
            found.append(line).append("\n");
        start = end + 1;
    }
    return found;
}

// A document's title when it has none of its own: its file name without the extension.
std::string documentTitle(const std::string& source)
{
    std::string name = files::FileName(source);
    const auto dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0)
        name.resize(dot);
    return platform::toDisplay(name).toStdString();
}

// Ghostscript's progress: "Processing pages 1 through N." then "Page n" for each page. Plain
// prefix tests: with some settings Ghostscript writes thousands of lines.
class GhostscriptProgress
{
public:
    GhostscriptProgress(const Progress& progress, std::vector<int> flattened)
        : m_progress(progress), m_flattened(std::move(flattened))
    {
    }
    void line(const std::string& line)
    {
        int n = 0;
        if (numberAfter(line, "Processing pages ", &n)) {
            const auto through = line.find(" through ");
            if (through != std::string::npos)
                numberAfter(line.substr(through), " through ", &m_total);
        } else if (numberAfter(line, "Page ", &n) &&
                   line.find_first_not_of("0123456789", 5) == std::string::npos) {
            if (m_progress.page)
                m_progress.page(n, m_total);
            if (m_progress.flattening &&
                std::find(m_flattened.begin(), m_flattened.end(), n) != m_flattened.end())
                m_progress.flattening(n);
        }
        if (m_output.size() < 256 * 1024)
            m_output += line + "\n";
    }
    const std::string& output() const { return m_output; }

private:
    static bool numberAfter(const std::string& line, std::string_view prefix, int* n)
    {
        if (line.compare(0, prefix.size(), prefix) != 0)
            return false;
        const char* begin = line.data() + prefix.size();
        const auto [end, ec] = std::from_chars(begin, line.data() + line.size(), *n);
        return ec == std::errc() && end != begin;
    }

    const Progress& m_progress;
    const std::vector<int> m_flattened;
    int m_total = 0;
    std::string m_output;
};

// What an engine says when it cannot start, cannot go on or is stopped, in its own name.
struct EngineTexts
{
    const char* notInstalled;
    const char* couldNotConvert;
    const char* stopped;
};

constexpr EngineTexts kGhostscriptTexts = {
    QT_TRANSLATE_NOOP("SaveAsOrlixPDF",
                      "Ghostscript (gs) is not installed, so “%@” cannot be converted."),
    QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Ghostscript could not convert “%@”."),
    QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Ghostscript stopped unexpectedly while converting “%@”."),
};

constexpr EngineTexts kMutoolTexts = {
    QT_TRANSLATE_NOOP("SaveAsOrlixPDF",
                      "MuPDF (mutool) is not installed, so “%@” cannot be converted."),
    QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "MuPDF could not convert “%@”."),
    QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "MuPDF stopped unexpectedly while converting “%@”."),
};

// An engine's run that never got to its own verdict: it did not start, was cancelled, ran out
// of time or was killed. Nothing when it ended by itself.
std::optional<Outcome> endedEarly(const platform::Expected<ChildEnding>& run,
                                  const std::string& shownName, const EngineTexts& texts)
{
    if (!run) {
        if (ProgramMissing(run.failure()))
            return Failed(texts.notInstalled, {shownName});
        return Failed(texts.couldNotConvert, {shownName}, run.failure().detail);
    }
    const ChildEnding& child = *run;
    if (child.cancelled)
        return Cancelled();
    if (child.signalled && child.signal == SIGXCPU)
        return Failed(QT_TRANSLATE_NOOP("SaveAsOrlixPDF",
                                        "Converting “%@” was stopped, because it took far "
                                        "longer than any document should."),
                      {shownName});
    if (child.signalled)
        return Failed(texts.stopped, {shownName}, lastLines(child.standardError, 5));
    return std::nullopt;
}

// How Ghostscript's run ended, as the conversion's outcome. Ghostscript can end with status 0
// after errors, so its words count as much as its status; but only words a document cannot
// write. A PostScript document can print on Ghostscript's standard output (%stdout), among
// Ghostscript's own lines, and open its standard error (%stderr): for PostScript and EPS the
// exit status and the result decide, the details hold standard error alone, and a password is
// a PDF's matter only. A PDF, or a file of ours, writes no text.
Outcome ghostscriptOutcome(const platform::Expected<ChildEnding>& run, const std::string& output,
                           const std::string& input, const std::string& shownName,
                           bool documentWrites)
{
    if (std::optional<Outcome> ended = endedEarly(run, shownName, kGhostscriptTexts))
        return *ended;
    const ChildEnding& child = *run;
    const std::string ownOutput = documentWrites ? std::string() : output;
    const std::string ownErrors = documentWrites ? std::string() : child.standardError;
    const std::string errors = GhostscriptErrors(ownErrors, ownOutput);
    const auto said = [&](std::string_view words) {
        return ownOutput.find(words) != std::string::npos ||
               ownErrors.find(words) != std::string::npos;
    };
    if (said("requires a password"))
        // Ghostscript's own line about the password first: the error that follows it ("Couldn't
        // initialise file") says nothing to whoever reads the details.
        return Failed(
            QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "“%@” is protected by a password, so it cannot be "
                                                "converted. Nothing was saved."),
            {shownName}, linesWith(ownOutput + ownErrors, "password") + lastLines(errors, 3));
    if (child.exitCode != 0 || !errors.empty()) {
        std::string detail = errors.empty() ? lastLines(child.standardError, 8) : errors;
        if (detail.empty())
            detail = lastLines(ownOutput, 8);
        return Failed(kGhostscriptTexts.couldNotConvert, {shownName}, lastLines(detail, 12));
    }
    Outcome done = Succeeded();
    // A damaged PDF that Ghostscript could rebuild converts, but what it could not find is
    // simply not there: the user is told rather than handed a PDF short of pages unawares.
    // Ghostscript also says so of what it dropped itself (a title PDF/A cannot take), so a
    // file qpdf reads without a repair is not called damaged.
    if ((said("were repaired or ignored") || said("PDF file was repaired")) &&
        PdfNeedsRepair(input))
        done.notices.push_back(
            {QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "“%@” is damaged and was repaired as far as "
                                                 "possible: parts of it, even whole pages, may "
                                                 "be missing from the PDF."),
             {shownName}});
    return done;
}

// The PDF/A output intent: Ghostscript's own sRGB profile, named in a definition file of ours.
Outcome addPdfaDefinition(const EngineJob& job, GhostscriptJob* gs)
{
    gs->iccProfile = FindSrgbProfile();
    if (gs->iccProfile.empty())
        return Failed(QT_TRANSLATE_NOOP("SaveAsOrlixPDF",
                                        "A PDF/A file cannot be made, because "
                                        "Ghostscript's sRGB colour profile is missing."),
                      {});
    gs->pdfaDefinition = job.scratch.file("pdfa.ps");
    std::ofstream def(gs->pdfaDefinition, std::ios::binary);
    def << PdfaDefinition(gs->iccProfile, job.settings.color.outputIntent.empty()
                                              ? "sRGB IEC61966-2.1"
                                              : job.settings.color.outputIntent);
    if (!def.flush())
        return Failed(CannotWriteIn(job.scratch.path(), errno));
    return Succeeded();
}

// The pages Ghostscript draws as one image each: PDF/A-1 allows no transparency.
std::vector<int> pagesToFlatten(const EngineJob& job, const std::string& input)
{
    if (job.settings.pdfaPart() != 1 ||
        (job.kind != SourceKind::Pdf && job.kind != SourceKind::Xps))
        return {};
    return PagesWithTransparency(input);
}

// Ghostscript draws a page it flattens at its own resolution, 720 dpi unless told, and then
// downsamples the image to the preset's: drawn at the preset's resolution it is the same image
// from a sixth of the pixels at 300 dpi, and a Cairo page takes seconds instead of minutes.
// Nothing when no page is flattened, since the resolution also rounds what pdfwrite writes.
int flatteningResolution(const presets::PresetSettings& s, const std::vector<int>& flattened)
{
    if (flattened.empty() || s.images.downsample == "none")
        return 0;
    return std::min(720, std::max(s.images.colorResolution, s.images.grayResolution));
}

// A page drawn as an image has lost its text. That is never done silently.
Outcome flattenedPagesNotice(const std::vector<int>& pages)
{
    Outcome done = Succeeded();
    std::string list;
    for (const int page : pages)
        list += (list.empty() ? "" : ", ") + std::to_string(page);
    if (pages.size() == 1)
        done.notices.push_back(
            {QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Page %@ was turned into an image to meet "
                                                 "PDF/A-1b, which allows no transparency: its "
                                                 "text can no longer be searched or copied. A "
                                                 "PDF/A-2b preset keeps it."),
             {list}});
    else if (!pages.empty())
        done.notices.push_back(
            {QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Pages %@ were turned into images to meet "
                                                 "PDF/A-1b, which allows no transparency: their "
                                                 "text can no longer be searched or copied. A "
                                                 "PDF/A-2b preset keeps it."),
             {list}});
    return done;
}

// Ghostscript with the preset on `input`, a file of ours or the user's source.
//
// -dSAFER still lets a document read, write and delete anything in Ghostscript's temporary
// folder, and write its output file. So both are folders of ours that hold nothing else, and
// the output is taken from there; the source is read through a link to that file alone, since
// Ghostscript takes file names as UTF-8 text and drops other bytes.
Outcome runGhostscript(const EngineJob& job, const std::string& input)
{
    GhostscriptJob gs;
    gs.settings = job.settings;
    gs.eps = job.kind == SourceKind::Eps;
    // A PDF's own title is kept; one without gets the source's name, given after it.
    gs.titleAfterInput = job.kind != SourceKind::PostScript && job.kind != SourceKind::Eps;
    gs.keepRotation = gs.titleAfterInput;
    if (!gs.titleAfterInput || PdfTitle(input).empty())
        gs.title = documentTitle(job.request.source);
    const std::vector<int> flattened = pagesToFlatten(job, input);
    gs.resolution = flatteningResolution(job.settings, flattened);
    // One page past the budget shows that a PostScript document has more (ForeignPdf.h).
    if (job.kind == SourceKind::PostScript || job.kind == SourceKind::Eps)
        gs.lastPage = kPageBudget + 1;
    gs.input = job.scratch.file("source");
    if (::symlink(files::Absolute(input).c_str(), gs.input.c_str()) != 0)
        return Failed(CannotWriteIn(job.scratch.path(), errno));
    if (job.settings.pdfaPart() > 0) {
        if (Outcome o = addPdfaDefinition(job, &gs); !o.done())
            return o;
    }
    const platform::Expected<std::string> outputFolder = job.scratch.folder("ghostscript-output");
    if (!outputFolder)
        return Failed(outputFolder.failure());
    const platform::Expected<std::string> temporaryFolder =
        job.scratch.folder("ghostscript-temporary");
    if (!temporaryFolder)
        return Failed(temporaryFolder.failure());
    gs.temporaryFolder = *temporaryFolder;
    gs.output = *outputFolder + "/engine.pdf";

    GhostscriptProgress progress(job.progress, flattened);
    ChildSetup setup;
    setup.environment = GhostscriptEnvironment(gs.temporaryFolder);
    setup.memoryBytes = kGhostscriptMemory;
    setup.cpuSeconds = kGhostscriptSeconds;
    const platform::Expected<ChildEnding> child = RunChild(
        GhostscriptArguments(gs), job.cancel, [&](const std::string& l) { progress.line(l); },
        setup);
    const Outcome ran =
        ghostscriptOutcome(child, progress.output(), input, files::FileName(job.request.source),
                           job.kind == SourceKind::PostScript || job.kind == SourceKind::Eps);
    if (!ran.done())
        return ran;
    if (::rename(gs.output.c_str(), job.output.c_str()) != 0)
        return Failed(CannotWriteIn(job.scratch.path(), errno));
    Outcome done = flattenedPagesNotice(flattened);
    done.notices.insert(done.notices.begin(), ran.notices.begin(), ran.notices.end());
    return done;
}

Outcome runGhostscriptOnSource(const EngineJob& job)
{
    // PDF/A wants every annotation printed, and Ghostscript drops the others: a PDF's links
    // are kept by marking them so before it reads them. Under PDF/A-1 it turns every page whose
    // resources hold transparency into an image, so it sees only what each page uses.
    std::string input = job.request.source;
    if (job.kind == SourceKind::Pdf && job.settings.pdfaPart() > 0) {
        const std::string ready = job.scratch.file("pdfa-ready.pdf");
        if (WritePdfaReady(input, ready, job.settings.pdfaPart() == 1))
            input = ready;
    }
    // A form stays fillable: Ghostscript sees the pages without it (Interactive.h).
    bool formSetAside = false;
    if (job.kind == SourceKind::Pdf && FormStaysFillable(job.settings)) {
        const std::string formless = job.scratch.file("without-form.pdf");
        formSetAside = WriteWithoutForm(input, formless);
        if (formSetAside)
            input = formless;
    }
    // Converting colours, Ghostscript draws a shading in any other colour space as an image.
    if (job.kind == SourceKind::Pdf && ConvertsToSrgb(job.settings)) {
        const std::string srgb = job.scratch.file("shadings-in-srgb.pdf");
        if (WriteShadingsInSrgb(input, srgb, FindGhostscriptProfile("default_cmyk.icc")))
            input = srgb;
    }
    Outcome done = runGhostscript(job, input);
    done.formSetAside = formSetAside;
    return done;
}

// Whether Ghostscript has to apply the preset to the images as ImageToPdf put them in: it
// downsamples what is finer than the preset's resolution (past Ghostscript's own threshold of
// 1.5), compresses as the preset says (a JPEG is never made lossless again), converts colour,
// fits the page and makes PDF/A. Otherwise the images stay exactly as they came, JPEG bytes
// included.
bool presetChangesImages(const presets::PresetSettings& s, const ImageFacts& images)
{
    const double finest = std::min(s.images.colorResolution, s.images.grayResolution);
    const bool downsample =
        s.images.downsample != "none" && (images.maxResolution > 1.5 * finest ||
                                          images.maxMonoResolution > 1.5 * s.images.monoResolution);
    const bool recompress = s.images.compression == "jpeg" && images.other;
    const std::string& colour = s.color.conversion;
    const bool convertColour = (colour == "sRGB" && images.cmyk) ||
                               (colour == "gray" && (images.rgb || images.cmyk)) ||
                               (colour == "CMYK" && (images.rgb || images.gray));
    // Encryption is Ghostscript's too: an image the preset leaves alone must still be locked.
    return s.pdfaPart() > 0 || !s.general.pageSize.empty() || downsample || recompress ||
           convertColour || s.security.encrypt;
}

// Whether Ghostscript works on the images themselves, to downsample or convert them, rather
// than only on the pages around them (PDF/A, a page size, encryption).
bool presetChangesImagesThemselves(const presets::PresetSettings& s, const ImageFacts& images)
{
    presets::PresetSettings bare = s;
    bare.standards.conformance.clear();
    bare.general.pageSize.clear();
    bare.security.encrypt = false;
    return presetChangesImages(bare, images);
}

// Whether the preset changes some images, whatever they are.
bool presetMayChangeImages(const presets::PresetSettings& s)
{
    ImageFacts any;
    any.maxResolution = std::numeric_limits<double>::infinity();
    any.jpeg = any.other = any.gray = any.rgb = any.cmyk = true;
    return presetChangesImages(s, any);
}

// Pages of the result that lost the image they were made from, although it shows something: the
// file would look saved and hold a blank page.
Outcome imagesLostFailure(const std::string& source, const std::string& result)
{
    const std::vector<int> bare = PagesWithoutImages(result);
    if (bare.empty())
        return Succeeded();
    const std::vector<bool> ink = ImagePagesWithInk(source);
    std::string list;
    for (const int page : bare) {
        if (static_cast<std::size_t>(page) <= ink.size() && ink[static_cast<std::size_t>(page - 1)])
            list += (list.empty() ? "" : ", ") + std::to_string(page);
    }
    if (list.empty())
        return Succeeded();
    if (ink.size() == 1)
        return Failed(QT_TRANSLATE_NOOP("SaveAsOrlixPDF",
                                        "The image “%@” is missing from its page in the PDF. "
                                        "Nothing was saved."),
                      {files::FileName(source)});
    return Failed(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Frames %@ of the image “%@” are missing "
                                                      "from their pages in the PDF. Nothing was "
                                                      "saved."),
                  {list, files::FileName(source)});
}

Outcome runImage(const EngineJob& job)
{
    const std::string drawn = job.scratch.file("image.pdf");
    // PDF/A-1 allows no soft masks: transparent parts are laid on white here, at the image's
    // own resolution and in its own colours, rather than by Ghostscript drawing the page.
    const presets::PresetSettings& s = job.settings;
    ImageShaping shaping;
    shaping.onWhite = s.pdfaPart() == 1;
    shaping.eightBit = presetMayChangeImages(s);
    // The preset's JPEG is made here, and only where it is smaller than the lossless image:
    // not for an image Ghostscript will downsample or convert to other colours, which it
    // compresses once after that.
    const bool keepsColours = s.color.conversion == "none" || s.color.conversion == "sRGB";
    if (s.images.compression == "jpeg" && keepsColours) {
        const JpegLevel level = JpegLevelFor(s.images.quality);
        shaping.jpegQuality = level.quality;
        shaping.chromaSubsampled = level.subsampled;
        if (s.color.conversion == "sRGB")
            shaping.cmykProfile = FindGhostscriptProfile("default_cmyk.icc");
    }
    // Downsampling too, by Qt's scaling: Ghostscript's start-up is most of a photograph's time.
    if (s.images.downsample != "none") {
        shaping.jpegUpToDpi = 1.5 * std::min(s.images.colorResolution, s.images.grayResolution);
        shaping.colourDpi = s.images.colorResolution;
        shaping.greyDpi = s.images.grayResolution;
        shaping.subsample = s.images.downsample == "subsample";
    }
    const MediaResult r = ImageToPdf(
        job.request.source, drawn, [&job] { return job.cancel.load(); }, job.progress.page,
        shaping);
    if ((r && r->cancelled) || job.cancel.load())
        return Cancelled();
    if (!r)
        return Failed(r.failure());
    ImageFacts facts = ReadImageFacts(drawn);
    // What is still lossless was chosen over its JPEG here, or is left for Ghostscript to
    // downsample, which the facts' resolution says.
    if (shaping.jpegQuality > 0)
        facts.other = false;
    if (presetChangesImages(s, facts)) {
        // Images encoded here pass through when Ghostscript has nothing to do to them: its
        // JPEGs are passed on as they are, and lossless stays lossless.
        presets::PresetSettings settings = s;
        if (shaping.jpegQuality > 0 && !presetChangesImagesThemselves(s, facts))
            settings.images.compression = "flate";
        const EngineJob shaped{job.request, settings,   job.kind,    job.scratch,
                               job.output,  job.cancel, job.progress};
        Outcome done = runGhostscript(shaped, drawn);
        if (done.done()) {
            if (Outcome lost = imagesLostFailure(job.request.source, job.output); !lost.done())
                return lost;
        }
        return done;
    }
    if (const platform::Expected<void> titled =
            WriteWithTitle(drawn, job.output, {documentTitle(job.request.source), {}, false});
        !titled)
        return Failed(titled.failure());
    return Succeeded();
}

// MuPDF, which draws every XPS page Ghostscript's xpswrite and Microsoft's writers make, is
// asked for nothing but the drawing; it takes the package through a link of ours and writes
// into a folder that holds nothing else. It has no -dSAFER: Landlock confines it to those two
// and the system's own files where the kernel offers Landlock, and the same limits as
// Ghostscript bound its memory and time. A kernel without Landlock (a stock Debian 12 one has it
// built in but not enabled) still converts: MuPDF reads an XPS package's parts from the package
// alone, and the private folders, the cut environment and the limits stay.
constexpr unsigned long long kMutoolMemory = 2ULL << 30;
constexpr unsigned long kMutoolSeconds = 10 * 60;

Outcome mutoolOutcome(const platform::Expected<ChildEnding>& child, const std::string& shownName)
{
    if (std::optional<Outcome> ended = endedEarly(child, shownName, kMutoolTexts))
        return *ended;
    if (child->exitCode != 0)
        return Failed(kMutoolTexts.couldNotConvert, {shownName},
                      lastLines(child->standardError, 8));
    return Succeeded();
}

// Pages MuPDF left empty although their markup draws something (an image or font it could not
// read, a feature it lacks): the file would look saved and show nothing there.
Outcome blankPagesFailure(const std::string& source, const std::string& drawn,
                          const ChildEnding& child)
{
    const std::vector<int> blank = BlankPdfPages(drawn);
    if (blank.empty())
        return Succeeded();
    const std::vector<bool> content = XpsPagesWithContent(source);
    std::string list;
    int count = 0;
    for (const int page : blank) {
        if (static_cast<std::size_t>(page) <= content.size() &&
            !content[static_cast<std::size_t>(page - 1)])
            continue;
        list += (list.empty() ? "" : ", ") + std::to_string(page);
        ++count;
    }
    if (count == 0)
        return Succeeded();
    return Failed(
        count == 1
            ? QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Page %@ of “%@” came out blank, although the "
                                                  "XPS document draws on it. Nothing was saved.")
            : QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Pages %@ of “%@” came out blank, although the "
                                                  "XPS document draws on them. Nothing was saved."),
        {list, files::FileName(source)}, lastLines(child.standardError, 8));
}

// Whether the preset asks for more than MuPDF's drawing gives: then Ghostscript applies it, as
// to any PDF. Otherwise the drawing is the result, which is what makes XPS fast.
bool presetChangesXps(const presets::PresetSettings& s, const ImageFacts& images)
{
    return presetChangesImages(s, images) || s.color.conversion == "gray" ||
           s.color.conversion == "CMYK";
}

Outcome runXps(const EngineJob& job)
{
    const std::string& source = job.request.source;
    const std::string shown = files::FileName(source);
    const MediaResult checked = CheckXpsPackage(source, [&job] { return job.cancel.load(); });
    if ((checked && checked->cancelled) || job.cancel.load())
        return Cancelled();
    if (!checked)
        return Failed(checked.failure());

    const platform::Expected<std::string> made = job.scratch.folder("mutool-output");
    if (!made)
        return Failed(made.failure());
    const std::string& outputFolder = *made;
    // The link keeps a name that starts with "-" from reading as an option.
    const std::string input = job.scratch.file("source.xps");
    if (::symlink(files::Absolute(source).c_str(), input.c_str()) != 0)
        return Failed(CannotWriteIn(job.scratch.path(), errno));
    platform::Expected<LandlockRules> rules = LandlockRules();
    if (LandlockRules::available())
        rules = LandlockRules::build({files::Absolute(source)}, {outputFolder});
    if (!rules)
        return Failed(QT_TRANSLATE_NOOP("SaveAsOrlixPDF",
                                        "“%@” cannot be converted, because the XPS reader "
                                        "cannot be confined to the document on this "
                                        "system."),
                      {shown}, rules.failure().detail);
    const std::string drawn = outputFolder + "/drawn.pdf";
    ChildSetup setup;
    setup.environment = std::vector<std::string>{"PATH=/usr/bin:/bin", "TMPDIR=" + outputFolder,
                                                 "TEMP=" + outputFolder, "TMP=" + outputFolder};
    setup.memoryBytes = kMutoolMemory;
    setup.cpuSeconds = kMutoolSeconds;
    setup.landlockRuleset = rules->descriptor();
    // Page contents stay uncompressed: the blank-page check reads them without inflating, and
    // they are compressed once, when the result is written.
    const platform::Expected<ChildEnding> child =
        RunChild({"mutool", "convert", "-O", "compress-images,compress-fonts", "-o", drawn, input},
                 job.cancel, {}, setup);
    if (Outcome o = mutoolOutcome(child, shown); !o.done())
        return o;
    if (Outcome o = blankPagesFailure(source, drawn, *child); !o.done())
        return o;

    if (presetChangesXps(job.settings, ReadImageFacts(drawn)))
        return runGhostscript(job, drawn);
    if (const platform::Expected<void> titled = WriteWithTitle(
            drawn, job.output, {documentTitle(source), job.settings.general.compatibility, true});
        !titled)
        return Failed(titled.failure());
    return Succeeded();
}

constexpr std::array<Engine, 5> kEngines = {{
    {SourceKind::PostScript, false, runGhostscriptOnSource},
    {SourceKind::Eps, false, runGhostscriptOnSource},
    {SourceKind::Pdf, false, runGhostscriptOnSource},
    {SourceKind::Xps, true, runXps},
    {SourceKind::Image, true, runImage},
}};

} // namespace

Outcome RunGhostscriptOnOwnPdf(const presets::PresetSettings& settings, PrivateFolder& scratch,
                               const std::string& input, const std::string& output,
                               const std::atomic<bool>& cancel)
{
    GhostscriptJob gs;
    gs.settings = settings;
    // What is asked of the document as a whole is not this PDF's matter.
    gs.settings.standards.conformance.clear();
    gs.settings.general.pageSize.clear();
    gs.settings.security.encrypt = false;
    gs.keepRotation = true;
    gs.input = input;
    // Ghostscript's output and its temporary files in folders of their own, as for a document.
    const std::string name = files::FileName(output);
    const platform::Expected<std::string> outputFolder = scratch.folder(name + "-output");
    if (!outputFolder)
        return Failed(outputFolder.failure());
    const platform::Expected<std::string> temporaryFolder = scratch.folder(name + "-temporary");
    if (!temporaryFolder)
        return Failed(temporaryFolder.failure());
    gs.temporaryFolder = *temporaryFolder;
    gs.output = *outputFolder + "/" + name;
    ChildSetup setup;
    setup.environment = GhostscriptEnvironment(gs.temporaryFolder);
    setup.memoryBytes = kGhostscriptMemory;
    setup.cpuSeconds = kGhostscriptSeconds;
    std::string said;
    const platform::Expected<ChildEnding> child = RunChild(
        GhostscriptArguments(gs), cancel, [&said](const std::string& l) { said += l + '\n'; },
        setup);
    const Outcome ran = ghostscriptOutcome(child, said, input, name, false);
    if (!ran.done())
        return ran;
    if (::rename(gs.output.c_str(), output.c_str()) != 0)
        return Failed(CannotWriteIn(scratch.path(), errno));
    return ran;
}

std::string DocumentTitle(const std::string& source)
{
    return documentTitle(source);
}

const Engine* EngineFor(SourceKind kind)
{
    for (const Engine& engine : kEngines) {
        if (engine.kind == kind)
            return &engine;
    }
    return nullptr;
}

} // namespace convert
