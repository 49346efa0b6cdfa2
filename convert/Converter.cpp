#include "convert/Converter.h"

#include "convert/Child.h"
#include "convert/Ghostscript.h"
#include "convert/Output.h"
#include "convert/media/MediaToPdf.h"
#include "presets/PresetSettings.h"

#include <QtGlobal>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <string_view>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace convert {

namespace {

std::string fileName(const std::string& path)
{
    return path.substr(path.find_last_of('/') + 1);
}

std::string folderOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string absolute(const std::string& path)
{
    if (!path.empty() && path[0] == '/')
        return path;
    std::string cwd(4096, '\0');
    if (!::getcwd(cwd.data(), cwd.size()))
        return "/" + path;
    cwd.resize(std::strlen(cwd.c_str()));
    return cwd + "/" + path;
}

Outcome failure(const char* pattern, std::vector<std::string> args, std::string detail = {})
{
    Outcome o;
    o.status = Outcome::Status::Failed;
    o.pattern = pattern;
    o.args = std::move(args);
    o.detail = std::move(detail);
    return o;
}

Outcome cancelled()
{
    Outcome o;
    o.status = Outcome::Status::Cancelled;
    return o;
}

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

// Runs Ghostscript; an empty pattern in the answer means the PDF is at job.output.
Outcome runGhostscript(const GhostscriptJob& job, const std::string& shownName,
                       const std::atomic<bool>& cancel, const Progress& progress)
{
    int pages = 0;
    std::string output;
    // Plain prefix tests: with fast web view on, Ghostscript writes thousands of lines.
    const auto numberAfter = [](const std::string& line, std::string_view prefix, int* n) {
        if (line.compare(0, prefix.size(), prefix) != 0)
            return false;
        const char* begin = line.data() + prefix.size();
        const auto [end, ec] = std::from_chars(begin, line.data() + line.size(), *n);
        return ec == std::errc() && end != begin;
    };
    const ChildResult child = RunChild(
        GhostscriptArguments(job), cancel,
        [&](const std::string& line) {
            int n = 0;
            if (numberAfter(line, "Processing pages ", &n)) {
                const auto through = line.find(" through ");
                if (through != std::string::npos)
                    numberAfter(line.substr(through), " through ", &pages);
            } else if (numberAfter(line, "Page ", &n) &&
                       line.find_first_not_of("0123456789", 5) == std::string::npos) {
                if (progress.page)
                    progress.page(n, pages);
            }
            if (output.size() < 256 * 1024)
                output += line + "\n";
        },
        GhostscriptEnvironment(job.temporaryFolder));
    if (!child.started) {
        if (child.startErrno == ENOENT)
            return failure(QT_TRANSLATE_NOOP("SaveAsOrlixPDF",
                                             "Ghostscript (gs) is not installed, so "
                                             "“%@” cannot be converted."),
                           {shownName});
        return failure(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Ghostscript could not convert “%@”."),
                       {shownName}, std::strerror(child.startErrno));
    }
    if (child.cancelled)
        return cancelled();
    if (child.signalled)
        return failure(QT_TRANSLATE_NOOP("SaveAsOrlixPDF",
                                         "Ghostscript stopped unexpectedly while converting "
                                         "“%@”."),
                       {shownName}, lastLines(child.standardError, 5));
    const std::string errors = GhostscriptErrors(child.standardError, output);
    if (child.exitCode != 0 || !errors.empty()) {
        std::string detail = errors.empty() ? lastLines(child.standardError, 8) : errors;
        if (detail.empty())
            detail = lastLines(output, 8);
        return failure(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Ghostscript could not convert “%@”."),
                       {shownName}, lastLines(detail, 12));
    }
    Outcome ok;
    ok.status = Outcome::Status::Done;
    return ok;
}

bool readable(const std::string& path, std::string* error)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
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

} // namespace

Outcome Convert(const Request& request, const std::atomic<bool>& cancel, const Progress& progress)
{
    const std::string shownSource = fileName(request.source);
    const std::string destination = absolute(request.destination);

    const presets::PresetReadResult preset = presets::ReadPresetSettings(request.presetFile);
    if (!preset.ok) {
        Outcome o = failure("", {});
        o.pattern = preset.errorPattern;
        o.args = preset.errorArgs;
        return o;
    }
    const presets::PresetSettings& settings = preset.settings;

    std::string why;
    if (!readable(request.source, &why))
        return failure(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "The document “%@” cannot be read."),
                       {request.source}, why);
    const SourceKind kind = DetectSourceKind(request.source);
    if (kind == SourceKind::Unknown)
        return failure(QT_TRANSLATE_NOOP("SaveAsOrlixPDF",
                                         "“%@” cannot be converted: the converter "
                                         "cannot convert this kind of file."),
                       {shownSource});

    struct stat destStat
    {
    };
    const bool destExists = ::lstat(destination.c_str(), &destStat) == 0;
    if (destExists && S_ISDIR(destStat.st_mode))
        return failure(QT_TRANSLATE_NOOP("SaveAsOrlixPDF",
                                         "The PDF cannot be saved as “%@”, because a "
                                         "folder has that name."),
                       {destination});
    const bool insert = (request.exists == 4 || request.exists == 5) && destExists;
    // The existing PDF is read while the new pages are made; a file that is no PDF stops the
    // conversion before anything is written.
    PdfInsertion insertion;
    bool loaded = false;
    std::string loadError;
    std::thread loader;
    if (insert)
        loader = std::thread([&] { loaded = insertion.load(destination, &loadError); });
    struct Join
    {
        std::thread& t;
        ~Join()
        {
            if (t.joinable())
                t.join();
        }
    } join{loader};
    const auto existingUnreadable = [&] {
        return failure(QT_TRANSLATE_NOOP("SaveAsOrlixPDF",
                                         "“%@” is not a PDF that can be read, so "
                                         "nothing was inserted into it. It was left as it was."),
                       {destination}, loadError);
    };

    TemporaryFile temporary;
    PrivateFolder scratch;
    if (!temporary.create(folderOf(destination), &why) || !scratch.create(&why))
        return failure(
            QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "The PDF cannot be written in the folder “%@”."),
            {folderOf(destination)}, why);

    // The new pages go straight into the temporary file unless another step follows.
    const bool plainObjects = !settings.general.objectCompression && settings.pdfaPart() == 0 &&
                              kind != SourceKind::Image;
    std::string produced = insert ? scratch.file("new.pdf") : temporary.path();
    const std::string engineOutput = plainObjects ? scratch.file("engine.pdf") : produced;

    if (kind == SourceKind::Image) {
        const MediaResult r = ImageToPdf(
            request.source, engineOutput, [&cancel] { return cancel.load(); }, progress.page);
        if (r.cancelled || cancel.load())
            return cancelled();
        if (!r.ok)
            return failure(
                QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "The image “%@” could not be converted."),
                {shownSource}, r.error);
    } else {
        GhostscriptJob job;
        job.settings = settings;
        // Ghostscript takes its file names as UTF-8 text and drops other bytes, so it reads the
        // source through a link of ours. A document may write anything in Ghostscript's
        // temporary folder, and it may write its output file; so that is all it can reach: its
        // output goes to a folder that holds nothing else, and is moved in from there.
        const std::string sourceLink = scratch.file("source");
        if (::symlink(absolute(request.source).c_str(), sourceLink.c_str()) != 0)
            return failure(QT_TRANSLATE_NOOP("SaveAsOrlixPDF",
                                             "The PDF cannot be written in the folder “%@”."),
                           {scratch.path()}, std::strerror(errno));
        job.input = sourceLink;
        job.eps = kind == SourceKind::Eps;
        if (kind == SourceKind::Xps) {
            const std::string xpsPdf = scratch.file("xps.pdf");
            const MediaResult r = XpsToPdf(
                request.source, xpsPdf, [&cancel] { return cancel.load(); }, progress.page);
            if (r.cancelled || cancel.load())
                return cancelled();
            if (!r.ok)
                return failure(QT_TRANSLATE_NOOP("SaveAsOrlixPDF",
                                                 "The XPS document “%@” could not be "
                                                 "converted."),
                               {shownSource}, r.error);
            job.input = xpsPdf;
        }
        if (settings.pdfaPart() > 0) {
            job.iccProfile = FindSrgbProfile();
            if (job.iccProfile.empty())
                return failure(QT_TRANSLATE_NOOP("SaveAsOrlixPDF",
                                                 "A PDF/A file cannot be made, because "
                                                 "Ghostscript's sRGB colour profile is missing."),
                               {});
            job.pdfaDefinition = scratch.file("pdfa.ps");
            std::ofstream def(job.pdfaDefinition, std::ios::binary);
            def << PdfaDefinition(job.iccProfile, settings.color.outputIntent.empty()
                                                      ? "sRGB IEC61966-2.1"
                                                      : settings.color.outputIntent);
            if (!def.flush())
                return failure(QT_TRANSLATE_NOOP("SaveAsOrlixPDF",
                                                 "The PDF cannot be written in the folder “%@”."),
                               {scratch.path()}, std::strerror(errno));
        }
        std::string folder;
        if (!scratch.folder("output", &folder, &why) ||
            !scratch.folder("ghostscript-temporary", &job.temporaryFolder, &why))
            return failure(QT_TRANSLATE_NOOP("SaveAsOrlixPDF",
                                             "The PDF cannot be written in the folder “%@”."),
                           {scratch.path()}, why);
        job.output = folder + "/engine.pdf";
        Outcome gs = runGhostscript(job, shownSource, cancel, progress);
        if (gs.status != Outcome::Status::Done)
            return gs;
        if (!MoveFile(job.output, engineOutput, &why))
            return failure(QT_TRANSLATE_NOOP("SaveAsOrlixPDF",
                                             "The PDF cannot be written in the folder “%@”."),
                           {folderOf(destination)}, why);
    }
    if (cancel.load())
        return cancelled();

    std::string error;
    if (plainObjects && !WriteWithoutObjectStreams(engineOutput, produced, &error))
        return failure(
            QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "The PDF cannot be written in the folder “%@”."),
            {folderOf(destination)}, error);
    const int pages = PdfPageCount(produced, &error);
    if (pages <= 0)
        return failure(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Converting “%@” made no pages."),
                       {shownSource}, error);
    if (const int part = settings.pdfaPart(); part > 0) {
        const PdfaIdentification id = ReadPdfaIdentification(produced);
        if (id.part != part || !id.outputIntent)
            return failure(QT_TRANSLATE_NOOP("SaveAsOrlixPDF",
                                             "“%@” could not be made into a PDF/A "
                                             "file, so nothing was saved."),
                           {shownSource});
    }
    if (insert) {
        loader.join();
        if (!loaded)
            return existingUnreadable();
    }
    if (insert && !insertion.insert(produced, request.exists == 4, temporary.path(), &error))
        return failure(
            QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "The pages could not be inserted into “%@”."),
            {destination}, error);
    if (!temporary.finish(destination, &error))
        return failure(
            QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "The PDF cannot be written in the folder “%@”."),
            {folderOf(destination)}, error);
    // The last moment a cancel still leaves everything as it was.
    if (cancel.load())
        return cancelled();

    Outcome done;
    done.status = Outcome::Status::Done;
    done.pages = pages;
    bool placed;
    if (request.exists == 2 || (!destExists && request.exists != 1 && request.exists != 3)) {
        placed = PlaceWithoutReplacing(temporary.path(), destination, &done.written, &error);
    } else {
        placed = ReplaceWith(temporary.path(), destination, &error);
        done.written = destination;
    }
    if (!placed)
        return failure(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "The PDF cannot be saved as “%@”."),
                       {destination}, error);
    temporary.release();
    return done;
}

} // namespace convert
