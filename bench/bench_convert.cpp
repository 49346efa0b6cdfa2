// The converter against the engines it drives, on large documents made here:
//  1. converter overhead: the converter on a 200-page PostScript document vs gs alone with the
//     same arguments (goal: at most 1.05x wall time);
//  2. inserting 10 pages before a 2,000-page PDF vs `qpdf --empty --pages` (goal: at most 1.2x
//     time and peak memory);
//  3. "Smallest File Size" output size vs Ghostscript's own /screen settings on the same input.
//  4. On a PDF manual Debian ships (the one nearest 400 pages in /usr/share/doc): Standard vs
//     `ps2pdf -dPDFSETTINGS=/ebook` (goal: at most 1.15x wall time), and Smallest File Size vs
//     `ps2pdf -dPDFSETTINGS=/screen` (goal: no larger).
//  5. PNGs (a manual page drawn by Ghostscript in RGB, grey and RGB with alpha) under a preset
//     that leaves images alone vs img2pdf (goal: no larger), when img2pdf is installed.
//  6. XPS (made by Ghostscript's xpswrite from Debian's documents) with the Standard preset vs
//     `mutool convert` on the same file (goal: at most 3x wall time).
//  7. Images of each kind people convert (a photo, a CMYK JPEG, a PNG, a 16-bit PNG, a 3-page
//     TIFF, a G4 scan, a WebP, an animated GIF) under Standard vs img2pdf on the same file (goal:
//     at most 1.2x wall time; no larger where img2pdf re-encodes nothing; a photo finer than
//     Standard's 150 dpi is downsampled, which img2pdf never does), and a folder of 20
//     photographs of 12 megapixels converted one by one.
//
//  8. PDF/A-1b of an 81-page LuaTeX manual whose pages all declare transparency (the first 81
//     pages of Debian's LuaTeX reference, else one made here that draws with it on one page) vs
//     Standard on the same file (goal: at most 1.5x wall time; pages flattened = pages that draw
//     with transparency).
//  9. Flattening one transparent page (Debian's desktop artwork drawn by Cairo, else one made
//     here) under PDF/A-1b, against Standard on the same page (goal: under 10 s).
// 10. Standard on a pdfTeX manual of 100 pages or more (an R manual) vs `ps2pdf
//     -dPDFSETTINGS=/ebook` followed by `qpdf --linearize`, the pipeline that makes the same
//     promise (goal: at most 1.15x wall time), and vs `ps2pdf /ebook` alone (goal: at most 1.3x).
//
// 11. A page that draws with transparency, flattened for PDF/A-1b: Ghostscript with the
//     converter's arguments, drawing the page at the preset's resolution as the converter asks
//     vs at pdfwrite's own 720 dpi (goal: under 10 s a page).
//
//   build/bin/bench_convert [RUNS] [images|kept|flattening]   (default 5 runs each, taking
//                                     turns; medians, and the highest peak memory; "images":
//                                     section 7 alone, "kept": 8 to 10, "flattening": 11)
//
// A timed program rather than Google Benchmark: each figure is a whole child process tree,
// measured by wall clock and by wait4's peak resident size of the tree.
#include "convert/Ghostscript.h"
#include "convert/PdfQueries.h"
#include "convert/PdfSteps.h"
#include "presets/PresetSettings.h"

#include <QImage>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

struct Run
{
    double seconds = 0;
    double cpuSeconds = 0; // user and system time of the whole process tree
    long peakKiB = 0;
    bool ok = false;
};

// Runs a program with its output discarded; the converter gets no display, as from a terminal.
Run measure(const std::vector<std::string>& argv, const char* stdinFile = nullptr)
{
    std::vector<std::string> copy = argv;
    std::vector<char*> cargv;
    for (std::string& a : copy)
        cargv.push_back(a.data());
    cargv.push_back(nullptr);
    std::vector<std::string> envCopy;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("WAYLAND_DISPLAY=", 0) == 0 ||
            entry.rfind("QT_QPA_PLATFORM=", 0) == 0)
            continue;
        envCopy.push_back(entry);
    }
    std::vector<char*> cenv;
    for (std::string& e : envCopy)
        cenv.push_back(e.data());
    cenv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, stdinFile ? stdinFile : "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    Run run;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (::posix_spawnp(&pid, cargv[0], &actions, nullptr, cargv.data(), cenv.data()) != 0)
        return run;
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peakKiB = usage.ru_maxrss;
    run.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    posix_spawn_file_actions_destroy(&actions);
    return run;
}

Run median(std::vector<Run> all)
{
    for (const Run& r : all) {
        if (!r.ok) {
            std::fprintf(stderr, "a run failed\n");
            std::exit(1);
        }
    }
    std::sort(all.begin(), all.end(),
              [](const Run& a, const Run& b) { return a.seconds < b.seconds; });
    Run m = all[all.size() / 2];
    for (const Run& r : all)
        m.peakKiB = std::max(m.peakKiB, r.peakKiB);
    return m;
}

struct SideBySide
{
    Run ours;
    Run peer;
};

// The converter and its peer take turns, so that a busy moment of the machine weighs on both
// alike; each side's median.
SideBySide takeTurns(int runs, const std::function<Run()>& ours, const std::function<Run()>& peer)
{
    std::vector<Run> oursRuns;
    std::vector<Run> peerRuns;
    for (int i = 0; i < runs; ++i) {
        oursRuns.push_back(ours());
        peerRuns.push_back(peer());
    }
    return {median(oursRuns), median(peerRuns)};
}

void write(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

bool makeManual(const std::string& dir, int pages, std::string* ps)
{
    // About 18 paragraphs of this length fill a page of a man page.
    std::string man = ".TH BENCH 1\n.SH NAME\nbench \\- a long manual\n";
    for (int s = 0; s < pages; ++s) {
        man += ".SH PART " + std::to_string(s + 1) + "\n";
        for (int p = 0; p < 9; ++p)
            man += ".PP\n\\fBBold\\fR, \\fIitalic\\fR and plain words, paragraph " +
                   std::to_string(p) +
                   ", that groff breaks into lines and pages like any manual page of a "
                   "long and detailed program description would be broken.\n";
    }
    write(dir + "/manual.man", man);
    *ps = dir + "/manual.ps";
    const std::string cmd = "groff -man -Tps '" + dir + "/manual.man' > '" + *ps + "'";
    return std::system(cmd.c_str()) == 0;
}

bool makePdf(const std::string& path, int pages, int size)
{
    const std::string ps = path + ".ps";
    write(ps, "%!PS\n<< /PageSize [" + std::to_string(size) + " " + std::to_string(size) +
                  "] >> setpagedevice\n/Helvetica findfont 20 scalefont setfont\n1 1 " +
                  std::to_string(pages) + " { 20 20 moveto 5 string cvs show showpage } for\n");
    return measure({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite",
                    "-sOutputFile=" + path, ps})
        .ok;
}

int pages(const std::string& pdf)
{
    const std::string out = pdf + ".n";
    std::system(("qpdf --show-npages '" + pdf + "' > '" + out + "'").c_str());
    std::ifstream in(out);
    int n = 0;
    in >> n;
    return n;
}

// The PDF manual in /usr/share/doc (gzipped or not) whose page count is nearest 400, copied to
// `path`; its page count, or 0 when there is none.
int findDebianManual(const std::string& dir, const std::string& path)
{
    int best = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it("/usr/share/doc", ec), end; it != end;
         it.increment(ec)) {
        const std::string name = it->path().string();
        const bool gz = name.size() > 7 && name.compare(name.size() - 7, 7, ".pdf.gz") == 0;
        const bool pdf = name.size() > 4 && name.compare(name.size() - 4, 4, ".pdf") == 0;
        if ((!gz && !pdf) || !it->is_regular_file(ec) || it->file_size(ec) < 300 * 1024)
            continue;
        const std::string candidate = dir + "/candidate.pdf";
        const std::string copy = gz ? "gzip -dc '" + name + "' > '" + candidate + "'"
                                    : "cp '" + name + "' '" + candidate + "'";
        if (std::system(copy.c_str()) != 0)
            continue;
        const int n = pages(candidate);
        if (n > 0 && (best == 0 || std::abs(n - 400) < std::abs(best - 400))) {
            best = n;
            fs::rename(candidate, path);
        }
    }
    return best;
}

std::string request(const std::string& preset, const std::string& source,
                    const std::string& destination, int exists)
{
    return "FromSaveAsOrlixPDF;default-setting=" + preset + ";source=" + source +
           ";destination=" + destination + ";exists=" + std::to_string(exists) + ";view-result=0";
}

// 4. XPS documents as Ghostscript's xpswrite makes them from what Debian ships: a reference
// card (vector text) and groff's slide deck (a bitmap a page), each converted with Standard and
// by mutool alone, taking turns.
void benchXps(const std::string& dir, const std::string& converter, const std::string& preset,
              int runs)
{
    std::vector<std::pair<std::string, std::string>> sources;
    for (const char* card :
         {"/usr/share/doc/gdb/refcard.ps.gz", "/usr/share/doc/groff-base/meref.ps.gz"}) {
        if (fs::exists(card)) {
            sources.emplace_back("reference card", card);
            break;
        }
    }
    if (fs::exists("/usr/share/doc/groff-base/examples/mom/slide-demo.pdf.gz"))
        sources.emplace_back("slide deck",
                             "/usr/share/doc/groff-base/examples/mom/slide-demo.pdf.gz");
    for (const auto& [name, gz] : sources) {
        const std::string plain = dir + "/xps-source" + fs::path(gz).stem().extension().string();
        const std::string xps = dir + "/" + fs::path(gz).stem().stem().string() + ".xps";
        if (std::system(("gzip -dc '" + gz + "' > '" + plain + "'").c_str()) != 0 ||
            !measure({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=xpswrite",
                      "-sOutputFile=" + xps, plain})
                 .ok) {
            std::fprintf(stderr, "xpswrite failed on %s\n", gz.c_str());
            continue;
        }
        const auto [ours, mutool] = takeTurns(
            runs,
            [&] {
                return measure({converter, request(preset, xps, dir + "/xps-converted.pdf", 1)});
            },
            [&] {
                return measure({"mutool", "convert", "-o", dir + "/mutool.pdf", xps});
            });
        std::printf("6. XPS of the %s (%d pages, Standard preset):\n"
                    "   converter %.2f s (%.2f s CPU), mutool convert %.2f s (%.2f s CPU): "
                    "%.2fx wall, %.2fx CPU (goal <= 3x)\n",
                    name.c_str(), pages(dir + "/xps-converted.pdf"), ours.seconds, ours.cpuSeconds,
                    mutool.seconds, mutool.cpuSeconds, ours.seconds / mutool.seconds,
                    ours.cpuSeconds / mutool.cpuSeconds);
    }
}

// An animated GIF of `frames` frames, each a full screen of w x h pixels of a grey ramp that
// moves: LZW with a clear code before the table would grow past 9-bit codes, so every pixel is
// one code, as simple encoders write it.
std::string animatedGif(int w, int h, int frames)
{
    std::string gif = "GIF89a";
    const auto le16 = [&gif](int v) {
        gif += char(v & 0xff);
        gif += char(v >> 8);
    };
    le16(w);
    le16(h);
    gif += char(0xF7); // a global table of 256 colours
    gif += '\0';
    gif += '\0';
    for (int i = 0; i < 256; ++i)
        gif += std::string(3, char(i));
    gif += std::string("\x21\xFF\x0BNETSCAPE2.0\x03\x01\0\0\0", 19);
    for (int f = 0; f < frames; ++f) {
        gif += std::string("\x21\xF9\x04\0\x0A\0\0\0", 8);
        gif += ',';
        le16(0);
        le16(0);
        le16(w);
        le16(h);
        gif += '\0';
        gif += char(8);
        std::string data;
        std::uint32_t bits = 0;
        int count = 0;
        const auto code = [&](int c) {
            bits |= std::uint32_t(c) << count;
            count += 9;
            while (count >= 8) {
                data += char(bits & 0xff);
                bits >>= 8;
                count -= 8;
            }
        };
        int sinceClear = 0;
        code(256);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                if (++sinceClear == 254) {
                    code(256);
                    sinceClear = 0;
                }
                code((x + y + f * 16) & 0xff);
            }
        code(257);
        if (count > 0)
            data += char(bits & 0xff);
        for (std::size_t at = 0; at < data.size(); at += 255) {
            const std::string block = data.substr(at, 255);
            gif += char(block.size());
            gif += block;
        }
        gif += '\0';
    }
    return gif + ";";
}

// 7. Images under Standard against img2pdf, each made here from groff's slide deck.
void benchImages(const std::string& dir, const std::string& converter, const std::string& preset,
                 int runs)
{
    const std::string deck = "/usr/share/doc/groff-base/examples/mom/slide-demo.pdf.gz";
    const std::string pdf = dir + "/deck.pdf";
    if (!measure({"img2pdf", "--version"}).ok || !fs::exists(deck) ||
        std::system(("gzip -dc '" + deck + "' > '" + pdf + "'").c_str()) != 0) {
        std::printf("7. img2pdf or groff's slide deck is missing: images not compared\n");
        return;
    }
    const auto render = [&](const std::string& device, const std::string& out,
                            std::vector<std::string> extra) {
        std::vector<std::string> argv = {
            "gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=" + device, "-dFirstPage=2"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        argv.push_back("-sOutputFile=" + out);
        argv.push_back(pdf);
        return measure(argv).ok;
    };
    struct Case
    {
        std::string name;
        std::string file;
        bool made;
    };
    std::vector<Case> cases = {
        {"photo JPEG, 200 dpi", dir + "/photo.jpg",
         render("jpeg", dir + "/photo.jpg", {"-dLastPage=2", "-r200", "-dJPEGQ=90"})},
        {"photo JPEG, 300 dpi (Standard downsamples it)", dir + "/fine.jpg",
         render("jpeg", dir + "/fine.jpg", {"-dLastPage=2", "-r300", "-dJPEGQ=90"})},
        {"CMYK JPEG, 200 dpi", dir + "/cmyk.jpg",
         render("jpegcmyk", dir + "/cmyk.jpg", {"-dLastPage=2", "-r200", "-dJPEGQ=90"})},
        {"PNG wallpaper, 150 dpi", dir + "/wallpaper.png",
         render("png16m", dir + "/wallpaper.png", {"-dLastPage=2", "-r150"})},
        {"16-bit PNG, 100 dpi", dir + "/deep.png",
         render("png48", dir + "/deep.png", {"-dLastPage=2", "-r100"})},
        {"3-page TIFF, 100 dpi", dir + "/pages.tif",
         render("tiff24nc", dir + "/pages.tif", {"-dLastPage=4", "-r100"})},
        {"G4 scan, 300 dpi", dir + "/scan.tif",
         render("tiffg4", dir + "/scan.tif", {"-dLastPage=2", "-r300"})},
    };
    {
        const QImage wallpaper(QString::fromStdString(dir + "/wallpaper.png"));
        cases.push_back({"WebP, 150 dpi", dir + "/photo.webp",
                         wallpaper.save(QString::fromStdString(dir + "/photo.webp"), "WEBP", 80)});
        write(dir + "/animation.gif", animatedGif(320, 240, 4));
        cases.push_back({"animated GIF, 4 frames", dir + "/animation.gif", true});
    }
    for (const Case& c : cases) {
        const std::string ours = dir + "/ours.pdf";
        const std::string theirs = dir + "/img2pdf.pdf";
        if (!c.made || !measure({"img2pdf", c.file, "-o", theirs}).ok) {
            std::printf("7. %s: %s\n", c.name.c_str(),
                        c.made ? "img2pdf refuses it" : "could not be made");
            continue;
        }
        const auto [o, p] = takeTurns(
            runs,
            [&] {
                return measure({converter, request(preset, c.file, ours, 1)});
            },
            [&] {
                return measure({"img2pdf", c.file, "-o", theirs});
            });
        std::printf("7. %s (%ju bytes): converter %.2f s, img2pdf %.2f s: %.2fx wall "
                    "(goal <= 1.2x); %ju bytes vs %ju bytes: %.2fx\n",
                    c.name.c_str(), static_cast<std::uintmax_t>(fs::file_size(c.file)), o.seconds,
                    p.seconds, o.seconds / p.seconds,
                    static_cast<std::uintmax_t>(fs::file_size(ours)),
                    static_cast<std::uintmax_t>(fs::file_size(theirs)),
                    double(fs::file_size(ours)) / double(fs::file_size(theirs)));
    }

    // Twenty photographs of 12 megapixels, one conversion each, as a folder is done by hand.
    const std::string photo = dir + "/12mp.jpg";
    if (!render("jpeg", photo, {"-dLastPage=2", "-g4000x3000", "-dPDFFitPage", "-dJPEGQ=92"}))
        return;
    std::vector<std::string> folder;
    for (int i = 0; i < 20; ++i) {
        folder.push_back(dir + "/photo-" + std::to_string(i) + ".jpg");
        fs::copy_file(photo, folder.back(), fs::copy_options::overwrite_existing);
    }
    std::uintmax_t oursBytes = 0;
    std::uintmax_t theirBytes = 0;
    const auto [o, p] = takeTurns(
        std::min(runs, 3),
        [&] {
            Run total;
            total.ok = true;
            oursBytes = 0;
            for (const std::string& f : folder) {
                const Run r = measure({converter, request(preset, f, f + ".pdf", 1)});
                total.seconds += r.seconds;
                total.ok = total.ok && r.ok;
                oursBytes += fs::file_size(f + ".pdf");
            }
            return total;
        },
        [&] {
            Run total;
            total.ok = true;
            theirBytes = 0;
            for (const std::string& f : folder) {
                const Run r = measure({"img2pdf", f, "-o", f + ".img2pdf.pdf"});
                total.seconds += r.seconds;
                total.ok = total.ok && r.ok;
                theirBytes += fs::file_size(f + ".img2pdf.pdf");
            }
            return total;
        });
    std::printf("7. 20 photographs of 12 megapixels (%ju bytes each), one by one: converter "
                "%.2f s, img2pdf %.2f s: %.2fx wall; %ju bytes vs %ju bytes\n",
                static_cast<std::uintmax_t>(fs::file_size(photo)), o.seconds, p.seconds,
                o.seconds / p.seconds, oursBytes, theirBytes);
}

std::string outputOf(const std::string& command)
{
    std::string text;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            text.append(buffer, n);
        ::pclose(pipe);
    }
    return text;
}

// The pages (from 1) whose text pdftotext finds in `source` but not in `result`: the pages
// that became pictures.
std::vector<int> pagesThatLostTheirText(const std::string& source, const std::string& result)
{
    const auto pageTexts = [](const std::string& pdf) {
        std::vector<bool> hasText;
        std::istringstream pagesText(outputOf("pdftotext -q '" + pdf + "' -"));
        for (std::string page; std::getline(pagesText, page, '\f');)
            hasText.push_back(page.find_first_not_of(" \n\t") != std::string::npos);
        return hasText;
    };
    const std::vector<bool> before = pageTexts(source);
    const std::vector<bool> after = pageTexts(result);
    std::vector<int> lost;
    for (std::size_t i = 0; i < before.size(); ++i)
        if (before[i] && (i >= after.size() || !after[i]))
            lost.push_back(int(i) + 1);
    return lost;
}

std::string pageList(const std::vector<int>& pages)
{
    std::string list;
    for (const int p : pages)
        list += (list.empty() ? "" : ", ") + std::to_string(p);
    return list.empty() ? "none" : list;
}

// A PDF of the objects given, numbered from 1 (the catalogue first), with its cross-reference
// table.
std::string pdfOfObjects(const std::vector<std::string>& objects)
{
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const std::size_t offset : offsets) {
        char entry[21];
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        pdf += entry;
    }
    return pdf + "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
}

// A PDF of `pages` pages of text whose every page lists a transparent graphics state among its
// resources, as pgf writes them, and whose page `drawnOn` alone paints with it.
void makeDeclaredTransparency(const std::string& path, int pages, int drawnOn)
{
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>", "",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        "<< /Type /ExtGState /ca 0.5 /CA 0.5 >>"};
    std::string kids;
    for (int p = 1; p <= pages; ++p) {
        std::string content = "BT /F1 11 Tf 72 740 Td 13 TL\n";
        for (int line = 0; line < 50; ++line)
            content += "(Page " + std::to_string(p) + ", line " + std::to_string(line) +
                       ": words of a manual that a reader searches and copies.) '\n";
        content += "ET\n";
        if (p == drawnOn)
            content += "q /pgfTransparent gs 1 0 0 rg 100 100 300 300 re f Q\n";
        const std::size_t page = objects.size() + 1;
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " +
                          std::to_string(page + 1) +
                          " 0 R /Resources << /Font << /F1 3 0 R >> /ExtGState << "
                          "/pgfTransparent 4 0 R >> >> >>");
        objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" +
                          content + "endstream");
        kids += std::to_string(page) + " 0 R ";
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
    write(path, pdfOfObjects(objects));
}

// The first PDF among `candidates` (gzipped or not) that exists and has at least `minPages`
// pages, copied to `path` cut to `maxPages` pages; its name, or empty.
std::string copyDebianPdf(const std::vector<std::string>& candidates, const std::string& path,
                          int minPages, int maxPages)
{
    for (const std::string& name : candidates) {
        if (!fs::exists(name))
            continue;
        const bool gz = name.size() > 3 && name.compare(name.size() - 3, 3, ".gz") == 0;
        const std::string plain = path + ".whole.pdf";
        const std::string copy =
            gz ? "gzip -dc '" + name + "' > '" + plain + "'" : "cp '" + name + "' '" + plain + "'";
        if (std::system(copy.c_str()) != 0 || pages(plain) < minPages)
            continue;
        const std::string cut = "qpdf --empty --pages '" + plain + "' 1-" +
                                std::to_string(std::min(maxPages, pages(plain))) + " -- '" + path +
                                "'";
        if (std::system(cut.c_str()) == 0)
            return name;
    }
    return {};
}

// 8 to 10: what keeping a document costs, against the same file under Standard and against
// Ghostscript's own pipeline.
void benchDocumentsKept(const std::string& dir, const std::string& converter,
                        const std::string& presets, int runs)
{
    const std::string standard = presets + "/Standard.xml";
    const std::string pdfa = presets + "/PDF-A-1b.xml";

    // 8. A LuaTeX manual under PDF/A-1b.
    const std::string manual = dir + "/luatex-81.pdf";
    std::string origin = copyDebianPdf({"/usr/share/texlive/texmf-dist/doc/luatex/base/luatex.pdf",
                                        "/usr/share/doc/texlive-doc/luatex/base/luatex.pdf"},
                                       manual, 81, 81);
    if (origin.empty()) {
        makeDeclaredTransparency(manual, 81, 40);
        origin = "made here: every page declares transparency, page 40 draws with it";
    }
    // The pages that draw with transparency: those that still hold some once each page
    // keeps only the resources its contents use. Which pages lost their text is read from
    // the result itself.
    const std::string pruned = dir + "/pruned.pdf";
    const std::vector<int> drawn = convert::PagesWithTransparency(
        convert::WritePdfaReady(manual, pruned, true) ? pruned : manual);
    const std::vector<int> declared = convert::PagesWithTransparency(manual);
    const auto [asPdfa, asStandard] = takeTurns(
        runs,
        [&] {
            return measure({converter, request(pdfa, manual, dir + "/lua-a.pdf", 1)});
        },
        [&] {
            return measure({converter, request(standard, manual, dir + "/lua-std.pdf", 1)});
        });
    const std::vector<int> flattened = pagesThatLostTheirText(manual, dir + "/lua-a.pdf");
    std::printf("8. PDF/A-1b of an %d-page LuaTeX manual (%s), %ju bytes:\n"
                "   %zu pages declare transparency, %zu draw with it (%s); %zu flattened (%s)\n"
                "   PDF/A-1b %.2f s (%.2f s CPU), %ju bytes; Standard %.2f s (%.2f s CPU), "
                "%ju bytes: %.2fx wall, %.2fx CPU (goal <= 1.5x)\n",
                pages(manual), origin.c_str(), static_cast<std::uintmax_t>(fs::file_size(manual)),
                declared.size(), drawn.size(), pageList(drawn).c_str(), flattened.size(),
                pageList(flattened).c_str(), asPdfa.seconds, asPdfa.cpuSeconds,
                static_cast<std::uintmax_t>(fs::file_size(dir + "/lua-a.pdf")), asStandard.seconds,
                asStandard.cpuSeconds,
                static_cast<std::uintmax_t>(fs::file_size(dir + "/lua-std.pdf")),
                asPdfa.seconds / asStandard.seconds, asPdfa.cpuSeconds / asStandard.cpuSeconds);

    // 9. One transparent page.
    const std::string page = dir + "/transparent-page.pdf";
    std::string drawing = "/usr/share/desktop-base/active-theme/wallpaper/contents/images/"
                          "1920x1080.svg";
    if (!fs::exists(drawing) || !measure({"rsvg-convert", "-f", "pdf", "-o", page, drawing}).ok) {
        drawing = "made here";
        makeDeclaredTransparency(page, 1, 1);
    }
    if (fs::exists(page)) {
        const auto [flattening, plain] = takeTurns(
            std::min(runs, 3),
            [&] {
                return measure({converter, request(pdfa, page, dir + "/page-a.pdf", 1)});
            },
            [&] {
                return measure({converter, request(standard, page, dir + "/page-std.pdf", 1)});
            });
        std::printf("9. One transparent page (%s), %zu page(s) drawing with transparency, "
                    "under PDF/A-1b: %.2f s (%.2f s CPU, goal < 10 s); Standard %.2f s: %.2fx\n",
                    drawing.c_str(), convert::PagesWithTransparency(page).size(),
                    flattening.seconds, flattening.cpuSeconds, plain.seconds,
                    flattening.seconds / plain.seconds);
    }

    // 10. Standard on a pdfTeX manual vs Ghostscript's /ebook, linearized or not.
    const std::string rManual = dir + "/pdftex-manual.pdf";
    const std::string rOrigin =
        copyDebianPdf({"/usr/share/R/doc/manual/R-intro.pdf", "/usr/share/R/doc/manual/R-exts.pdf",
                       "/usr/share/R/doc/manual/R-lang.pdf"},
                      rManual, 100, 100000);
    if (rOrigin.empty()) {
        std::printf("10. No pdfTeX manual of 100 pages (install r-doc-pdf)\n");
        return;
    }
    const std::string ebook =
        "ps2pdf -dPDFSETTINGS=/ebook '" + rManual + "' '" + dir + "/ebook.pdf'";
    const auto [ours, pipeline] = takeTurns(
        runs,
        [&] {
            return measure({converter, request(standard, rManual, dir + "/r-std.pdf", 1)});
        },
        [&] {
            return measure({"sh", "-c",
                            ebook + " && qpdf --linearize '" + dir + "/ebook.pdf' '" + dir +
                                "/ebook-linear.pdf'"});
        });
    const auto [again, alone] = takeTurns(
        runs,
        [&] {
            return measure({converter, request(standard, rManual, dir + "/r-std.pdf", 1)});
        },
        [&] {
            return measure({"sh", "-c", ebook});
        });
    std::printf("10. Standard on a %d-page pdfTeX manual (%s):\n"
                "   converter %.2f s (%.2f s CPU), %ju bytes; ps2pdf /ebook + qpdf --linearize "
                "%.2f s (%.2f s CPU), %ju bytes: %.2fx wall (goal <= 1.15x)\n"
                "   converter %.2f s; ps2pdf /ebook alone %.2f s: %.2fx wall (goal <= 1.3x)\n",
                pages(rManual), rOrigin.c_str(), ours.seconds, ours.cpuSeconds,
                static_cast<std::uintmax_t>(fs::file_size(dir + "/r-std.pdf")), pipeline.seconds,
                pipeline.cpuSeconds,
                static_cast<std::uintmax_t>(fs::file_size(dir + "/ebook-linear.pdf")),
                ours.seconds / pipeline.seconds, again.seconds, alone.seconds,
                again.seconds / alone.seconds);
}

} // namespace

// One A4 page as Cairo draws an SVG with opacity: a transparency group of overlapping
// translucent shapes, and words over them.
std::string transparentPdf()
{
    std::string content = "BT /F 18 Tf 60 800 Td (Words over transparency) Tj ET\n";
    for (int i = 0; i < 60; ++i)
        content += "q /a gs " + std::to_string((i % 7) / 7.0) + " 0.5 " +
                   std::to_string(1 - (i % 5) / 5.0) + " rg " + std::to_string(20 + i * 8) + " " +
                   std::to_string(40 + (i * 37) % 600) + " 180 140 re f Q\n";
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Group << /S "
        "/Transparency /CS /DeviceRGB >> /Resources << /ExtGState << /a 5 0 R >> /Font << /F 6 "
        "0 R >> >> >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
        "<< /Type /ExtGState /ca 0.4 /CA 0.4 >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    return pdfOfObjects(objects);
}

void benchFlattening(const std::string& dir, const std::string& presets, int runs)
{
    convert::GhostscriptJob job;
    job.settings = *presets::ReadPresetSettings(presets + "/PDF-A-1b.xml");
    job.input = dir + "/transparent.pdf";
    write(job.input, transparentPdf());
    job.keepRotation = true;
    job.iccProfile = convert::FindSrgbProfile();
    job.pdfaDefinition = dir + "/pdfa.ps";
    write(job.pdfaDefinition, convert::PdfaDefinition(job.iccProfile, "sRGB IEC61966-2.1"));
    job.output = dir + "/flattened-720.pdf";
    convert::GhostscriptJob atPreset = job;
    atPreset.resolution = job.settings.images.colorResolution;
    atPreset.output = dir + "/flattened-preset.pdf";
    const auto [preset, own] = takeTurns(
        runs, [&] { return measure(convert::GhostscriptArguments(atPreset)); },
        [&] { return measure(convert::GhostscriptArguments(job)); });
    std::printf("11. One transparent page flattened for PDF/A-1b: at the preset's %d dpi %.2f s "
                "(%.2f s CPU), at pdfwrite's 720 dpi %.2f s (%.2f s CPU): %.3fx wall "
                "(goal < 10 s)\n",
                atPreset.resolution, preset.seconds, preset.cpuSeconds, own.seconds, own.cpuSeconds,
                preset.seconds / own.seconds);
}

int main(int argc, char* argv[])
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::string bin = fs::canonical("/proc/self/exe").parent_path();
    const std::string converter = bin + "/save-as-orlix-pdf-convert";
    const std::string presets = std::string(SAOP_SOURCE_DIR) + "/resources/presets";
    char dirTemplate[] = "/tmp/bench-convert-XXXXXX";
    const std::string dir = ::mkdtemp(dirTemplate);
    if (argc > 2 && std::string(argv[2]) == "images") {
        benchImages(dir, converter, presets + "/Standard.xml", runs);
        fs::remove_all(dir);
        return 0;
    }
    if (argc > 2 && std::string(argv[2]) == "kept") {
        benchDocumentsKept(dir, converter, presets, runs);
        fs::remove_all(dir);
        return 0;
    }
    if (argc > 2 && std::string(argv[2]) == "flattening") {
        benchFlattening(dir, presets, runs);
        fs::remove_all(dir);
        return 0;
    }

    // 1. Overhead on a 200-page document.
    std::string manual;
    // About 21 sections fill 10 pages.
    if (!makeManual(dir, 480, &manual)) {
        std::fprintf(stderr, "groff failed\n");
        return 1;
    }
    const std::string standardPreset = presets + "/Standard.xml";
    convert::GhostscriptJob job;
    job.settings = *presets::ReadPresetSettings(standardPreset);
    job.input = manual;
    job.output = dir + "/gs-alone.pdf";
    // Turn about, so that a busy moment of the machine does not fall on one side only.
    const auto [viaConverter, gsAlone] = takeTurns(
        runs,
        [&] {
            return measure({converter, request(standardPreset, manual, dir + "/converted.pdf", 1)});
        },
        [&] { return measure(convert::GhostscriptArguments(job)); });
    const int manualPages = pages(dir + "/converted.pdf");
    std::printf("1. Converter overhead on a %d-page PostScript document (Standard preset):\n"
                "   converter %.2f s (%.2f s CPU), gs alone %.2f s (%.2f s CPU): %.3fx wall, "
                "%.3fx CPU (goal <= 1.05x)\n",
                manualPages, viaConverter.seconds, viaConverter.cpuSeconds, gsAlone.seconds,
                gsAlone.cpuSeconds, viaConverter.seconds / gsAlone.seconds,
                viaConverter.cpuSeconds / gsAlone.cpuSeconds);

    // 2. Inserting 10 pages before 2,000.
    const std::string big = dir + "/big.pdf";
    const std::string ten = dir + "/ten.pdf";
    if (!makePdf(big, 2000, 300) || !makePdf(ten, 10, 200)) {
        std::fprintf(stderr, "gs failed\n");
        return 1;
    }
    const std::string target = dir + "/target.pdf";
    const auto [insert, qpdf] = takeTurns(
        runs,
        [&] {
            fs::copy_file(big, target, fs::copy_options::overwrite_existing);
            return measure({converter, request(standardPreset, ten, target, 4)});
        },
        [&] {
            return measure({"qpdf", "--empty", "--pages", ten, big, "--", dir + "/qpdf.pdf"});
        });
    const int insertedPages = pages(target);
    std::printf("2. Inserting 10 pages before a 2,000-page PDF (%d pages after):\n"
                "   converter %.2f s (%.2f s CPU), %ld MiB peak; qpdf --empty --pages %.2f s "
                "(%.2f s CPU), %ld MiB peak:\n"
                "   %.3fx wall, %.3fx CPU, %.3fx memory (goal <= 1.2x)\n",
                insertedPages, insert.seconds, insert.cpuSeconds, insert.peakKiB / 1024,
                qpdf.seconds, qpdf.cpuSeconds, qpdf.peakKiB / 1024, insert.seconds / qpdf.seconds,
                insert.cpuSeconds / qpdf.cpuSeconds, double(insert.peakKiB) / double(qpdf.peakKiB));

    // 3. Smallest File Size vs /screen, on the manual and on photographs.
    const std::string photos = dir + "/photos.ps";
    write(photos, "%!PS\n/s 900 string def\n1 1 5 { pop gsave 72 72 translate 400 400 scale "
                  "300 300 8 [300 0 0 300 0 0]\n{ 0 1 899 { s exch dup 7 mul rand 64 mod add 255 "
                  "mod cvi put } for s } false 3 colorimage grestore showpage } for\n");
    for (const auto& [name, input] :
         std::vector<std::pair<std::string, std::string>>{{"manual", manual}, {"photos", photos}}) {
        const std::string small = dir + "/small-" + name + ".pdf";
        const std::string screen = dir + "/screen-" + name + ".pdf";
        if (!measure({converter, request(presets + "/Smallest File Size.xml", input, small, 1)}).ok)
            return 1;
        measure({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite",
                 "-dPDFSETTINGS=/screen", "-sOutputFile=" + screen, input});
        const auto smallSize = fs::file_size(small);
        const auto screenSize = fs::file_size(screen);
        std::printf("3. Smallest File Size on the %s: %ju bytes; gs /screen: %ju bytes: %.3fx "
                    "(goal <= 1x)\n",
                    name.c_str(), static_cast<std::uintmax_t>(smallSize),
                    static_cast<std::uintmax_t>(screenSize),
                    double(smallSize) / double(screenSize));
    }
    // 4. Standard and Smallest File Size on a Debian PDF manual.
    const std::string debianManual = dir + "/debian-manual.pdf";
    const int debianPages = findDebianManual(dir, debianManual);
    if (debianPages > 0) {
        const auto [standard, ebook] = takeTurns(
            runs,
            [&] {
                return measure(
                    {converter, request(standardPreset, debianManual, dir + "/std.pdf", 1)});
            },
            [&] {
                return measure(
                    {"ps2pdf", "-dPDFSETTINGS=/ebook", debianManual, dir + "/ebook.pdf"});
            });
        std::printf("4. Standard on a %d-page Debian PDF manual: converter %.2f s (%.2f s CPU), "
                    "ps2pdf /ebook %.2f s (%.2f s CPU):\n"
                    "   %.3fx wall, %.3fx CPU (goal <= 1.15x)\n",
                    debianPages, standard.seconds, standard.cpuSeconds, ebook.seconds,
                    ebook.cpuSeconds, standard.seconds / ebook.seconds,
                    standard.cpuSeconds / ebook.cpuSeconds);
        const std::string small = dir + "/small-debian.pdf";
        const std::string screen = dir + "/screen-debian.pdf";
        if (measure(
                {converter, request(presets + "/Smallest File Size.xml", debianManual, small, 1)})
                .ok &&
            measure({"ps2pdf", "-dPDFSETTINGS=/screen", debianManual, screen}).ok)
            std::printf("   Smallest File Size %ju bytes, ps2pdf /screen %ju bytes: %.3fx "
                        "(goal <= 1x)\n",
                        static_cast<std::uintmax_t>(fs::file_size(small)),
                        static_cast<std::uintmax_t>(fs::file_size(screen)),
                        double(fs::file_size(small)) / double(fs::file_size(screen)));
    } else {
        std::printf("4. No PDF manual in /usr/share/doc (install valgrind or another "
                    "package that ships one)\n");
    }

    // 5. PNGs vs img2pdf, under a preset that leaves images alone.
    if (measure({"img2pdf", "--version"}).ok && debianPages > 0) {
        const std::string lossless = dir + "/Lossless.xml";
        write(lossless, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PresetSettings "
                        "Version=\"1\">\n<General Compatibility=\"1.6\" "
                        "ObjectCompression=\"true\" Optimize=\"false\"/>\n<Images "
                        "ColorResolution=\"1200\" GrayResolution=\"1200\" "
                        "MonoResolution=\"1200\" Downsample=\"none\" Compression=\"flate\"/>\n"
                        "<Color Conversion=\"none\"/>\n</PresetSettings>\n");
        for (const char* device : {"png16m", "pnggray", "pngalpha"}) {
            const std::string png = dir + "/" + device + ".png";
            const std::string ours = dir + "/ours-" + device + ".pdf";
            const std::string theirs = dir + "/img2pdf-" + device + ".pdf";
            if (!measure({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE",
                          std::string("-sDEVICE=") + device, "-r150", "-dFirstPage=12",
                          "-dLastPage=12", "-sOutputFile=" + png, debianManual})
                     .ok ||
                !measure({converter, request(lossless, png, ours, 1)}).ok ||
                !measure({"img2pdf", png, "-o", theirs}).ok)
                continue;
            const auto oursSize = fs::file_size(ours);
            const auto theirSize = fs::file_size(theirs);
            std::printf("5. A manual page as %s PNG (%ju bytes): %ju bytes, img2pdf %ju bytes: "
                        "%.3fx (goal <= 1x)\n",
                        device, static_cast<std::uintmax_t>(fs::file_size(png)),
                        static_cast<std::uintmax_t>(oursSize),
                        static_cast<std::uintmax_t>(theirSize),
                        double(oursSize) / double(theirSize));
        }
    } else {
        std::printf("5. img2pdf is not installed: PNGs not compared\n");
    }
    benchXps(dir, converter, standardPreset, runs);
    benchImages(dir, converter, standardPreset, runs);
    benchDocumentsKept(dir, converter, presets, runs);
    benchFlattening(dir, presets, runs);
    fs::remove_all(dir);
    return 0;
}
