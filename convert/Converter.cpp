#include "convert/Converter.h"

#include "convert/PathText.h"
#include "convert/PdfSteps.h"
#include "convert/Placement.h"
#include "kinds/Kinds.h"
#include "presets/PresetSettings.h"

#include <QtGlobal>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace convert {

namespace {

bool readable(const std::string& path, std::string* error)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        *error = std::strerror(errno);
        return false;
    }
    struct stat st
    {
    };
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    if (!regular)
        *error = std::strerror(EISDIR);
    return regular;
}

bool says(const std::string& why, int error)
{
    return why.find(std::strerror(error)) != std::string::npos;
}

Outcome withHint(Outcome o, const char* hint)
{
    o.hint = hint;
    return o;
}

Outcome noFreeSpace(const std::string& folder, const std::string& why,
                    const char* hint = QT_TRANSLATE_NOOP("SaveAsOrlixPDF",
                                                         "Make room on that disk, or choose "
                                                         "another folder, and try again."))
{
    return withHint(Failure(QT_TRANSLATE_NOOP("SaveAsOrlixPDF",
                                              "There is not enough free space on the disk that "
                                              "holds the folder “%@”, so the PDF was not saved."),
                            {folder}, why),
                    hint);
}

// Why a folder could not be written, in the words a user acts on; the system's own words go
// to the details.
Outcome cannotWriteIn(const std::string& folder, const std::string& why)
{
    if (says(why, ENOSPC) || says(why, EDQUOT))
        return noFreeSpace(folder, why);
    if (says(why, EACCES) || says(why, EPERM) || says(why, EROFS))
        return withHint(
            Failure(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "You cannot save in the folder “%@”: it is "
                                                        "read-only, or you may not write there."),
                    {folder}, why),
            QT_TRANSLATE_NOOP("SaveAsOrlixPDF",
                              "Choose a folder of your own, such as your documents "
                              "folder, and try again."));
    if (says(why, ENOENT) || says(why, ENOTDIR))
        return withHint(Failure(QT_TRANSLATE_NOOP("SaveAsOrlixPDF",
                                                  "The folder “%@” does not exist, so the PDF "
                                                  "was not saved."),
                                {folder}, why),
                        QT_TRANSLATE_NOOP("SaveAsOrlixPDF",
                                          "It may have been moved, renamed or deleted. Choose "
                                          "another folder and try again."));
    return Failure(
        QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "The PDF cannot be written in the folder “%@”."),
        {folder}, why);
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
    bool loaded = false;
    std::string error;
    std::thread loader;
    ~Existing()
    {
        if (loader.joinable())
            loader.join();
    }
};

struct Job
{
    Job(const request::Request& r, const std::atomic<bool>& c, const Progress& p)
        : request(r), cancel(c), progress(p)
    {
    }
    const request::Request& request;
    const std::atomic<bool>& cancel;
    const Progress& progress;
    std::string destination = Absolute(request.destination);
    std::string shownSource = FileName(request.source);

    presets::PresetSettings settings;
    const Engine* engine = nullptr;
    SourceKind kind = SourceKind::Unknown;
    bool destinationExists = false;
    bool insert = false;
    bool sourceIsDestination = false;
    std::unique_ptr<Existing> existing;
    PrivateFolder scratch;
    TemporaryFile temporary;
    std::string enginePdf; // the engine's PDF, in the private folder
    EnginePdf result;      // that PDF, read once by the check and written from there
    Outcome done = Succeeded();
};

Outcome readPreset(Job& job)
{
    const auto preset = presets::ReadPresetSettings(job.request.presetFile);
    if (!preset)
        return Failure(preset.failure().pattern.c_str(), preset.failure().args);
    job.settings = *preset;
    return Succeeded();
}

Outcome detectKind(Job& job)
{
    std::string why;
    if (!readable(job.request.source, &why))
        return Failure(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "The document “%@” cannot be read."),
                       {job.request.source}, why);
    job.kind = kinds::DetectSourceKind(job.request.source);
    job.engine = EngineFor(job.kind);
    if (!job.engine)
        return withHint(
            Failure(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "“%@” cannot be converted to PDF."),
                    {job.shownSource}),
            kinds::kConvertibleKinds);
    return Succeeded();
}

// The existing PDF is locked and read while the new pages are made; a file that is no PDF, or
// a damaged one, stops the conversion before anything is written.
Outcome startReadingExisting(Job& job)
{
    job.existing = std::make_unique<Existing>();
    Existing& e = *job.existing;
    if (!e.file.lock(job.destination, job.cancel, &e.error))
        return job.cancel.load()
                   ? Cancelled()
                   : Failure(QT_TRANSLATE_NOOP("SaveAsOrlixPDF",
                                               "“%@” is not a PDF that can be read, so "
                                               "nothing was inserted into it. It was left as "
                                               "it was."),
                             {job.destination}, e.error);
    FILE* stream = e.file.openStream(&e.error);
    if (!stream)
        return cannotWriteIn(FolderOf(job.destination), e.error);
    e.loader = std::thread(
        [&e, stream, name = job.destination] { e.loaded = e.pdf.load(stream, name, &e.error); });
    return Succeeded();
}

Outcome existingUnreadable(const Job& job)
{
    if (job.existing->pdf.damaged())
        return Failure(QT_TRANSLATE_NOOP("SaveAsOrlixPDF",
                                         "“%@” is damaged, so nothing was inserted into it. It "
                                         "was left as it was."),
                       {job.destination}, job.existing->error);
    return Failure(QT_TRANSLATE_NOOP("SaveAsOrlixPDF",
                                     "“%@” is not a PDF that can be read, so "
                                     "nothing was inserted into it. It was left as it was."),
                   {job.destination}, job.existing->error);
}

Outcome prepareDestination(Job& job)
{
    struct stat st
    {
    };
    job.destinationExists = ::lstat(job.destination.c_str(), &st) == 0;
    if (job.destinationExists && S_ISDIR(st.st_mode))
        return Failure(QT_TRANSLATE_NOOP("SaveAsOrlixPDF",
                                         "The PDF cannot be saved as “%@”, because a "
                                         "folder has that name."),
                       {job.destination});
    job.insert = request::IsInsert(job.request.exists) && job.destinationExists;
    // The document being converted is never replaced by its own PDF; adding pages to it is
    // what an insert asks for, so that stays.
    job.sourceIsDestination =
        !job.insert && job.destinationExists && SameFile(job.request.source, job.destination);
    RemoveStaleTemporaries(FolderOf(job.destination));
    RemoveStalePrivateFolders();
    if (job.insert) {
        if (Outcome o = startReadingExisting(job); !o.done())
            return o;
    }
    std::string why;
    if (!job.temporary.create(FolderOf(job.destination), &why) || !job.scratch.create(&why))
        return cannotWriteIn(FolderOf(job.destination), why);
    job.enginePdf = job.scratch.file("engine.pdf");
    return Succeeded();
}

// A source PDF that qpdf cannot read either is damaged, whatever the engine made of it; an
// encrypted one is not (the engine's own words say so).
std::optional<Outcome> damagedPdf(const Job& job, std::string detail)
{
    if (job.kind != SourceKind::Pdf)
        return std::nullopt;
    std::string why;
    if (PdfPageCount(job.request.source, &why) > 0 || why.find("password") != std::string::npos)
        return std::nullopt;
    if (!detail.empty() && detail.back() != '\n')
        detail += '\n';
    detail += "qpdf: " + why;
    return Failure(QT_TRANSLATE_NOOP("SaveAsOrlixPDF",
                                     "“%@” is damaged or incomplete, so it cannot be "
                                     "converted. Nothing was saved."),
                   {job.shownSource}, detail);
}

// An engine says little about two causes a user can act on: Ghostscript meets a full disk
// with "ioerror" and a damaged PDF with "Couldn't initialise file". What lies around the
// failure tells them apart; the engine's words stay in the details.
Outcome explainEngineFailure(const Job& job, Outcome o)
{
    if (isFull(job.scratch.path()))
        return noFreeSpace(FolderOf(job.scratch.path()), o.detail,
                           QT_TRANSLATE_NOOP("SaveAsOrlixPDF",
                                             "The converter keeps its temporary files there. "
                                             "Make room on that disk and try again."));
    if (std::optional<Outcome> damaged = damagedPdf(job, o.detail))
        return *damaged;
    return o;
}

Outcome runEngine(Job& job)
{
    const EngineJob engineJob{job.request,   job.settings, job.kind,    job.scratch,
                              job.enginePdf, job.cancel,   job.progress};
    Outcome o = job.engine->run(engineJob);
    if (o.done() && job.cancel.load())
        return Cancelled();
    if (o.status == Outcome::Status::Failed)
        return explainEngineFailure(job, std::move(o));
    job.done.notices = o.notices;
    return o;
}

// The engine's PDF has pages, and is PDF/A when the preset asks for it.
Outcome checkResult(Job& job)
{
    std::string error;
    job.done.pages = job.result.open(job.enginePdf, &error) ? job.result.pageCount() : -1;
    if (job.done.pages <= 0) {
        if (std::optional<Outcome> damaged = damagedPdf(job, error))
            return *damaged;
        return Failure(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Converting “%@” made no pages."),
                       {job.shownSource}, error);
    }
    if (const int part = job.settings.pdfaPart(); part > 0) {
        const PdfaIdentification id = job.result.pdfaIdentification();
        if (id.part != part || !id.outputIntent)
            return Failure(QT_TRANSLATE_NOOP("SaveAsOrlixPDF",
                                             "“%@” could not be made into a PDF/A "
                                             "file, so nothing was saved."),
                           {job.shownSource});
    }
    job.done.totalPages = job.done.pages;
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

// Into the temporary file: the new pages inserted into the existing PDF, or the engine's PDF
// written again as the preset asks (no object streams, fast web view), or as it is.
Outcome writeResult(Job& job)
{
    std::string error;
    const std::string folder = FolderOf(job.destination);
    const RewriteOptions rewrite{job.settings.general.objectCompression,
                                 job.settings.general.optimize && job.settings.pdfaPart() == 0};
    const bool rewritten = !rewrite.objectStreams || rewrite.linearize;
    if (job.insert) {
        job.existing->loader.join();
        if (!job.existing->loaded)
            return existingUnreadable(job);
        FILE* out = job.temporary.openStream(&error);
        if (!out)
            return cannotWriteIn(folder, error);
        job.done.totalPages = job.existing->pdf.pageCount() + job.done.pages;
        settlePdfaClaim(job);
        const bool inserted = job.existing->pdf.insert(
            job.enginePdf, job.request.exists == request::ExistingFile::InsertBefore, out, &error);
        if (!TemporaryFile::closeStream(out, &error) || !inserted)
            return inserted ? cannotWriteIn(folder, error)
                            : Failure(QT_TRANSLATE_NOOP("SaveAsOrlixPDF",
                                                        "The pages could not be inserted into "
                                                        "“%@”."),
                                      {job.destination}, error);
    } else if (rewritten) {
        FILE* out = job.temporary.openStream(&error);
        if (!out)
            return cannotWriteIn(folder, error);
        const bool ok = job.result.write(rewrite, out, &error);
        if (!TemporaryFile::closeStream(out, &error) || !ok)
            return cannotWriteIn(folder, error);
    } else if (!job.temporary.fillFrom(job.enginePdf, &error)) {
        return cannotWriteIn(folder, error);
    }
    if (!job.temporary.finish(job.destination, &error))
        return cannotWriteIn(folder, error);
    return Succeeded();
}

Outcome placeResult(Job& job)
{
    // The last moment a cancel still leaves everything as it was.
    if (job.cancel.load())
        return Cancelled();
    if (job.insert && !job.existing->file.unchanged())
        return Failure(QT_TRANSLATE_NOOP("SaveAsOrlixPDF",
                                         "“%@” was changed by another program while the pages "
                                         "were being inserted, so nothing was inserted. It was "
                                         "left as that program saved it."),
                       {job.destination});
    std::string error;
    bool placed;
    const request::ExistingFile exists = job.request.exists;
    if (job.sourceIsDestination) {
        placed = job.temporary.placeWithoutReplacing(NextNumberedName(job.destination),
                                                     &job.done.written, &error);
        job.done.sourceKept = true;
        job.done.notices.push_back(
            {QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "“%@” is the document being converted, so "
                                                 "it was kept: the PDF was saved as “%@”."),
             {job.destination, job.done.written}});
    } else if (exists == request::ExistingFile::NumericSuffix ||
               (request::IsInsert(exists) && !job.destinationExists)) {
        placed = job.temporary.placeWithoutReplacing(job.destination, &job.done.written, &error);
    } else {
        placed = job.temporary.replace(job.destination, &error);
        job.done.written = job.destination;
    }
    if (!placed)
        return Failure(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "The PDF cannot be saved as “%@”."),
                       {job.destination}, error);
    return Succeeded();
}

} // namespace

Outcome Convert(const request::Request& request, const std::atomic<bool>& cancel,
                const Progress& progress)
{
    Job job{request, cancel, progress};
    for (Outcome (*stage)(Job&) : {readPreset, detectKind, prepareDestination, runEngine,
                                   checkResult, writeResult, placeResult}) {
        if (Outcome o = stage(job); !o.done())
            return o;
    }
    return job.done;
}

} // namespace convert
