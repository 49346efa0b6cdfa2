// Documents made by real tools for the converter's tests, and what a user would check in a PDF.
#pragma once

#include "request/Request.h"

#include <map>
#include <string>

#include <sys/types.h>
#include <vector>

namespace convertsupport {

// Runs a program from an argument vector; true when it ended with status 0.
bool run(const std::vector<std::string>& argv, std::string* output = nullptr);

// A man page of `pages` pages or so, set by groff as PostScript.
void makeManPagePostScript(const std::string& path, int sections = 12);
// An EPS with a bounding box of the given size in points, drawn with a font.
void makeEps(const std::string& path, int width, int height);
// A PDF of `pages` pages of width x height points, each with its number on it, made by gs.
// With `romanPages`, it has page labels as a book's: i, ii, ... for that many, then 1, 2, ...
void makePdf(const std::string& path, int pages, int width = 200, int height = 200,
             int romanPages = 0);

// Two pages made by gs, the first with a web link and a link to the second, neither marked for
// printing, as most PDF makers leave links, and a bookmark to the second; "Linked page words"
// on the first.
void makeLinkedPdf(const std::string& path);
// Two letter pages as PostScript whose link to the second page and bookmark lead through a
// named destination (pdfmark's /Dest), which Ghostscript keeps as a name; "Named page words" on
// the first.
void makeNamedLinksPostScript(const std::string& path);
// Three A4 pages made by plain TeX and xdvipdfmx, as XeLaTeX's PDFs are made: four bookmarks on
// two levels and five links between the pages, all through named destinations (in GoTo actions
// and as /Dest), "Xdvipdfmx page words" on the first. False when TeX or xdvipdfmx is missing.
bool makeXdvipdfmxPdf(const std::string& path);
// A PDF of `pages` letter pages with words on each ("Words on page N"), made with qpdf, in the
// font `font`, which it names but does not hold. Every page's resources hold a half-transparent
// graphics state, as pgf's pages do; only the pages (from 1) in `drawnWith` use it.
void makeTransparencyPdf(const std::string& path, int pages, const std::vector<int>& drawnWith,
                         const std::string& font = "Helvetica");
// A PDF of `pages` letter pages made with qpdf, each showing the same picture with a soft mask
// twice, as a slide deck shows its logo, and "Words on page N".
void makeSharedImagePdf(const std::string& path, int pages);

// A PDF of letter pages made with qpdf, each drawn by its content stream in `contents`, with
// Helvetica as the font /F1.
void makeDrawnPdf(const std::string& path, const std::vector<std::string>& contents);

// Two pages made with qpdf, "Viewer links page words" on the first, whose first page has three
// links: to the second page, and the viewer commands NextPage (which PDF/A-1 allows) and GoBack
// (which it does not).
void makeViewerLinksPdf(const std::string& path);

// One page made with qpdf, "Attachment page words" on it, as a note-taking reader leaves a
// document: a file attached to the page (its own embedded file stream), a note, each with its
// popup, and the document's own name tree of attachments, holding the page's file and one more.
// `more` attaches further files (name, bytes) to the document.
void makeAttachmentsPdf(const std::string& path,
                        const std::map<std::string, std::string>& more = {});

// Three letter pages made by gs, "Outline page words" on the first, with bookmarks as Apache FOP
// counts them: a closed "Part one" over a closed "Chapter 1" over "Section 1.1", Part one's
// count (-2) all the bookmarks below it rather than those an opening shows (-1); then "Part two"
// and "Part three", which opens another PDF. Ghostscript takes that count for Part one's
// children, and drops the way to the other PDF.
void makeNestedOutlinePdf(const std::string& path);

// A two-page PDF form made with qpdf: a text field filled in with "Filled in" and a ticked
// checkbox on the first page, a radio group of two buttons (the second chosen) on the second,
// and with `signed` a signed signature field on the first; and the form fields of a PDF. Its
// fields' font is Helvetica, or with `font` a TrueType font of that name that it only names, in
// WinAnsi and marked symbolic, as word processors write them (CUPS's forms' ArialMT).
void makeFormPdf(const std::string& path, bool isSigned = false, const std::string& font = {});
int formFieldCount(const std::string& pdf);
// Each form field as "name=value", and the widgets on each page.
std::vector<std::string> formFieldValues(const std::string& pdf);
std::vector<int> widgetsPerPage(const std::string& pdf);
// The font each form field's text is typed in (its default appearance's font, as the form's
// default resources name it), with " (not embedded)" after a font that holds no program, and
// "?" for one the resources lack; fields without a default appearance (buttons) left out.
std::vector<std::string> fieldFonts(const std::string& pdf);
// The annotations of a subtype ("/FileAttachment") on each page.
std::vector<int> annotationsPerPage(const std::string& pdf, const std::string& subtype);
// The popups on each page that are linked both ways with an annotation of that page.
std::vector<int> linkedPopupsPerPage(const std::string& pdf);
// The names of the files attached to the document itself, in order.
std::vector<std::string> documentAttachments(const std::string& pdf);

// An XPS package of one fixed document with these pages (the markup inside each FixedPage of
// 816 x 1056 units, US letter) and further parts such as images and fonts ("name", bytes).
void makeXps(const std::string& path, const std::vector<std::string>& pages,
             const std::map<std::string, std::string>& parts = {});
// Pages (from 1) on which Ghostscript finds nothing drawn, as a viewer would show them.
std::vector<int> blankPages(const std::string& pdf);

int pageCount(const std::string& pdf);
// Each page's label as a reader shows it (decimal and lower-case roman styles, with prefixes);
// empty when the file has no page labels.
std::vector<std::string> pageLabels(const std::string& pdf);
// Link annotations on all pages, and those of them that lead to a page of the same file.
int linkCount(const std::string& pdf);
// Bookmarks, at any depth, that lead to a page of the file.
int bookmarkCount(const std::string& pdf);
// Each bookmark's title in order, indented by two spaces a level.
std::vector<std::string> outlineTree(const std::string& pdf);
int internalLinkCount(const std::string& pdf);
// Widths of the pages' media boxes, in order.
std::vector<int> pageWidths(const std::string& pdf);
// Fonts used on the pages, and those without their program embedded.
int fontCount(const std::string& pdf);
std::vector<std::string> fontsNotEmbedded(const std::string& pdf);
// The fonts pdffonts lists as not embedded: those of the pages and of their annotations'
// appearances.
std::vector<std::string> fontsListedNotEmbedded(const std::string& pdf);
// Each page's content bytes, to see pages copied without being distilled again.
std::vector<std::string> pageContents(const std::string& pdf);

struct ConverterRun
{
    int status = -1; // exit status, or 128 + signal
    std::string standardError;
    long peakKb = 0; // the largest resident size of the converter or anything it ran
};

// The real converter with one request, as a process of its own. Its environment is the test's,
// changed by `env` ("NAME=value" sets, "NAME" alone removes); `prefix` runs before it (prlimit).
// Descriptors the test opened without close-on-exec are inherited, as they would be from a
// careless launcher.
class ConverterProcess
{
public:
    ConverterProcess(const std::string& request, const std::string& errFile,
                     const std::vector<std::string>& env = {},
                     std::vector<std::string> prefix = {});
    pid_t pid() const { return m_pid; }
    // Killed after `seconds`: a run that hangs (an alert nobody answers) fails the test
    // instead of stopping it.
    ConverterRun wait(int seconds = 120);

private:
    std::string m_errFile;
    pid_t m_pid = -1;
};

ConverterRun runConverter(const std::string& request, const std::string& errFile,
                          const std::vector<std::string>& env = {},
                          std::vector<std::string> prefix = {});

// Every file of a folder (not below it) with its bytes, to compare a folder byte for byte.
using Folder = std::map<std::string, std::string>;
Folder snapshot(const std::string& dir);

// A built-in preset file.
std::string presetFile(const std::string& name);

// A request as the dialog sends it; `exists` is the policy's number.
request::Request requestFor(const std::string& preset, const std::string& source,
                            const std::string& destination, int exists = 1);
std::string requestText(const std::string& preset, const std::string& source,
                        const std::string& destination, int exists = 1);

// Names in a folder, sorted.
std::vector<std::string> folderEntries(const std::string& dir);

} // namespace convertsupport
