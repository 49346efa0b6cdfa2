#include "convert/Converter.h"

#include "convert/Engines.h"
#include "convert/Fonts.h"
#include "convert/ForeignPdf.h"
#include "convert/Interactive.h"
#include "convert/PdfInsertion.h"
#include "convert/PdfQueries.h"
#include "convert/PdfSteps.h"
#include "convert/Placement.h"
#include "convert/Protected.h"
#include "convert/SharedImages.h"
#include "convert/SourceReading.h"
#include "files/Files.h"
#include "files/Paths.h"
#include "files/UniqueFd.h"
#include "kinds/Kinds.h"
#include "presets/PresetSettings.h"

#include <QtGlobal>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace convert {

namespace {

// The system's words when `path` cannot be read as a file, or nothing.
std::optional<std::string> unreadable(const std::string& path)
{
    const files::UniqueFd fd(files::OpenRegularFile(path));
    if (!fd)
        return std::strerror(errno);
    return std::nullopt;
}

// A failure in the folder the user chose for the PDF, or in the converter's own temporary
// folder, with what the user can do about it.
Outcome inChosenFolder(platform::Failure failure)
{
    Outcome o = Failed(std::move(failure));
    if (const char* hint = WhatToDoAbout(o.failure, true)) {
        o.hint = hint;
        o.anotherFolderHelps = true;
    }
    return o;
}

Outcome inTemporaryFolder(platform::Failure failure)
{
    Outcome o = Failed(std::move(failure));
    if (const char* hint = WhatToDoAbout(o.failure, false))
        o.hint = hint;
    return o;
}

// A file system with no room left for this user.
bool isFull(const std::string& path)
{
    struct statvfs fs
    {
    };
    return !path.empty() && ::statvfs(path.c_str(), &fs) == 0 && fs.f_bavail == 0;
}

// The existing PDF an insert extends: locked, then read on a thread of its own while the
// engine makes the new pages.
struct Existing
{
    LockedDestination file;
    PdfInsertion pdf;
    platform::Expected<void> loaded;
    std::thread loader;
    ~Existing()
    {
        if (loader.joinable())
            loader.join();
    }
};

struct Job
{
    Job(const request::Request& r, const std::atomic<bool>& c, const Progress& p,
        const std::string& pw)
        : request(r), cancel(c), progress(p), password(pw), engineRequest(r)
    {
    }
    const request::Request& request;
    const std::atomic<bool>& cancel;
    const Progress& progress;
    const std::string& password;
    // What the engine is handed: the request, its source unlocked when it needed a password.
    request::Request engineRequest;
    std::string destination = files::Absolute(request.destination);
    std::string shownSource = files::FileName(request.source);

    presets::PresetSettings settings;
    const Engine* engine = nullptr;
    SourceKind kind = SourceKind::Unknown;
    bool destinationExists = false;
    bool insert = false;
    bool sourceIsDestination = false;
    std::unique_ptr<Existing> existing;
    PrivateFolder scratch;
    TemporaryFile temporary;
    std::string enginePdf;     // the engine's PDF, in the private folder
    SourceReading source;      // a PDF source, read while the engine runs
    EnginePdf result;          // that PDF, read once by the check and written from there
    bool formSetAside = false; // the engine made it without the source's form (Interactive.h)
    bool changed = false;      // that reading (bookmarks carried over, actions taken out), which is
                               // then what is written
    bool formCarried = false;  // the source's form was carried over into it
    // Fonts the source only names, not the standard 14, embedded as fonts of this computer's.
    std::set<std::string> standIns;
    Outcome done = Succeeded();
};

Outcome readPreset(Job& job)
{
    const auto preset = presets::ReadPresetSettings(job.request.presetFile);
    if (!preset)
        return Failed(preset.failure());
    job.settings = *preset;
    return Succeeded();
}

Outcome detectKind(Job& job)
{
    if (std::optional<std::string> why = unreadable(job.request.source))
        return Failed(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "The document “%@” cannot be read."),
                      {job.request.source}, *why);
    job.kind = kinds::DetectSourceKind(job.request.source);
    job.engine = EngineFor(job.kind);
    if (!job.engine) {
        Outcome o = Failed(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "“%@” cannot be converted to PDF."),
                           {job.shownSource});
        o.hint = kinds::kConvertibleKinds;
        return o;
    }
    return Succeeded();
}

// The existing PDF is locked and read while the new pages are made; a file that is no PDF, or
// a damaged one, stops the conversion before anything is written.
Outcome startReadingExisting(Job& job)
{
    job.existing = std::make_unique<Existing>();
    Existing& e = *job.existing;
    if (const platform::Expected<void> locked = e.file.lock(job.destination, job.cancel); !locked)
        return job.cancel.load() ? Cancelled() : Failed(locked.failure());
    const platform::Expected<FILE*> stream = e.file.openStream();
    if (!stream)
        return inChosenFolder(stream.failure());
    e.loader = std::thread([&e, stream = files::UniqueFile(*stream), name = job.destination,
                            &cancel = job.cancel]() mutable {
        e.loaded =
            ReadsWithinBounds(::fileno(stream.get()), ForeignPdf::InsertTarget, name, cancel);
        if (e.loaded) {
            std::rewind(stream.get());
            e.loaded = e.pdf.load(std::move(stream), name);
        }
    });
    return Succeeded();
}

// A PDF document is read by qpdf too (its title, whether it is damaged), so it is first read
// within bounds, before anything is written.
Outcome checkForeignDocument(Job& job)
{
    if (job.kind != SourceKind::Pdf)
        return Succeeded();
    const platform::Expected<void> read = [&job]() -> platform::Expected<void> {
        const files::UniqueFd fd(::open(job.request.source.c_str(), O_RDONLY | O_CLOEXEC));
        if (!fd)
            return platform::Failure{
                QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "The document “%@” cannot be read."),
                {job.request.source},
                std::strerror(errno)};
        return ReadsWithinBounds(fd.get(), ForeignPdf::Document, job.shownSource, job.cancel);
    }();
    if (job.cancel.load())
        return Cancelled();
    if (!read)
        return Failed(read.failure());
    return Succeeded();
}

Outcome prepareDestination(Job& job)
{
    struct stat st
    {
    };
    job.destinationExists = ::lstat(job.destination.c_str(), &st) == 0;
    if (job.destinationExists && S_ISDIR(st.st_mode))
        return Failed(QT_TRANSLATE_NOOP("SaveAsOrlixPDF",
                                        "The PDF cannot be saved as “%@”, because a "
                                        "folder has that name."),
                      {job.destination});
    job.insert = request::IsInsert(job.request.exists) && job.destinationExists;
    // The document being converted is never replaced by its own PDF; adding pages to it is
    // what an insert asks for, so that stays.
    job.sourceIsDestination = !job.insert && job.destinationExists &&
                              files::SameFile(job.request.source, job.destination);
    RemoveStaleTemporaries(files::FolderOf(job.destination));
    RemoveStalePrivateFolders();
    if (job.insert) {
        if (Outcome o = startReadingExisting(job); !o.done())
            return o;
    }
    if (const platform::Expected<void> created =
            job.temporary.create(files::FolderOf(job.destination));
        !created)
        return inChosenFolder(created.failure());
    if (const platform::Expected<void> created = job.scratch.create(); !created)
        return inTemporaryFolder(created.failure());
    job.enginePdf = job.scratch.file("engine.pdf");
    return Succeeded();
}

// A source PDF that qpdf cannot read either is damaged, whatever the engine made of it; an
// encrypted one is not (the engine's own words say so).
std::optional<Outcome> damagedPdf(const Job& job, std::string detail)
{
    if (job.kind != SourceKind::Pdf)
        return std::nullopt;
    const platform::Expected<int> pages = PdfPageCount(job.request.source);
    if (pages || pages.failure().detail.find("password") != std::string::npos)
        return std::nullopt;
    platform::Failure damaged = pages.failure();
    if (!detail.empty() && detail.back() != '\n')
        detail += '\n';
    damaged.detail = detail + "qpdf: " + damaged.detail;
    return Failed(std::move(damaged));
}

// An engine says little about two causes a user can act on: Ghostscript meets a full disk
// with "ioerror" and a damaged PDF with "Couldn't initialise file". What lies around the
// failure tells them apart; the engine's words stay in the details.
Outcome explainEngineFailure(const Job& job, Outcome o)
{
    if (isFull(job.scratch.path()))
        return inTemporaryFolder(
            NoFreeSpace(files::FolderOf(job.scratch.path()), o.failure.detail));
    if (std::optional<Outcome> damaged = damagedPdf(job, o.failure.detail))
        return *damaged;
    // The engine's refusal stands as it is; with a window the user is asked for the password.
    o.passwordNeeded =
        job.kind == SourceKind::Pdf && job.password.empty() && NeedsPassword(job.request.source);
    return o;
}

// A source PDF that needs a password is converted from a copy the password unlocked, inside
// the private folder and under the source's own name, so the engine names the document as the
// user knows it.
Outcome unlockSource(Job& job)
{
    if (job.password.empty() || job.kind != SourceKind::Pdf)
        return Succeeded();
    const platform::Expected<std::string> folder = job.scratch.folder("unlocked");
    if (!folder)
        return inTemporaryFolder(folder.failure());
    // Registered, so that an ending signal takes the unlocked copy away too.
    job.engineRequest.source = job.scratch.file("unlocked/" + files::FileName(job.request.source));
    if (const platform::Expected<void> written =
            WriteUnlocked(job.request.source, job.password, job.engineRequest.source);
        !written) {
        Outcome o = Failed(written.failure());
        o.passwordNeeded = IsWrongPassword(o.failure);
        return o;
    }
    return Succeeded();
}

Outcome runEngine(Job& job)
{
    const EngineJob engineJob{job.engineRequest, job.settings, job.kind,    job.scratch,
                              job.enginePdf,     job.cancel,   job.progress};
    if (job.kind == SourceKind::Pdf)
        job.source.start(job.engineRequest.source);
    Outcome o = job.engine->run(engineJob);
    if (o.done() && job.cancel.load())
        return Cancelled();
    if (o.status == Outcome::Status::Failed)
        return explainEngineFailure(job, std::move(o));
    job.done.notices = o.notices;
    job.formSetAside = o.formSetAside;
    return o;
}

// The engine's PDF has pages, and is PDF/A when the preset asks for it.
Outcome checkResult(Job& job)
{
    const platform::Expected<void> opened = job.result.open(job.enginePdf, job.shownSource);
    if (!opened) {
        if (std::optional<Outcome> damaged = damagedPdf(job, opened.failure().detail))
            return *damaged;
        return Failed(opened.failure());
    }
    job.done.pages = job.result.pageCount();
    if (job.done.pages > kPageBudget)
        return Failed(QT_TRANSLATE_NOOP("SaveAsOrlixPDF",
                                        "“%@” has more than %@ pages, the most the converter "
                                        "takes, so it was not converted. Nothing was saved."),
                      {job.shownSource, std::to_string(kPageBudget)});
    if (const int part = job.settings.pdfaPart(); part > 0) {
        const PdfaIdentification id = job.result.pdfaIdentification();
        // PDF/A-1 also limits the numbers a page draws with, which Ghostscript does not keep to.
        const platform::Expected<int> limited =
            part == 1 ? job.result.keepPdfa1NumberLimits() : platform::Expected<int>(0);
        job.result.settleType3Fonts();
        if (id.part != part || !id.outputIntent || !limited)
            return Failed(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "“%@” could not be made into a PDF/A "
                                                              "file, so nothing was saved."),
                          {job.shownSource}, limited ? std::string() : limited.failure().detail);
    }
    job.done.totalPages = job.done.pages;
    return Succeeded();
}

const char* const kFontsStoodIn =
    QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "“%@” does not hold the fonts it names (%@), so fonts of "
                                        "this computer that stand in for them were embedded, "
                                        "which may look different.");

// Text copied from the PDF reads as it did from the source, where the engine's fonts read it
// otherwise; a font the source only names, which the engine embedded as one of this computer's
// fonts, may look otherwise, and the user hears which (Fonts.h).
Outcome carryOverFonts(Job& job)
{
    if (job.kind != SourceKind::Pdf)
        return Succeeded();
    FontsCarriedOver carried;
    QPDF* reading = job.source.wait();
    try {
        if (reading)
            carried = CarryOverFonts(*reading, job.result.document());
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        // As for the bookmarks below: the result then reads as the engine made it.
    }
    if (carried.textMaps > 0)
        job.changed = true;
    job.standIns.insert(carried.substituted.begin(), carried.substituted.end());
    return Succeeded();
}

// "A, B, C".
std::string listed(const std::vector<std::string>& names)
{
    std::string list;
    for (const std::string& name : names)
        list += (list.empty() ? "" : ", ") + name;
    return list;
}

// A carried-over form draws its fields with the fonts the preset embeds, as the pages do
// (Fonts.h): Ghostscript embeds them from a page of ours. What it cannot embed is named; the
// form stays fillable all the same.
Outcome embedFormFonts(Job& job)
{
    if (!job.formCarried)
        return Succeeded();
    const bool embedAll = job.settings.fonts.embedAll || job.settings.pdfaPart() > 0;
    const std::string sampler = job.scratch.file("form-fonts.pdf");
    const std::string sampled = job.scratch.file("form-fonts-embedded.pdf");
    FormFontsEmbedded embedded;
    try {
        if (WriteFormFontSampler(job.result.document(), embedAll, sampler) == 0)
            return Succeeded();
        const Outcome ran =
            RunGhostscriptOnOwnPdf(job.settings, job.scratch, sampler, sampled, job.cancel);
        if (job.cancel.load())
            return Cancelled();
        embedded = EmbedSampledFormFonts(job.result.document(), embedAll,
                                         ran.done() ? sampled : std::string());
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        // A form font qpdf cannot read, or the engine's font: the fonts stay as they were.
    }
    if (embedded.embedded > 0)
        job.changed = true;
    job.standIns.insert(embedded.standIns.begin(), embedded.standIns.end());
    if (!embedded.notEmbedded.empty())
        job.done.notices.push_back(
            {QT_TRANSLATE_NOOP("SaveAsOrlixPDF",
                               "The form fields of “%@” use fonts that could not be embedded "
                               "(%@): viewers show what is typed into them in fonts of their "
                               "own, which may look different."),
             {job.shownSource, listed(embedded.notEmbedded)}});
    return Succeeded();
}

// A font the source names but does not hold, which may look otherwise where a font of this
// computer stands in for it, is named, once for the pages and the form.
Outcome tellStandIns(Job& job)
{
    if (!job.standIns.empty())
        job.done.notices.push_back(
            {kFontsStoodIn,
             {job.shownSource,
              listed(std::vector<std::string>(job.standIns.begin(), job.standIns.end()))}});
    return Succeeded();
}

// A notice that counts what it speaks of: `one` names the source alone, `many` the count and
// then the source.
Notice countedNotice(int count, const char* one, const char* many, const std::string& source)
{
    return {count == 1 ? one : many, count == 1
                                         ? std::vector<std::string>{source}
                                         : std::vector<std::string>{std::to_string(count), source}};
}

// What the user must hear of the bookmarks, links and attachments the PDF could not keep.
void tellWhatWasLeftOut(Job& job, const CarriedNavigation& carried)
{
    if (carried.actionsLeftOut > 0)
        job.done.notices.push_back(countedNotice(
            carried.actionsLeftOut,
            QT_TRANSLATE_NOOP("SaveAsOrlixPDF",
                              "One link or bookmark of “%@” was kept without its action "
                              "(such as a command to the viewer, opening another file or "
                              "running a script), which the PDF cannot keep: clicking it "
                              "does nothing."),
            QT_TRANSLATE_NOOP("SaveAsOrlixPDF",
                              "%@ links and bookmarks of “%@” were kept without their "
                              "actions (such as commands to the viewer, opening other files "
                              "or running scripts), which the PDF cannot keep: clicking "
                              "them does nothing."),
            job.shownSource));
    if (carried.attachmentsLeftOut > 0)
        job.done.notices.push_back(countedNotice(
            carried.attachmentsLeftOut,
            QT_TRANSLATE_NOOP("SaveAsOrlixPDF",
                              "One attachment of “%@” (a file, sound or film attached to "
                              "the document) was left out: the PDF/A this preset makes "
                              "does not allow it."),
            QT_TRANSLATE_NOOP("SaveAsOrlixPDF",
                              "%@ attachments of “%@” (files, sounds or films attached to "
                              "the document) were left out: the PDF/A this preset makes "
                              "does not allow them."),
            job.shownSource));
    if (carried.lostUnmapped)
        job.done.notices.push_back(
            {QT_TRANSLATE_NOOP("SaveAsOrlixPDF",
                               "The bookmarks and links of “%@” could not be kept, because the "
                               "pages of the PDF differ from its pages in size or number."),
             {job.shownSource}});
}

// A PDF's bookmarks, links and form fields the engine lost are carried over from the source,
// page for page; where its pages are no longer the source's, the user hears that they are gone.
// Where the preset allows no fillable form, Ghostscript draws the fields onto the pages: what was
// filled in stays, but the user must hear that the form can no longer be filled in.
Outcome carryOverInteractive(Job& job)
{
    if (job.kind != SourceKind::Pdf)
        return Succeeded();
    const std::string& source = job.engineRequest.source;
    const int pdfaPart = job.settings.pdfaPart();
    const bool pdfa = pdfaPart > 0;
    CarriedNavigation carried;
    // The source was read within bounds before the engine ran; a reading qpdf gives up on now
    // leaves the result as the engine made it.
    QPDF* reading = job.source.wait();
    try {
        if (reading)
            carried = CarryOverNavigation(*reading, job.result.document(), pdfaPart);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
    }
    // Whatever came of that, the result keeps to what its PDF/A allows.
    if (pdfa) {
        const PdfaLeftOut left = LeaveOutWhatPdfaForbids(job.result.document(), pdfaPart);
        carried.actionsLeftOut += left.actions;
        carried.attachmentsLeftOut += left.attachments;
    }
    if (carried.bookmarks > 0 || carried.links > 0 || carried.actionsLeftOut > 0 ||
        carried.attachmentsLeftOut > 0 || carried.attachments)
        job.changed = true;
    if (job.formSetAside) {
        // The engine never saw the form: without it carried over, the fields and what was
        // filled in would be gone.
        int fields = 0;
        std::string words;
        try {
            fields = CarryOverForm(source, job.result.document(), pdfa);
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception& e) {
            words = e.what();
        }
        if (fields > 0)
            job.changed = job.formCarried = true;
        else
            return Failed(QT_TRANSLATE_NOOP("SaveAsOrlixPDF",
                                            "The form fields of “%@” could not be carried over "
                                            "into the PDF, so nothing was saved."),
                          {job.shownSource}, words);
    }
    tellWhatWasLeftOut(job, carried);
    if (job.result.formFieldCount() < job.source.formFields())
        job.done.notices.push_back(
            {QT_TRANSLATE_NOOP("SaveAsOrlixPDF",
                               "The form fields of “%@” were made part of the pages: what was "
                               "filled in is kept, but the PDF can no longer be filled in."),
             {job.shownSource}});
    return Succeeded();
}

// Nothing this program writes starts a program or runs a script when it is opened or clicked;
// the user learns how many such actions the document had.
Outcome removeLiveActions(Job& job)
{
    const platform::Expected<int> removed = job.result.removeLiveActions(job.shownSource);
    if (!removed)
        return Failed(removed.failure());
    if (*removed == 0)
        return Succeeded();
    job.changed = true;
    job.done.notices.push_back(countedNotice(
        *removed,
        QT_TRANSLATE_NOOP("SaveAsOrlixPDF",
                          "One action of “%@” that would start a program, run a script or "
                          "send form data to a file was removed from the PDF. Links to "
                          "web pages and within the document were kept."),
        QT_TRANSLATE_NOOP("SaveAsOrlixPDF",
                          "%@ actions of “%@” that would start a program, run a script or "
                          "send form data to a file were removed from the PDF. Links to "
                          "web pages and within the document were kept."),
        job.shownSource));
    return Succeeded();
}

// Ghostscript writes an image again each time a page draws it through a soft mask: the copies
// are made one image again, which changes no page's look.
Outcome shareImages(Job& job)
{
    try {
        if (ShareIdenticalImages(job.result.document()) > 0)
            job.changed = true;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        // A part qpdf cannot read now leaves the copies as they are: each is still whole.
    }
    return Succeeded();
}

// An insert's result is PDF/A only when both parts are of the same part: otherwise an existing
// claim is taken away, and the user learns that the file is not PDF/A.
void settlePdfaClaim(Job& job)
{
    PdfInsertion& existing = job.existing->pdf;
    const int claimed = existing.pdfaPart();
    const int made = job.settings.pdfaPart();
    if (claimed == made)
        return;
    if (claimed > 0) {
        existing.dropPdfaClaim();
        job.done.notices.push_back(
            {QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "“%@” was a PDF/A file; with the new pages "
                                                 "it no longer is one, so it no longer "
                                                 "claims to be."),
             {job.destination}});
    } else {
        job.done.notices.push_back(
            {QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "The new pages were made as PDF/A, but "
                                                 "“%@” is not a PDF/A file, so neither is "
                                                 "the result."),
             {job.destination}});
    }
}

// The title a result has: the one the engine kept (a PDF's own, a PostScript file's title
// comment), else the source PDF's own, which Ghostscript drops under PDF/A when it is not plain
// ASCII, else the source's name.
std::string resultTitle(const Job& job)
{
    std::string title = job.result.title();
    if (title.empty() && job.kind == SourceKind::Pdf)
        title = PdfTitle(job.request.source);
    return title.empty() ? DocumentTitle(job.request.source) : title;
}

// A preset that gives up image quality for size (JPEG at low quality or below) spends time on
// size too: streams are compressed again at zlib's best, and a PDF is kept as it is, written
// again losslessly, where that is smaller than what the engine made of it.
bool sizeFirst(const presets::PresetSettings& s)
{
    return s.images.compression == "jpeg" &&
           (s.images.quality == "low" || s.images.quality == "minimum");
}

RewriteOptions rewriteOptions(const presets::PresetSettings& s)
{
    const bool pdfa = s.pdfaPart() > 0;
    return {s.general.objectCompression, s.general.optimize && !pdfa, pdfa, sizeFirst(s),
            !pdfa && std::strtod(s.general.compatibility.c_str(), nullptr) >= 1.5};
}

// Whether a PDF as it is keeps what the preset promises besides its size: its version, fonts,
// colours and images are what the preset makes, and the preset asks nothing of it that only the
// engine does (PDF/A, a page size, encryption).
bool keepsPreset(const presets::PresetSettings& s, const PdfTraits& t)
{
    const bool colours =
        s.color.conversion == "none" || (s.color.conversion == "sRGB" && !t.otherColours);
    const double finest = std::min(s.images.colorResolution, s.images.grayResolution);
    const bool images =
        s.images.downsample == "none" ||
        (t.maxResolution <= 1.5 * finest && t.maxMonoResolution <= 1.5 * s.images.monoResolution);
    const bool fonts = !t.unembeddedFonts && (!s.fonts.embedAll || !t.unembeddedStandardFonts);
    const bool version = std::strtod(t.version.c_str(), nullptr) <=
                         std::strtod(s.general.compatibility.c_str(), nullptr);
    return t.read && !t.encrypted && !s.security.encrypt && s.pdfaPart() == 0 &&
           s.general.pageSize.empty() && version && fonts && colours && images;
}

// A preset that puts size first writes the smallest PDF that keeps its promises, and never
// one larger than the source written again without loss (object streams, Flate compressed
// again), when anything it may write is within that: the engine's PDF; a PDF source as it is,
// written again losslessly as the engine's PDF was, when that keeps the preset's promises and
// nothing was said about the engine's result (no page made an image, no form made part of the
// pages, nothing repaired or taken out); where only fast web view makes them larger, either
// without it, since its tables cost a small file more than they save; and last the source as
// it is though its colours, version or fonts are not what the engine makes. Any failure here
// keeps what is written.
void keepSmallest(Job& job, const RewriteOptions& rewrite)
{
    if (!sizeFirst(job.settings) || job.kind != SourceKind::Pdf || job.insert ||
        job.engineRequest.source != job.request.source)
        return;
    EnginePdf source;
    if (!source.open(job.request.source, job.shownSource, false))
        return;
    std::error_code error;
    const auto sizeOf = [&error](const std::string& path) {
        return std::filesystem::file_size(path, error);
    };
    TemporaryFile lossless;
    RewriteOptions plain = rewrite;
    plain.linearize = false;
    if (!lossless.create(job.scratch.path()) || !source.write(plain, lossless))
        return;
    const auto bound = sizeOf(lossless.path());
    const platform::Expected<int> removed = source.removeLiveActions(job.shownSource);
    const bool sourceAsItWas = removed && *removed == 0 && source.pageCount() == job.done.pages;
    const bool sourceKept =
        sourceAsItWas && job.done.notices.empty() && keepsPreset(job.settings, source.traits());
    // Where nothing else is within the size, the source as it is may still be: what the
    // engine made of it beyond the preset's images (colours converted, a newer version's
    // number, fonts it only names embedded from this computer) costs more than the rule allows.
    PdfTraits asEncoded = source.traits();
    asEncoded.unembeddedFonts = false;
    asEncoded.otherColours = false;
    asEncoded.version = job.settings.general.compatibility;
    const bool sourceAsLastResort =
        sourceAsItWas && !job.settings.fonts.embedAll &&
        (job.done.notices.empty() ||
         (job.done.notices.size() == 1 && job.done.notices.front().pattern == kFontsStoodIn)) &&
        keepsPreset(job.settings, asEncoded);
    if (source.title().empty())
        source.setTitle(resultTitle(job));

    std::string smallest = job.temporary.path();
    auto smallestSize = sizeOf(smallest);
    if (error)
        return;
    const auto consider = [&](TemporaryFile& file, EnginePdf& pdf, const RewriteOptions& o) {
        if (!file.create(job.scratch.path()) || !pdf.write(o, file))
            return;
        const auto size = sizeOf(file.path());
        if (!error && size < smallestSize) {
            smallest = file.path();
            smallestSize = size;
        }
    };
    TemporaryFile sourceAsIs, engineWithoutWebView, sourceWithoutWebView;
    if (sourceKept)
        consider(sourceAsIs, source, rewrite);
    if (smallestSize > bound && rewrite.linearize) {
        consider(engineWithoutWebView, job.result, plain);
        if (sourceKept)
            consider(sourceWithoutWebView, source, plain);
    }
    // The last resort within the size; no font then stands in for one the source names.
    TemporaryFile lastResort;
    if (smallestSize > bound && sourceAsLastResort) {
        consider(lastResort, source, plain);
        if (smallest == lastResort.path())
            job.done.notices.clear();
    }
    if (smallest != job.temporary.path())
        (void)job.temporary.fillFrom(smallest);
}

// Into the temporary file: the new pages inserted into the existing PDF, or the engine's PDF
// written again as the preset asks (no object streams, fast web view), or as it is.
platform::Expected<void> writeTemporary(Job& job)
{
    const bool pdfa = job.settings.pdfaPart() > 0;
    const RewriteOptions rewrite = rewriteOptions(job.settings);
    // A page size is the size a viewer shows, whatever boxes the source's pages had.
    const bool boxesChanged = !job.settings.general.pageSize.empty() && job.result.showWholeMedia();
    if (job.insert) {
        job.existing->loader.join();
        if (!job.existing->loaded)
            return job.existing->loaded;
        job.done.totalPages = job.existing->pdf.pageCount() + job.done.pages;
        settlePdfaClaim(job);
        return job.existing->pdf.insert(
            job.result, job.request.exists == request::ExistingFile::InsertBefore, job.temporary);
    }
    if (pdfa)
        job.result.settlePdfaMetadata(resultTitle(job));
    platform::Expected<void> written = !rewrite.objectStreams || rewrite.linearize || pdfa ||
                                               boxesChanged || job.changed ||
                                               rewrite.recompressFlate
                                           ? job.result.write(rewrite, job.temporary)
                                           : job.temporary.fillFrom(job.enginePdf);
    if (written)
        keepSmallest(job, rewrite);
    return written;
}

Outcome writeResult(Job& job)
{
    platform::Expected<void> written = writeTemporary(job);
    if (written)
        written = job.temporary.finish(job.destination);
    if (!written)
        return inChosenFolder(written.failure());
    return Succeeded();
}

Outcome placeResult(Job& job)
{
    // The last moment a cancel still leaves everything as it was.
    if (job.cancel.load())
        return Cancelled();
    if (job.insert && !job.existing->file.unchanged())
        return Failed(QT_TRANSLATE_NOOP("SaveAsOrlixPDF",
                                        "“%@” was changed by another program while the pages "
                                        "were being inserted, so nothing was inserted. It was "
                                        "left as that program saved it."),
                      {job.destination});
    const request::ExistingFile exists = job.request.exists;
    platform::Expected<std::string> placed = job.destination;
    if (job.sourceIsDestination)
        placed = job.temporary.placeWithoutReplacing(job.destination, 1);
    else if (exists == request::ExistingFile::NumericSuffix ||
             (request::IsInsert(exists) && !job.destinationExists))
        placed = job.temporary.placeWithoutReplacing(job.destination);
    else if (const platform::Expected<void> replaced = job.temporary.replace(job.destination);
             !replaced)
        placed = replaced.failure();
    if (!placed)
        return Failed(placed.failure());
    job.done.written = *placed;
    if (job.sourceIsDestination) {
        job.done.sourceKept = true;
        job.done.notices.push_back(
            {QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "“%@” is the document being converted, so "
                                                 "it was kept: the PDF was saved as “%@”."),
             {job.destination, job.done.written}});
    }
    return Succeeded();
}

// A step that ran out of the converter's memory bound (Child.h) says so, whatever step it was:
// qpdf passes an allocation that failed on as its words.
Outcome outOfMemory(const Job& job)
{
    return Failed(QT_TRANSLATE_NOOP("SaveAsOrlixPDF",
                                    "Converting “%@” was stopped, because it needed far more "
                                    "memory than any document should. Nothing was saved."),
                  {job.shownSource});
}

} // namespace

Outcome Convert(const request::Request& request, const std::atomic<bool>& cancel,
                const Progress& progress, const std::string& password)
{
    Job job{request, cancel, progress, password};
    for (Outcome (*stage)(Job&) :
         {readPreset, detectKind, checkForeignDocument, prepareDestination, unlockSource, runEngine,
          checkResult, carryOverFonts, carryOverInteractive, embedFormFonts, tellStandIns,
          removeLiveActions, shareImages, writeResult, placeResult}) {
        Outcome o = Succeeded();
        try {
            o = stage(job);
        } catch (const std::bad_alloc&) {
            return outOfMemory(job);
        }
        if (o.status == Outcome::Status::Failed &&
            o.failure.detail.find("std::bad_alloc") != std::string::npos)
            return outOfMemory(job);
        if (!o.done())
            return o;
    }
    return job.done;
}

} // namespace convert
