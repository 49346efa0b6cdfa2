/*
 * Starts a converter program as a child process and gives tests the means to make documents for it
 * and to look into the ones that come out. A process object spawns the child in its constructor,
 * and wait() then collects its status, error text and peak memory. The makers write PostScript,
 * EPS, XPS or PDF, either directly, through outside tools such as gs, or by building objects with
 * qpdf. The inspectors open a PDF afresh on each call and return plain counts, names or one entry
 * per page, so they share no state with the makers beyond the file on disk.
 */
#include "ConvertSupport.h"

#include "convert/Child.h"
#include "tests/support/TestSupport.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFAnnotationObjectHelper.hh>
#include <qpdf/QPDFEmbeddedFileDocumentHelper.hh>
#include <qpdf/QPDFNameTreeObjectHelper.hh>
#include <qpdf/QPDFOutlineDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageLabelDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

namespace convertsupport {

namespace {

// Builds the null-terminated pointer array that the spawn call takes for arguments and
// environment. The pointers lead into the strings' own buffers, so the vector passed in must
// outlive the result and stay unchanged while it is used.
std::vector<char*> pointers(std::vector<std::string>& strings)
{
    std::vector<char*> out;
    for (std::string& s : strings)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

} // namespace

// Starts the child at once, with the test's own environment altered by `env`, standard input empty
// and standard error going to `errFile`. Standard output is inherited. If the spawn fails, m_pid
// becomes -1 and wait() hands back a default ConverterRun in place of a result.
ConverterProcess::ConverterProcess(const std::string& request, const std::string& errFile,
                                   const std::vector<std::string>& env,
                                   std::vector<std::string> prefix)
    : m_errFile(errFile)
{
    // Entries are keyed by variable name, so that a change replaces the inherited entry and does
    // not add a second one with the same name.
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        vars[entry.substr(0, entry.find('='))] = entry;
    }
    // An entry with an equals sign sets a variable and a bare name removes it: "LANG=C" replaces
    // LANG, "LANG" takes it out, and "LANG=" keeps it with an empty value. Removing a name that is
    // not set does nothing.
    for (const std::string& change : env) {
        const auto eq = change.find('=');
        if (eq == std::string::npos)
            vars.erase(change);
        else
            vars[change.substr(0, eq)] = change;
    }
    std::vector<std::string> strings;
    for (const auto& [name, entry] : vars)
        strings.push_back(entry);
    // The prefix comes before the converter, so a wrapper command can run it. With an empty
    // prefix, args[0] is the converter itself.
    std::vector<std::string> args = std::move(prefix);
    args.push_back(SAOP_CONVERTER);
    args.push_back(request);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A child that reads its standard input meets the end of the file at once and cannot hang
    // waiting for a terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Truncating drops the messages of an earlier run that used the same file, so wait() reads
    // this run's text.
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    // The two pointer arrays are temporaries that last until the end of this full expression,
    // which is as long as the call needs them. The call returns an error number on failure, and
    // the pid cannot be relied on then, hence the explicit -1.
    if (::posix_spawnp(&m_pid, args[0].c_str(), &actions, nullptr, pointers(args).data(),
                       pointers(strings).data()) != 0)
        m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
}

// Polls the child until it ends and kills it once `seconds` have passed. A child killed this way
// is still reaped and reported, with status 137. When the spawn failed, or the child was already
// reaped by an earlier call, the default ConverterRun comes back.
ConverterRun ConverterProcess::wait(int seconds)
{
    ConverterRun run;
    int status = 0;
    rusage usage{};
    const auto start = std::chrono::steady_clock::now();
    pid_t got = 0;
    // With WNOHANG, wait4 returns 0 while the child still runs, its pid once it has ended and -1
    // on an error. The loop goes on after the kill, because the child has to be reaped before its
    // status and usage can be known. The signal may be sent more than once, but the pid cannot
    // pass to another process before the child is reaped.
    while (m_pid > 0 && (got = ::wait4(m_pid, &status, WNOHANG, &usage)) == 0) {
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(seconds))
            ::kill(m_pid, SIGKILL);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (got != m_pid)
        return run;
    // Follows the shell's convention: an exit code of 3 stays 3, while death by SIGKILL, signal 9,
    // becomes 128 + 9 = 137.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.standardError = testsupport::readFile(m_errFile);
    // Linux gives ru_maxrss in kilobytes, so the value needs no conversion.
    run.peakKb = usage.ru_maxrss;
    return run;
}

// Starts the converter and waits for it in one step. The temporary process object lives until
// wait() has returned, so a test that has to act while the converter runs must hold a
// ConverterProcess itself.
ConverterRun runConverter(const std::string& request, const std::string& errFile,
                          const std::vector<std::string>& env, std::vector<std::string> prefix)
{
    return ConverterProcess(request, errFile, env, std::move(prefix)).wait();
}

// Maps each entry's bare name to its bytes, so that two snapshots of a folder show what was added,
// removed or changed between them. It does not descend into subfolders, and it throws if the
// folder cannot be opened.
Folder snapshot(const std::string& dir)
{
    Folder files;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        files[entry.path().filename().string()] = testsupport::readFile(entry.path().string());
    return files;
}

// `exists` is the number form of the choice for a destination that is already there. A number that
// stands for none of the choices falls back to Overwrite.
request::Request requestFor(const std::string& preset, const std::string& source,
                            const std::string& destination, int exists)
{
    request::Request r;
    r.presetFile = preset;
    r.source = source;
    r.destination = destination;
    r.exists = request::ExistingFileFromNumber(exists).value_or(request::ExistingFile::Overwrite);
    return r;
}

// Turns the same request that requestFor() gives into text through request::Build, so a test can
// hold both forms of one request.
std::string requestText(const std::string& preset, const std::string& source,
                        const std::string& destination, int exists)
{
    return request::Build(requestFor(preset, source, destination, exists));
}

// Takes the name without its folder or extension, so "a" gives resources/presets/a.xml under the
// source folder. The file's existence is not checked here.
std::string presetFile(const std::string& name)
{
    return std::string(SAOP_SOURCE_DIR) + "/resources/presets/" + name + ".xml";
}

// Runs a command and returns true only if it could be run and ended with exit code 0. The output
// is appended to what `output` already holds, first the lines passed on while the child ran, then
// its standard error once it has ended. A null `output` drops both.
bool run(const std::vector<std::string>& argv, std::string* output)
{
    const std::atomic<bool> never{false};
    const platform::Expected<convert::ChildEnding> r =
        convert::RunChild(argv, never, [output](const std::string& l) {
            if (output)
                *output += l + "\n";
        });
    if (r && output)
        *output += r->standardError;
    return r && r->exitCode == 0;
}

// Writes an XPS file with one fixed page for each string in `pages`, which holds the markup inside
// the FixedPage element. `parts` adds further package parts, keyed by their path in the package
// with no leading slash. An entry in `parts` under a name that is generated here is overwritten.
void makeXps(const std::string& path, const std::vector<std::string>& pages,
             const std::map<std::string, std::string>& parts)
{
    const std::string ns = R"(xmlns="http://schemas.microsoft.com/xps/2005/06")";
    std::map<std::string, std::string> all = parts;
    all["_rels/.rels"] =
        R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Id="R0" Target="/FixedDocumentSequence.fdseq" Type="http://schemas.)"
        R"(microsoft.com/xps/2005/06/fixedrepresentation"/></Relationships>)";
    // Content types are given by extension alone, so an extra part needs one of the extensions
    // listed here, such as png for an image or ttf for a font.
    all["[Content_Types].xml"] =
        R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
        R"(<Default Extension="fdseq" ContentType="application/vnd.ms-package.xps-fixed)"
        R"(documentsequence+xml"/><Default Extension="fdoc" ContentType="application/vnd.)"
        R"(ms-package.xps-fixeddocument+xml"/><Default Extension="fpage" ContentType=")"
        R"(application/vnd.ms-package.xps-fixedpage+xml"/><Default Extension="rels" )"
        R"(ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
        R"(<Default Extension="png" ContentType="image/png"/><Default Extension="ttf" )"
        R"(ContentType="application/vnd.ms-opentype"/></Types>)";
    all["FixedDocumentSequence.fdseq"] = "<FixedDocumentSequence " + ns +
                                         R"(><DocumentReference Source="/Documents/1/)"
                                         R"(FixedDocument.fdoc"/></FixedDocumentSequence>)";
    std::string doc = "<FixedDocument " + ns + ">";
    // Pages are numbered from 1. The source in the document is relative to the document's own
    // folder, while the key in the map is the full path: "Pages/1.fpage" in the markup is the part
    // "Documents/1/Pages/1.fpage".
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const std::string name = "Pages/" + std::to_string(i + 1) + ".fpage";
        doc += R"(<PageContent Source=")" + name + R"("/>)";
        // XPS measures in units of 1/96 inch, so 816 by 1056 is 8.5 by 11 inches, a letter page.
        all["Documents/1/" + name] = R"(<FixedPage Width="816" Height="1056" xml:lang="en-US" )" +
                                     ns + ">" + pages[i] + "</FixedPage>";
    }
    all["Documents/1/FixedDocument.fdoc"] = doc + "</FixedDocument>";
    // The parts are laid out as files and packed by Python's zipfile, as many writers do.
    const std::string folder = path + ".parts";
    // Slashes in a part's name become folders on disk, which must exist before the part can be
    // written.
    for (const auto& [name, bytes] : all) {
        std::filesystem::create_directories(
            std::filesystem::path(folder + "/" + name).parent_path());
        testsupport::writeFile(folder + "/" + name, bytes);
    }
    // With -c, Python puts the code's marker in sys.argv[0], so the folder and the target arrive
    // as arguments 1 and 2. Names are stored relative to the folder, since the package's links
    // start from its root.
    const bool packed = run({"python3", "-c",
                             "import os, sys, zipfile\n"
                             "root, out = sys.argv[1], sys.argv[2]\n"
                             "with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as z:\n"
                             "    for d, _, files in os.walk(root):\n"
                             "        for f in sorted(files):\n"
                             "            p = os.path.join(d, f)\n"
                             "            z.write(p, os.path.relpath(p, root))\n",
                             folder, path});
    // The folder goes before the result is looked at, so a failed pack does not leave it behind
    // either.
    std::filesystem::remove_all(folder);
    if (!packed)
        throw std::runtime_error("python3 could not pack " + path);
}

// Returns the numbers, from 1, of the pages on which nothing is drawn. It relies on run() adding
// standard error to the output, because gs's bbox device writes its report there.
std::vector<int> blankPages(const std::string& pdf)
{
    // The bbox device says "%%BoundingBox: 0 0 0 0" for a page with no mark on it.
    std::string out;
    run({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=bbox", pdf}, &out);
    std::vector<int> blank;
    std::istringstream lines(out);
    int page = 0;
    for (std::string line; std::getline(lines, line);) {
        // The device also writes a %%HiResBoundingBox line for a page. The test on the start of
        // the line passes it over, so that a page is counted once.
        if (line.rfind("%%BoundingBox:", 0) != 0)
            continue;
        ++page;
        if (line == "%%BoundingBox: 0 0 0 0")
            blank.push_back(page);
    }
    return blank;
}

// Writes a man page of `sections` sections with six paragraphs each and has groff turn it into
// PostScript, so a larger number gives more pages. Throws if groff cannot be run or reports an
// error.
void makeManPagePostScript(const std::string& path, int sections)
{
    std::string man = ".TH CONVERT-TEST 1 \"2024\" \"tests\" \"Test Manual\"\n"
                      ".SH NAME\nconvert-test \\- a page made for the converter's tests\n";
    for (int s = 1; s <= sections; ++s) {
        man += ".SH SECTION " + std::to_string(s) + "\n";
        for (int p = 0; p < 6; ++p)
            man += ".PP\n\\fBBold\\fR, \\fIitalic\\fR and plain words fill this paragraph so that "
                   "groff has to break lines and pages. The quick brown fox jumps over the lazy "
                   "dog, again and again, paragraph " +
                   std::to_string(p) + " of section " + std::to_string(s) + ".\n";
    }
    const std::string source = path + ".man";
    testsupport::writeFile(source, man);
    std::string ps;
    const std::atomic<bool> never{false};
    // RunChild is called directly because run() would append groff's warnings to the PostScript,
    // and because the error text is wanted for the exception.
    const platform::Expected<convert::ChildEnding> r = convert::RunChild(
        {"groff", "-man", "-Tps", source}, never, [&ps](const std::string& l) { ps += l + "\n"; });
    std::filesystem::remove(source);
    // Two failures meet here: when groff ran and failed, its own messages are reported, and when
    // it could not be run, the failure's detail is.
    if (!r || r->exitCode != 0)
        throw std::runtime_error("groff failed: " + (r ? r->standardError : r.failure().detail));
    testsupport::writeFile(path, ps);
}

// Only the bounding box follows `width` and `height`. The drawing is the same for all sizes: blue
// text starting at 10 10 and a line from 5 5 to 100 40, so a smaller box does not hold the whole
// of it.
void makeEps(const std::string& path, int width, int height)
{
    testsupport::writeFile(path, "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 " +
                                     std::to_string(width) + " " + std::to_string(height) +
                                     "\n%%EndComments\n/Helvetica findfont 12 scalefont setfont\n"
                                     "0 0 1 setrgbcolor 10 10 moveto (An EPS figure) show\n"
                                     "newpath 5 5 moveto 100 40 lineto stroke\nshowpage\n%%EOF\n");
}

// Makes a PDF of `pages` numbered pages, with width and height in points. A non-zero `romanPages`
// labels that many leading pages with small roman numerals and starts the rest again at 1. Throws
// if gs fails.
void makePdf(const std::string& path, int pages, int width, int height, int romanPages)
{
    const std::string ps = path + ".ps";
    // The number tree is keyed by page index from 0. With `romanPages` 2 it reads 0 for roman and
    // 2 for decimal, so four pages are labelled i, ii, 1 and 2. The object is defined and filled
    // before the catalog is made to point at it.
    const std::string labels =
        romanPages == 0
            ? std::string()
            : "[/_objdef {labels} /type /dict /OBJ pdfmark\n[{labels} << /Nums [0 << /S /r >> " +
                  std::to_string(romanPages) +
                  " << /S /D >>] >> /PUT pdfmark\n[{Catalog} << /PageLabels {labels} >> /PUT "
                  "pdfmark\n";
    // The `for` loop leaves the page number on the stack and cvs writes it into a string of 5
    // characters, which is enough for pages up to 99999. The first page reads "1. page".
    testsupport::writeFile(
        ps, "%!PS\n" + labels + "<< /PageSize [" + std::to_string(width) + " " +
                std::to_string(height) +
                "] >> setpagedevice\n/Helvetica findfont 20 scalefont setfont\n1 1 " +
                std::to_string(pages) +
                " { 20 20 moveto 5 string cvs show (. page) show showpage } for\n");
    const bool ok = run({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite",
                         "-sOutputFile=" + path, ps});
    std::filesystem::remove(ps);
    if (!ok)
        throw std::runtime_error("gs could not make " + path);
}

// Makes two pages with two links on the first, one to a web address and one to page 2, and a
// bookmark for page 2. That makes one internal link among two for internalLinkCount() and
// linkCount().
void makeLinkedPdf(const std::string& path)
{
    const std::string ps = path + ".ps";
    // A link mark belongs to the page being drawn, so both must stand before the first showpage.
    // The bookmark names its page and can come at the end.
    testsupport::writeFile(
        ps, "%!PS\n[ /Rect [70 690 300 720] /Action << /Subtype /URI /URI "
            "(https://example.org/) >> /Subtype /Link /ANN pdfmark\n[ /Rect [70 600 300 630] "
            "/Page 2 /View [/XYZ 0 792 0] /Subtype /Link /ANN pdfmark\n/Times-Roman findfont 20 "
            "scalefont setfont 72 700 moveto (Linked page words) show showpage\n72 700 moveto "
            "(Second page) show showpage\n[/Title (Second page) /Page 2 /View [/XYZ 0 792 0] "
            "/OUT pdfmark\n");
    const bool ok = run({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite",
                         "-sOutputFile=" + path, ps});
    std::filesystem::remove(ps);
    if (!ok)
        throw std::runtime_error("gs could not make " + path);
}

// Writes PostScript whose link and bookmark go to a destination by name and not by page number.
// The link on page 1 uses /second before page 2 defines it, so the name can be resolved only after
// the later page has been read.
void makeNamedLinksPostScript(const std::string& path)
{
    testsupport::writeFile(
        path, "%!PS\n<< /PageSize [612 792] >> setpagedevice\n[ /Rect [70 600 300 630] /Dest "
              "/second /Subtype /Link /ANN pdfmark\n/Times-Roman findfont 20 scalefont setfont "
              "72 700 moveto (Named page words) show showpage\n[ /Dest /second /View [/XYZ 0 792 "
              "0] /DEST pdfmark\n72 700 moveto (Second page) show showpage\n[ /Title (Second "
              "page) /Dest /second /OUT pdfmark\n");
}

// Makes a PDF with tex and xdvipdfmx and returns false if either cannot be run or fails, where
// most makers here throw. A caller can thus tell that the tools are not there and go on without
// the file.
bool makeXdvipdfmxPdf(const std::string& path)
{
    const std::filesystem::path dir = std::filesystem::path(path).parent_path() / "xdvipdfmx";
    std::filesystem::create_directories(dir);
    const std::string tex = (dir / "doc.tex").string();
    // pdf:dest names a place, pdf:outline makes a bookmark and pdf:ann a link, as hyperref's
    // dvipdfmx driver writes them.
    testsupport::writeFile(
        tex, "\\def\\sect#1#2{\\special{pdf:dest (#1) [@thispage /XYZ @xpos @ypos null]}"
             "\\special{pdf:outline 1 << /Title (#2) /A << /S /GoTo /D (#1) >> >>}#2\\par}\n"
             "\\def\\link#1#2{\\special{pdf:ann width 60pt height 10pt depth 2pt << /Type /Annot "
             "/Subtype /Link /Border [0 0 0] /A << /S /GoTo /D (#1) >> >>}#2\\par}\n"
             "\\sect{one}{First chapter}\n\\link{two}{to the second}\\link{three}{to the third}\n"
             "Xdvipdfmx page words\\vfill\\eject\n"
             "\\sect{two}{Second chapter}\n"
             "\\special{pdf:dest (sub) [@thispage /XYZ @xpos @ypos null]}"
             "\\special{pdf:outline 2 << /Title (A section) /Dest (sub) >>}\n"
             "\\link{one}{back to the first}\n"
             "\\special{pdf:ann width 60pt height 10pt depth 2pt << /Type /Annot /Subtype /Link "
             "/Border [0 0 0] /Dest (one) >>}straight to the first\\par\\vfill\\eject\n"
             "\\sect{three}{Third chapter}\n\\link{sub}{to the section}\n\\bye\n");
    // In batch mode tex does not stop to ask at the keyboard when it meets an error. It names its
    // output after doc.tex, and xdvipdfmx is started only if tex succeeded.
    const bool made =
        run({"tex", "-interaction=batchmode", "-output-directory=" + dir.string(), tex}) &&
        run({"xdvipdfmx", "-q", "-o", path, (dir / "doc.dvi").string()});
    std::filesystem::remove_all(dir);
    return made;
}

namespace {

// A letter page drawn by `content` with `resources`, after the pages `q` has.
void addLetterPage(QPDF& q, QPDFObjectHandle resources, const std::string& content)
{
    QPDFObjectHandle page = q.makeIndirectObject(
        QPDFObjectHandle::newDictionary({{"/Type", QPDFObjectHandle::newName("/Page")},
                                         {"/MediaBox", QPDFObjectHandle::parse("[0 0 612 792]")},
                                         {"/Resources", resources},
                                         {"/Contents", QPDFObjectHandle::newStream(&q, content)}}));
    QPDFPageDocumentHelper(q).addPage(QPDFPageObjectHelper(page), false);
}

// The font /F1 of the made PDFs: a Type 1 font they name, in WinAnsi.
QPDFObjectHandle namedFont(QPDF& q, const std::string& name = "Helvetica")
{
    // The name is pasted into PDF syntax, so it must be a valid PDF name without its slash, such
    // as "Times-Roman"; a space would end it early. The font gets no descriptor, so embedded()
    // reports it as not embedded.
    return q.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Font /Subtype /Type1 /BaseFont /" + name + " /Encoding /WinAnsiEncoding >>"));
}

} // namespace

// Makes `pages` pages of words, where those listed in `drawnWith` also get a half-transparent red
// square. Pages are numbered from 1, and numbers beyond the last page have no effect.
void makeTransparencyPdf(const std::string& path, int pages, const std::vector<int>& drawnWith,
                         const std::string& fontName)
{
    QPDF q;
    q.emptyPDF();
    // The font and the graphics state are indirect objects, so the file holds each once and the
    // pages refer to them.
    QPDFObjectHandle font = namedFont(q, fontName);
    QPDFObjectHandle half = q.makeIndirectObject(QPDFObjectHandle::parse("<< /ca 0.5 /CA 0.5 >>"));
    for (int n = 1; n <= pages; ++n) {
        const bool drawn = std::find(drawnWith.begin(), drawnWith.end(), n) != drawnWith.end();
        const std::string content = "BT /F1 20 Tf 72 700 Td (Words on page " + std::to_string(n) +
                                    ") Tj ET\n" +
                                    (drawn ? "q /T1 gs 1 0 0 rg 72 72 200 200 re f Q\n" : "");
        QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
        resources.replaceKey("/Font", QPDFObjectHandle::newDictionary({{"/F1", font}}));
        // This goes into the resources of pages that do not use it too. Whether a page is drawn
        // with transparency can therefore be told from its content, but not from its resources.
        resources.replaceKey("/ExtGState", QPDFObjectHandle::newDictionary({{"/T1", half}}));
        addLetterPage(q, resources, content);
    }
    QPDFWriter writer(q, path.c_str());
    writer.write();
}

// Makes pages that share a single image with a soft mask and draw it twice each. With 3 pages it
// is drawn six times, while its pixels are stored once, so a converter that copies it for each use
// makes a much larger file.
void makeSharedImagePdf(const std::string& path, int pages)
{
    QPDF q;
    q.emptyPDF();
    constexpr int side = 64;
    std::string colours;
    std::string alpha;
    // The values fit in a byte: x and y reach 63, so x * 4 and (x + y) * 2 reach 252, and the
    // product x * y is wrapped at 256. This gives 64 * 64 * 3 = 12288 bytes of colour and 4096 of
    // opacity.
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            colours += {static_cast<char>(x * 4), static_cast<char>(y * 4),
                        static_cast<char>((x + y) * 2)};
            alpha += static_cast<char>(x * y % 256);
        }
    }
    // The pixels are stored without a filter, so their length must match the dictionary: width
    // times height times the number of components of `space`, at 8 bits each.
    const auto image = [&q](const std::string& pixels, const char* space) {
        QPDFObjectHandle stream = QPDFObjectHandle::newStream(&q, pixels);
        stream.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
        stream.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
        stream.getDict().replaceKey("/Width", QPDFObjectHandle::newInteger(side));
        stream.getDict().replaceKey("/Height", QPDFObjectHandle::newInteger(side));
        stream.getDict().replaceKey("/ColorSpace", QPDFObjectHandle::newName(space));
        stream.getDict().replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
        return stream;
    };
    QPDFObjectHandle picture = image(colours, "/DeviceRGB");
    // PDF requires a soft mask to be in DeviceGray. Its samples are opacities, where 0 is clear
    // and 255 is solid.
    picture.getDict().replaceKey("/SMask", image(alpha, "/DeviceGray"));
    QPDFObjectHandle font = namedFont(q);
    for (int n = 1; n <= pages; ++n) {
        // An image fills the unit square, so the cm matrix gives its size and place: 200 points
        // wide at 72 400, then 100 points wide at 300 100.
        const std::string content = "BT /F1 20 Tf 72 700 Td (Words on page " + std::to_string(n) +
                                    ") Tj ET\nq 200 0 0 200 72 400 cm /Im Do Q\n"
                                    "q 100 0 0 100 300 100 cm /Im Do Q\n";
        QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
        resources.replaceKey("/Font", QPDFObjectHandle::newDictionary({{"/F1", font}}));
        resources.replaceKey("/XObject", QPDFObjectHandle::newDictionary({{"/Im", picture}}));
        addLetterPage(q, resources, content);
    }
    QPDFWriter writer(q, path.c_str());
    writer.write();
}

// Makes one letter page for each content stream, in order. The streams can use the font /F1 and no
// other named resource, and their text is not checked, so a test can put in just what it wants
// drawn.
void makeDrawnPdf(const std::string& path, const std::vector<std::string>& contents)
{
    QPDF q;
    q.emptyPDF();
    QPDFObjectHandle font = namedFont(q);
    for (const std::string& content : contents) {
        QPDFObjectHandle resources = QPDFObjectHandle::newDictionary(
            {{"/Font", QPDFObjectHandle::newDictionary({{"/F1", font}})}});
        addLetterPage(q, resources, content);
    }
    QPDFWriter writer(q, path.c_str());
    writer.write();
}

// Makes two pages with three links on the first: one straight to page 2, and two that ask the
// viewer to go to the next page or to go back. Only the first has a target in the file, so
// linkTargets() gives null for the other two.
void makeViewerLinksPdf(const std::string& path)
{
    const std::string drawn = path + ".drawn.pdf";
    // The pages are drawn into a file of their own and read back, as the link needs the finished
    // page object to point at. qpdf fetches objects and streams from that file when it needs them,
    // so it is removed only after the write.
    makeDrawnPdf(drawn, {"BT /F1 20 Tf 72 700 Td (Viewer links page words) Tj ET",
                         "BT /F1 20 Tf 72 700 Td (Second page) Tj ET"});
    QPDF q;
    q.processFile(drawn.c_str());
    std::vector<QPDFObjectHandle> pages = q.getAllPages();
    const auto link = [&](const char* rect, QPDFObjectHandle what) {
        QPDFObjectHandle annot = QPDFObjectHandle::parse(
            std::string("<< /Type /Annot /Subtype /Link /Border [0 0 0] /Rect ") + rect + " >>");
        // An array is a destination and belongs under /Dest, while a dictionary is an action and
        // belongs under /A.
        annot.replaceKey(what.isArray() ? "/Dest" : "/A", what);
        return q.makeIndirectObject(annot);
    };
    pages[0].replaceKey(
        "/Annots",
        QPDFObjectHandle::newArray(
            {link("[72 600 200 620]",
                  QPDFObjectHandle::newArray({pages[1], QPDFObjectHandle::newName("/Fit")})),
             link("[72 560 200 580]", QPDFObjectHandle::parse("<< /S /Named /N /NextPage >>")),
             link("[72 520 200 540]", QPDFObjectHandle::parse("<< /S /Named /N /GoBack >>"))}));
    QPDFWriter writer(q, path.c_str());
    writer.write();
    std::filesystem::remove(drawn);
}

// Makes one page with a file attachment and a text note, and lists files for the document as a
// whole: data.csv, notes.txt and those in `more`, keyed by name. The annotation and the document's
// list share one object for notes.txt.
void makeAttachmentsPdf(const std::string& path, const std::map<std::string, std::string>& more)
{
    const std::string drawn = path + ".drawn.pdf";
    makeDrawnPdf(drawn, {"BT /F1 20 Tf 72 700 Td (Attachment page words) Tj ET"});
    QPDF q;
    q.processFile(drawn.c_str());
    // Wraps the words in an embedded file stream and that in a file specification, which is what
    // both an annotation's /FS and the document's list refer to.
    const auto file = [&q](const char* name, const std::string& words) {
        QPDFObjectHandle data = QPDFObjectHandle::newStream(&q, words);
        data.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/EmbeddedFile"));
        QPDFObjectHandle spec = QPDFObjectHandle::parse("<< /Type /Filespec >>");
        spec.replaceKey("/F", QPDFObjectHandle::newString(name));
        spec.replaceKey("/EF", QPDFObjectHandle::newDictionary({{"/F", data}}));
        return q.makeIndirectObject(spec);
    };
    QPDFObjectHandle onPage = file("notes.txt", "Notes kept with the page.\n");
    QPDFObjectHandle attached = QPDFObjectHandle::parse(
        "<< /Type /Annot /Subtype /FileAttachment /Name /PushPin /Rect [500 700 510 720] "
        "/Contents (The notes) >>");
    attached.replaceKey("/FS", onPage);
    QPDFObjectHandle note = QPDFObjectHandle::parse(
        "<< /Type /Annot /Subtype /Text /Name /Comment /Rect [500 600 520 620] "
        "/Contents (A note on the page) /T (Reader) >>");
    // Each with the popup a reader opens to show its words.
    std::vector<QPDFObjectHandle> annots;
    // The handles are copies but refer to the same objects, so the keys set here reach the
    // document. Popup and note point at each other through /Parent and /Popup, which is the
    // pairing linkedPopupsPerPage() counts.
    for (QPDFObjectHandle annot : {q.makeIndirectObject(attached), q.makeIndirectObject(note)}) {
        QPDFObjectHandle popup = q.makeIndirectObject(QPDFObjectHandle::parse(
            "<< /Type /Annot /Subtype /Popup /Rect [520 560 680 700] /Open false >>"));
        popup.replaceKey("/Parent", annot);
        annot.replaceKey("/Popup", popup);
        annots.push_back(annot);
        annots.push_back(popup);
    }
    QPDFObjectHandle page = q.getAllPages()[0];
    page.replaceKey("/Annots", QPDFObjectHandle::newArray(annots));
    // A name tree's array alternates key and value, and its keys must be in rising order for
    // lookups to work.
    std::vector<QPDFObjectHandle> listed = {QPDFObjectHandle::newString("data.csv"),
                                            file("data.csv", "1,2,3\n"),
                                            QPDFObjectHandle::newString("notes.txt"), onPage};
    // The map yields its names sorted, but they are added after the fixed two, so names in `more`
    // have to sort after "notes.txt" to keep the order.
    for (const auto& [name, bytes] : more) {
        listed.push_back(QPDFObjectHandle::newString(name));
        listed.push_back(file(name.c_str(), bytes));
    }
    q.getRoot().replaceKey(
        "/Names", QPDFObjectHandle::newDictionary(
                      {{"/EmbeddedFiles", QPDFObjectHandle::newDictionary(
                                              {{"/Names", QPDFObjectHandle::newArray(listed)}})}}));
    QPDFWriter writer(q, path.c_str());
    writer.write();
    std::filesystem::remove(drawn);
}

// Makes three pages with an outline three levels deep: Part one holds Chapter 1, which holds
// Section 1.1, and Parts two and three follow. gs makes the file from PostScript, and qpdf then
// changes two outline items and writes the result to `path`.
void makeNestedOutlinePdf(const std::string& path)
{
    const std::string ps = path + ".ps";
    const std::string made = path + ".made.pdf";
    testsupport::writeFile(ps, "%!PS\n<< /PageSize [612 792] >> setpagedevice\n"
                               "/Helvetica findfont 20 scalefont setfont\n"
                               "[ /Title (Part one) /Page 1 /Count -1 /OUT pdfmark\n"
                               "[ /Title (Chapter 1) /Page 2 /Count -1 /OUT pdfmark\n"
                               "[ /Title (Section 1.1) /Page 2 /OUT pdfmark\n"
                               "[ /Title (Part two) /Page 3 /OUT pdfmark\n"
                               "[ /Title (Part three) /Page 3 /OUT pdfmark\n"
                               "72 700 moveto (Outline page words) show showpage\n"
                               "72 700 moveto (Chapter 1) show showpage\n"
                               "72 700 moveto (Part two) show showpage\n");
    if (!run({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite",
              "-sOutputFile=" + made, ps}))
        throw std::runtime_error("gs could not make " + made);
    QPDF q;
    q.processFile(made.c_str());
    // This is Part one. Its new count takes in both descendants, Chapter 1 and Section 1.1, where
    // the pdfmark gave only the one direct child. The minus sign keeps the item closed.
    q.getRoot()
        .getKey("/Outlines")
        .getKey("/First")
        .replaceKey("/Count", QPDFObjectHandle::newInteger(-2));
    // Part three is the last top-level item and is turned into a jump to another file. Its own
    // destination must go, as an item may not have both. bookmarkCount() then leaves it out and
    // counts 4, while outlineTree() still lists all 5.
    QPDFObjectHandle partThree = q.getRoot().getKey("/Outlines").getKey("/Last");
    partThree.removeKey("/Dest");
    partThree.replaceKey("/A",
                         QPDFObjectHandle::parse("<< /S /GoToR /F (other.pdf) /D [0 /Fit] >>"));
    QPDFWriter writer(q, path.c_str());
    writer.write();
    std::filesystem::remove(ps);
    std::filesystem::remove(made);
}

// Makes a two-page form: a text field and a check box on the first page, with a signature field if
// `isSigned`, and a radio group on the second. An empty `fontName` gives the fields Helvetica;
// another name gives a TrueType font of that name with widths and a descriptor but no font file,
// so it counts as not embedded.
void makeFormPdf(const std::string& path, bool isSigned, const std::string& fontName)
{
    QPDF q;
    q.emptyPDF();
    QPDFObjectHandle font = q.makeIndirectObject(
        QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"));
    if (!fontName.empty()) {
        // Arial's widths, which Helvetica's stand-in has too.
        const std::string widths =
            "277 277 354 556 556 889 666 190 333 333 389 583 277 333 277 277 556 556 556 556 "
            "556 556 556 556 556 556 277 277 583 583 583 556 1015 666 666 722 722 666 610 777 "
            "722 277 500 666 556 833 722 777 666 777 722 666 610 722 666 943 666 666 610 277 "
            "277 277 469 556 333 556 556 500 556 556 277 556 556 222 222 500 222 833 556 556 "
            "556 556 333 500 277 556 500 722 500 500 500 333 259 333 583 0 0 0 0 0 0 0 0 0 0 "
            "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 277 333 556 556 556 556 259 556 "
            "333 736 370 556 583 333 736 552 399 548 333 333 333 576 537 333 333 333 365 556 "
            "833 833 833 610 666 666 666 666 666 666 1000 722 666 666 666 666 277 277 277 277 "
            "722 722 777 777 777 777 777 583 777 722 722 722 722 666 666 610 556 556 556 556 "
            "556 556 889 500 556 556 556 556 277 277 277 277 556 556 556 556 556 556 556 548 "
            "610 556 556 556 556 500 556 500 ";
        // The array has to hold one width for each code from 32 to 255, in order. The first, 277,
        // is the space's, and the 34th, 666, is that of "A", code 65.
        font = q.makeIndirectObject(QPDFObjectHandle::parse(
            "<< /Type /Font /Subtype /TrueType /BaseFont /" + fontName +
            " /Encoding /WinAnsiEncoding /FirstChar 32 /LastChar 255 /Widths [" + widths +
            " ] /FontDescriptor << /Type /FontDescriptor /FontName /" + fontName +
            " /Flags 4 /FontBBox [-664 -324 2000 1006] /ItalicAngle 0 /Ascent 905 "
            "/Descent -211 /CapHeight 716 /StemV 80 >> >>"));
    }
    QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary({{"/Helv", font}});
    // The field's drawn text is kept apart from its value, so "Filled in" stands both here and in
    // /V below. The box of 228 by 20 matches the field's rectangle, 300 - 72 by 620 - 600.
    QPDFObjectHandle appearance = QPDFObjectHandle::newStream(
        &q, "/Tx BMC BT /Helv 12 Tf 0 g 2 5 Td (Filled in) Tj ET EMC\n");
    appearance.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    appearance.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
    appearance.getDict().replaceKey("/BBox", QPDFObjectHandle::parse("[0 0 228 20]"));
    // Each user gets its own copy of the dictionary, with the font object itself shared, so a font
    // added in one place does not turn up in the others.
    appearance.getDict().replaceKey(
        "/Resources", QPDFObjectHandle::newDictionary({{"/Font", fonts.shallowCopy()}}));
    QPDFObjectHandle field = q.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Filled in) /DA (/Helv 12 Tf 0 "
        "g) /Rect [72 600 300 620] /F 4 >>"));
    field.replaceKey("/AP", QPDFObjectHandle::newDictionary({{"/N", appearance}}));
    // A button's two looks, on and off.
    const auto looks = [&q](const std::string& on) {
        QPDFObjectHandle shown = QPDFObjectHandle::newDictionary();
        for (const auto& [state, drawing] :
             {std::pair{on, std::string("0 g 4 4 12 12 re f\n")},
              std::pair{std::string("/Off"), std::string("0 G 1 1 18 18 re s\n")}}) {
            QPDFObjectHandle look = QPDFObjectHandle::newStream(&q, drawing);
            look.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
            look.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
            look.getDict().replaceKey("/BBox", QPDFObjectHandle::parse("[0 0 20 20]"));
            // The state's name, slash included, is the key that the button's /AS must match, since
            // a viewer draws the look that /AS names.
            shown.replaceKey(state, look);
        }
        return QPDFObjectHandle::newDictionary({{"/N", shown}});
    };
    // /V holds the field's value and /AS the look on show. Both must name the "on" key given to
    // looks() for the box to be ticked.
    QPDFObjectHandle box = q.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Annot /Subtype /Widget /FT /Btn /T (agree) /V /Yes /AS /Yes "
        "/Rect [72 550 92 570] /F 4 >>"));
    box.replaceKey("/AP", looks("/Yes"));
    const auto page = [&](const std::string& words, std::vector<QPDFObjectHandle> annots) {
        QPDFObjectHandle dict = q.makeIndirectObject(QPDFObjectHandle::newDictionary(
            {{"/Type", QPDFObjectHandle::newName("/Page")},
             {"/MediaBox", QPDFObjectHandle::parse("[0 0 612 792]")},
             {"/Resources", QPDFObjectHandle::newDictionary({{"/Font", fonts.shallowCopy()}})},
             {"/Contents",
              QPDFObjectHandle::newStream(&q, "BT /Helv 20 Tf 72 700 Td (" + words + ") Tj ET\n")},
             {"/Annots", QPDFObjectHandle::newArray(annots)}}));
        QPDFPageDocumentHelper(q).addPage(QPDFPageObjectHelper(dict), false);
        return dict;
    };
    // These objects are field and widget in one, so the same handles go into the page's
    // annotations and into the form's list.
    std::vector<QPDFObjectHandle> fields = {field, box};
    // The signature is a stub: it has a /Sig value, so the field counts as filled in, but its
    // contents are a single byte and it signs nothing.
    if (isSigned)
        fields.push_back(q.makeIndirectObject(QPDFObjectHandle::parse(
            "<< /Type /Annot /Subtype /Widget /FT /Sig /T (signature) /Rect [300 550 500 570] "
            "/F 4 /V << /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached "
            "/ByteRange [0 0 0 0] /Contents <00> >> >>")));
    page("Form page words", fields);
    // A radio group: one field, its two buttons its kids.
    QPDFObjectHandle group = q.makeIndirectObject(
        QPDFObjectHandle::parse("<< /FT /Btn /Ff 49152 /T (size) /V /large >>"));
    std::vector<QPDFObjectHandle> buttons;
    for (const std::string& choice : {std::string("small"), std::string("large")}) {
        QPDFObjectHandle button = q.makeIndirectObject(
            QPDFObjectHandle::parse("<< /Type /Annot /Subtype /Widget /F 4 /Rect [" +
                                    std::string(choice == "small" ? "72" : "120") + " 600 " +
                                    std::string(choice == "small" ? "92" : "140") + " 620] >>"));
        button.replaceKey("/AS", QPDFObjectHandle::newName(choice == "large" ? "/large" : "/Off"));
        button.replaceKey("/AP", looks("/" + choice));
        button.replaceKey("/Parent", group);
        buttons.push_back(button);
    }
    group.replaceKey("/Kids", QPDFObjectHandle::newArray(buttons));
    // The page takes the buttons, which are what is drawn. The group has no rectangle of its own
    // and is not put on a page.
    page("Second form page", buttons);
    QPDFObjectHandle form = QPDFObjectHandle::parse("<< /DA (/Helv 0 Tf 0 g) >>");
    // Added only after the first page was made from `fields`, so the group is listed in the form
    // without becoming an annotation there. Its buttons need no entry, as they are reached through
    // /Kids.
    fields.push_back(group);
    form.replaceKey("/Fields", QPDFObjectHandle::newArray(fields));
    // The /Helv in the fields' /DA strings is looked up here, and fieldFonts() follows the same
    // way.
    form.replaceKey("/DR", QPDFObjectHandle::newDictionary({{"/Font", fonts.shallowCopy()}}));
    q.getRoot().replaceKey("/AcroForm", form);
    QPDFWriter writer(q, path.c_str());
    writer.write();
}

// Counts the fields that qpdf's form helper finds from /AcroForm. A file without one gives 0, even
// if widgets are left on its pages.
int formFieldCount(const std::string& pdf)
{
    QPDF q;
    q.processFile(pdf.c_str());
    return static_cast<int>(QPDFAcroFormDocumentHelper(q).getFormFields().size());
}

// Gives each field as name=value, with the names of its parents joined in front by dots. Only
// string values are shown: the text field of makeFormPdf() gives "name=Filled in", while its check
// box, whose value is a PDF name, gives "agree=".
std::vector<std::string> formFieldValues(const std::string& pdf)
{
    QPDF q;
    q.processFile(pdf.c_str());
    std::vector<std::string> values;
    for (QPDFFormFieldObjectHelper& field : QPDFAcroFormDocumentHelper(q).getFormFields())
        values.push_back(field.getFullyQualifiedName() + "=" + field.getValueAsString());
    return values;
}

std::vector<int> widgetsPerPage(const std::string& pdf)
{
    return annotationsPerPage(pdf, "/Widget");
}

// Gives one number per page in page order, 0 included. The subtype is compared as a PDF name, so
// it needs its slash, as in "/Widget".
std::vector<int> annotationsPerPage(const std::string& pdf, const std::string& subtype)
{
    QPDF q;
    q.processFile(pdf.c_str());
    std::vector<int> found;
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(q).getAllPages())
        found.push_back(static_cast<int>(page.getAnnotations(subtype).size()));
    return found;
}

// Counts, page by page, the popups that are properly tied to their note: the parent is an
// annotation of the same page and points back at this popup. The page made by makeAttachmentsPdf()
// gives 2.
std::vector<int> linkedPopupsPerPage(const std::string& pdf)
{
    QPDF q;
    q.processFile(pdf.c_str());
    std::vector<int> found;
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(q).getAllPages()) {
        // The page's annotations are gathered first, because a popup may stand before its parent
        // in the array.
        std::set<QPDFObjGen> onPage;
        for (QPDFAnnotationObjectHelper& annot : page.getAnnotations())
            onPage.insert(annot.getObjectHandle().getObjGen());
        int linked = 0;
        for (QPDFAnnotationObjectHelper& popup : page.getAnnotations("/Popup")) {
            QPDFObjectHandle parent = popup.getObjectHandle().getKey("/Parent");
            // The whole condition adds 0 or 1. It fails for a popup whose parent is an object that
            // is not on this page, as after an incomplete copy, and for one whose parent names a
            // different popup.
            linked += parent.isIndirect() && onPage.count(parent.getObjGen()) &&
                      parent.getKey("/Popup").isIndirect() &&
                      parent.getKey("/Popup").getObjGen() == popup.getObjectHandle().getObjGen();
        }
        found.push_back(linked);
    }
    return found;
}

// Lists the keys of the document's embedded files in sorted order. A file that hangs only on a
// page's annotation is not among them.
std::vector<std::string> documentAttachments(const std::string& pdf)
{
    QPDF q;
    q.processFile(pdf.c_str());
    std::vector<std::string> names;
    for (const auto& [name, file] : QPDFEmbeddedFileDocumentHelper(q).getEmbeddedFiles())
        names.push_back(name);
    return names;
}

int pageCount(const std::string& pdf)
{
    QPDF q;
    q.processFile(pdf.c_str());
    return static_cast<int>(QPDFPageDocumentHelper(q).getAllPages().size());
}

namespace {

// Takes the largest value that still fits, again and again. The pairs such as 9 and 4 stand in the
// table in falling order, so 14 becomes x and then iv, "xiv". Zero or less gives an empty text.
std::string roman(long long n)
{
    static const std::pair<int, const char*> digits[] = {
        {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
        {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},    {4, "iv"},  {1, "i"}};
    std::string text;
    for (const auto& [value, letters] : digits) {
        for (; n >= value; n -= value)
            text += letters;
    }
    return text;
}

} // namespace

// Gives the label a viewer would show for each page, or an empty list if the file has no labels.
// Decimal and small roman numbers are written out; with another style, or none, the label is the
// prefix alone.
std::vector<std::string> pageLabels(const std::string& pdf)
{
    QPDF q;
    q.processFile(pdf.c_str());
    QPDFPageLabelDocumentHelper labels(q);
    if (!labels.hasPageLabels())
        return {};
    std::vector<std::string> shown;
    const auto pages = static_cast<long long>(QPDFPageDocumentHelper(q).getAllPages().size());
    for (long long i = 0; i < pages; ++i) {
        QPDFObjectHandle label = labels.getLabelForPage(i);
        std::string text = label.getKey("/P").isString() ? label.getKey("/P").getUTF8Value() : "";
        // qpdf has already moved /St on to this page's place in its range, so nothing is added
        // here. On the third page of a range that starts at 1 it is 3. Without the key, numbering
        // starts at 1.
        const long long number =
            label.getKey("/St").isInteger() ? label.getKey("/St").getIntValue() : 1;
        const std::string style = label.getKey("/S").isName() ? label.getKey("/S").getName() : "";
        if (style == "/D")
            text += std::to_string(number);
        else if (style == "/r")
            text += roman(number);
        shown.push_back(text);
    }
    return shown;
}

namespace {

// The page a destination leads to, directly or through the file's named destinations; null
// for none.
QPDFObjectHandle destinationPage(QPDF& q, QPDFObjectHandle dest)
{
    QPDFObjectHandle names = q.getRoot().getKey("/Names");
    QPDFObjectHandle dests = q.getRoot().getKey("/Dests");
    // Each turn takes one step towards an array. The string "second" may lead through the name
    // tree to a dictionary and through its /D to the array, which is two steps. The limit ends the
    // search if names lead to each other in a circle.
    for (int hops = 0; hops < 4 && !dest.isArray(); ++hops) {
        // Names are looked up in the catalog's /Dests dictionary and strings in the name tree
        // under /Names, the two places PDF has for named destinations.
        if (dest.isName() && dests.isDictionary())
            dest = dests.getKey(dest.getName());
        else if (dest.isString() && names.isDictionary() && names.getKey("/Dests").isDictionary()) {
            QPDFNameTreeObjectHelper tree(names.getKey("/Dests"), q);
            QPDFObjectHandle found;
            if (!tree.findObject(dest.getUTF8Value(), found))
                return QPDFObjectHandle::newNull();
            dest = found;
        } else if (dest.isDictionary())
            dest = dest.getKey("/D");
        else
            return QPDFObjectHandle::newNull();
    }
    if (!dest.isArray() || dest.getArrayNItems() == 0)
        return QPDFObjectHandle::newNull();
    // The first item must be a page object. A page number, as used for pages of other files, or a
    // reference to an object that is gone gives null.
    QPDFObjectHandle page = dest.getArrayItem(0);
    return page.isDictionary() && page.getKey("/Type").isNameAndEquals("/Page")
               ? page
               : QPDFObjectHandle::newNull();
}

// Each link annotation's target: its page's object when it leads to a page of the file
// (directly, through a GoTo action, or through a named destination), else null.
std::vector<QPDFObjectHandle> linkTargets(QPDF& q)
{
    // Links without a target in the file get a null entry and are not left out, so the length is
    // the number of links and the non-null entries are the internal ones.
    std::vector<QPDFObjectHandle> targets;
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(q).getAllPages()) {
        for (QPDFAnnotationObjectHelper& a : page.getAnnotations("/Link")) {
            QPDFObjectHandle dict = a.getObjectHandle();
            QPDFObjectHandle action = dict.getKey("/A");
            if (dict.hasKey("/Dest"))
                targets.push_back(destinationPage(q, dict.getKey("/Dest")));
            else if (action.isDictionary() && action.getKey("/S").isNameAndEquals("/GoTo"))
                targets.push_back(destinationPage(q, action.getKey("/D")));
            else
                targets.push_back(QPDFObjectHandle::newNull());
        }
    }
    return targets;
}

} // namespace

// Counts the outline items, on every level, that lead to a page of this file. Items without a
// destination, or with one that cannot be resolved, are passed over, but their children are still
// looked at.
int bookmarkCount(const std::string& pdf)
{
    QPDF q;
    q.processFile(pdf.c_str());
    QPDFOutlineDocumentHelper outlines(q);
    int count = 0;
    // The list serves as a stack: an item is taken off the end and its children are put on. The
    // order of the visit does not matter for a count.
    std::vector<QPDFOutlineObjectHelper> items = outlines.getTopLevelOutlines();
    while (!items.empty()) {
        QPDFOutlineObjectHelper item = items.back();
        items.pop_back();
        QPDFObjectHandle dict = item.getObjectHandle();
        QPDFObjectHandle action = dict.getKey("/A");
        QPDFObjectHandle dest = dict.getKey("/Dest");
        // A GoTo action's destination takes the place of /Dest. With neither, `dest` is null and
        // destinationPage() answers null as well.
        if (action.isDictionary() && action.getKey("/S").isNameAndEquals("/GoTo"))
            dest = action.getKey("/D");
        if (!destinationPage(q, dest).isNull())
            ++count;
        for (QPDFOutlineObjectHelper& kid : item.getKids())
            items.push_back(kid);
    }
    return count;
}

// Lists the outline titles in reading order, with two spaces of indent per level, so a test can
// compare both the nesting and the order. Whether an item leads anywhere plays no part.
std::vector<std::string> outlineTree(const std::string& pdf)
{
    QPDF q;
    q.processFile(pdf.c_str());
    std::vector<std::string> tree;
    // The lambda has to call itself, which needs a named std::function captured by reference.
    const std::function<void(const std::vector<QPDFOutlineObjectHelper>&, std::size_t)> list =
        [&](const std::vector<QPDFOutlineObjectHelper>& items, std::size_t depth) {
            for (QPDFOutlineObjectHelper item : items) {
                tree.push_back(std::string(2 * depth, ' ') + item.getTitle());
                list(item.getKids(), depth + 1);
            }
        };
    list(QPDFOutlineDocumentHelper(q).getTopLevelOutlines(), 0);
    return tree;
}

int linkCount(const std::string& pdf)
{
    QPDF q;
    q.processFile(pdf.c_str());
    return static_cast<int>(linkTargets(q).size());
}

int internalLinkCount(const std::string& pdf)
{
    QPDF q;
    q.processFile(pdf.c_str());
    const std::vector<QPDFObjectHandle> targets = linkTargets(q);
    return static_cast<int>(std::count_if(targets.begin(), targets.end(),
                                          [](QPDFObjectHandle t) { return !t.isNull(); }));
}

// Gives the media box widths in whole points. Adding 0.5 before the cast rounds to the nearest, so
// 595.28 gives 595 and 611.6 gives 612.
std::vector<int> pageWidths(const std::string& pdf)
{
    QPDF q;
    q.processFile(pdf.c_str());
    std::vector<int> out;
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(q).getAllPages()) {
        const QPDFObjectHandle::Rectangle box = page.getMediaBox().getArrayAsRectangle();
        out.push_back(static_cast<int>(box.urx - box.llx + 0.5));
    }
    return out;
}

namespace {

// Calls `f` once for each font object in the pages' resources. Fonts named only inside form
// XObjects or annotation looks are not visited. The document is closed on return, so `f` should
// take what it needs from the handle and not keep it.
template <typename F> void forEachFont(const std::string& pdf, F f)
{
    QPDF q;
    q.processFile(pdf.c_str());
    std::set<QPDFObjGen> seen;
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(q).getAllPages()) {
        // Pages may inherit their resources from the page tree, which getAttribute() follows and a
        // plain getKey() would not. The false asks for no private copy, as nothing is changed.
        QPDFObjectHandle resources = page.getAttribute("/Resources", false);
        if (!resources.isDictionary() || !resources.getKey("/Font").isDictionary())
            continue;
        QPDFObjectHandle fonts = resources.getKey("/Font");
        for (const std::string& key : fonts.getKeys()) {
            QPDFObjectHandle font = fonts.getKey(key);
            // A font used on several pages comes up again under the same object number and is
            // skipped.
            if (!seen.insert(font.getObjGen()).second)
                continue;
            f(font);
        }
    }
}

// Tells whether the font's glyphs travel with the file. PDF keeps the font program under one of
// three keys, depending on its format, so any of them will do. A font without a descriptor, like
// that of namedFont(), is not embedded.
bool embedded(QPDFObjectHandle font)
{
    const std::string subtype =
        font.getKey("/Subtype").isName() ? font.getKey("/Subtype").getName() : "";
    if (subtype == "/Type3")
        return true; // its glyphs are in the file itself
    // A composite font has no descriptor itself; its one descendant carries it.
    if (subtype == "/Type0")
        font = font.getKey("/DescendantFonts").getArrayItem(0);
    QPDFObjectHandle descriptor = font.getKey("/FontDescriptor");
    return descriptor.isDictionary() && (descriptor.getKey("/FontFile").isStream() ||
                                         descriptor.getKey("/FontFile2").isStream() ||
                                         descriptor.getKey("/FontFile3").isStream());
}

} // namespace

// Gives the font that each field's default appearance asks for, resolved through the form's
// resources. "/Helv 12 Tf 0 g" with /Helv set to Helvetica gives "/Helvetica (not embedded)", and
// a name that leads to no usable font gives "?". Fields whose appearance sets no font are left
// out.
std::vector<std::string> fieldFonts(const std::string& pdf)
{
    QPDF q;
    q.processFile(pdf.c_str());
    std::vector<std::string> fonts;
    for (QPDFFormFieldObjectHelper& field : QPDFAcroFormDocumentHelper(q).getFormFields()) {
        const std::string look = field.getDefaultAppearance();
        // The font name is the last one before the Tf operator, so the search runs backwards from
        // there. In "0 g /Helv 12 Tf" it finds the slash at 4 and cuts "/Helv" at the next space.
        const auto tf = look.find(" Tf");
        const auto slash = look.rfind('/', tf);
        if (tf == std::string::npos || slash == std::string::npos)
            continue;
        const std::string name = look.substr(slash, look.find(' ', slash) - slash);
        QPDFObjectHandle resources = field.getDefaultResources();
        QPDFObjectHandle font = resources.isDictionary() && resources.getKey("/Font").isDictionary()
                                    ? resources.getKey("/Font").getKey(name)
                                    : QPDFObjectHandle::newNull();
        if (!font.isDictionary() || !font.getKey("/BaseFont").isName())
            fonts.push_back("?");
        else
            fonts.push_back(font.getKey("/BaseFont").getName() +
                            (embedded(font) ? "" : " (not embedded)"));
    }
    return fonts;
}

// Counts distinct font objects, so one font shared by ten pages is 1, while two separate objects
// with the same base font are 2.
int fontCount(const std::string& pdf)
{
    int n = 0;
    forEachFont(pdf, [&n](QPDFObjectHandle) { ++n; });
    return n;
}

// Gives base font names with their slash, one for each font object, so a name can occur twice. "?"
// stands for a font without a base name.
std::vector<std::string> fontsNotEmbedded(const std::string& pdf)
{
    std::vector<std::string> out;
    forEachFont(pdf, [&out](QPDFObjectHandle font) {
        if (!embedded(font))
            out.push_back(font.getKey("/BaseFont").isName() ? font.getKey("/BaseFont").getName()
                                                            : "?");
    });
    return out;
}

// Asks pdffonts in place of walking the resources with qpdf, so the answer does not depend on
// forEachFont(). The names come as the tool prints them, without the slash that fontsNotEmbedded()
// keeps.
std::vector<std::string> fontsListedNotEmbedded(const std::string& pdf)
{
    std::string listed;
    run({"pdffonts", pdf}, &listed);
    std::istringstream lines(listed);
    std::vector<std::string> out;
    // name, type (one word or more), encoding, then emb sub uni and the object's number.
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::vector<std::string> f;
        for (std::string w; fields >> w;)
            f.push_back(w);
        // Columns are counted from the end because the type can be several words. In "Foo CID
        // TrueType Identity-H no no yes 12 0" the fifth from the end is the emb column. The size
        // test comes first so that the index cannot run below zero on a short line.
        if (f.size() >= 7 && f[f.size() - 5] == "no" && f[0] != "name")
            out.push_back(f[0]);
    }
    return out;
}

// Gives each page's content as it is stored, with its filters still on. Equal strings mean that a
// page's content was carried over unchanged, but compressed content cannot be searched for words.
std::vector<std::string> pageContents(const std::string& pdf)
{
    QPDF q;
    q.processFile(pdf.c_str());
    std::vector<std::string> out;
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(q).getAllPages()) {
        std::string bytes;
        // A page's content may be split over several streams, which are joined here in their
        // order.
        for (QPDFObjectHandle& stream : page.getPageContents()) {
            const auto data = stream.getRawStreamData();
            bytes.append(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
        }
        out.push_back(bytes);
    }
    return out;
}

std::vector<std::string> folderEntries(const std::string& dir)
{
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        out.push_back(e.path().filename().string());
    // The directory is read in no particular order, so the names are sorted to let tests compare
    // the list with a fixed one.
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace convertsupport
