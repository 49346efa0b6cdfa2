#include "convert/Interactive.h"

#include "convert/PdfQueries.h"

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFMatrix.hh>
#include <qpdf/QPDFNameTreeObjectHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cctype>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace convert {

namespace {

// Bookmarks nested deeper than this are left out: no real outline comes near it, and the
// copy goes down the levels by recursion.
constexpr int kDeepestBookmark = 64;

bool isName(QPDFObjectHandle object, const char* name)
{
    return object.isName() && object.getName() == name;
}

// The explicit destination the name `name` stands for in `pdf`: from the name tree of PDF 1.2
// and later (string keys) or the catalogue's older dictionary (name keys). The value is the
// destination array itself or a dictionary holding it as /D. Null when there is none.
QPDFObjectHandle namedDestination(QPDF& pdf, QPDFObjectHandle name)
{
    QPDFObjectHandle root = pdf.getRoot();
    QPDFObjectHandle found;
    if (name.isString()) {
        QPDFObjectHandle names = root.getKey("/Names");
        if (names.isDictionary() && names.getKey("/Dests").isDictionary()) {
            QPDFNameTreeObjectHelper tree(names.getKey("/Dests"), pdf);
            if (!tree.findObject(name.getUTF8Value(), found))
                found = QPDFObjectHandle::newNull();
        }
    } else if (name.isName()) {
        QPDFObjectHandle dests = root.getKey("/Dests");
        if (dests.isDictionary())
            found = dests.getKey(name.getName());
    }
    if (found.isDictionary())
        found = found.getKey("/D");
    return found.isArray() ? found : QPDFObjectHandle::newNull();
}

// Where a bookmark's or link's destination is written: its /Dest, or its GoTo action's /D.
// Null for a bookmark or link that does something else.
QPDFObjectHandle destinationOf(QPDFObjectHandle holder)
{
    if (holder.hasKey("/Dest"))
        return holder.getKey("/Dest");
    QPDFObjectHandle action = holder.getKey("/A");
    if (action.isDictionary() && isName(action.getKey("/S"), "/GoTo"))
        return action.getKey("/D");
    return QPDFObjectHandle::newNull();
}

void setDestination(QPDFObjectHandle holder, QPDFObjectHandle destination)
{
    if (holder.hasKey("/Dest"))
        holder.replaceKey("/Dest", destination);
    else
        holder.getKey("/A").replaceKey("/D", destination);
}

// Each bookmark once, whatever loops a damaged outline has, and none deeper than the bound.
void forEachBookmark(QPDFObjectHandle first, int depth, std::set<QPDFObjGen>& seen,
                     const std::function<void(QPDFObjectHandle, int)>& visit)
{
    if (depth > kDeepestBookmark)
        return;
    for (QPDFObjectHandle item = first; item.isDictionary(); item = item.getKey("/Next")) {
        if (item.isIndirect() && !seen.insert(item.getObjGen()).second)
            return;
        visit(item, depth);
        forEachBookmark(item.getKey("/First"), depth + 1, seen, visit);
    }
}

// Each bookmark, with its depth (0 at the top).
void forEachBookmark(QPDF& pdf, const std::function<void(QPDFObjectHandle, int)>& visit)
{
    QPDFObjectHandle outlines = pdf.getRoot().getKey("/Outlines");
    if (!outlines.isDictionary())
        return;
    std::set<QPDFObjGen> seen;
    forEachBookmark(outlines.getKey("/First"), 0, seen, visit);
}

std::vector<QPDFObjectHandle> annotationsOf(QPDFObjectHandle page, const char* subtype)
{
    std::vector<QPDFObjectHandle> found;
    QPDFObjectHandle annots = page.getKey("/Annots");
    if (!annots.isArray())
        return found;
    for (QPDFObjectHandle annot : annots.aitems()) {
        if (annot.isDictionary() && isName(annot.getKey("/Subtype"), subtype))
            found.push_back(annot);
    }
    return found;
}

std::vector<QPDFObjectHandle> linksOf(QPDFObjectHandle page)
{
    return annotationsOf(page, "/Link");
}

// How the source's pages lie on the result's: the same pages, each moved by (dx, dy) when the
// engine put its media box's corner at the origin.
struct PageMap
{
    std::map<QPDFObjGen, int> sourceIndex;
    std::vector<QPDFObjectHandle> resultPages;
    std::vector<std::pair<double, double>> shift;
};

bool mapPages(QPDF& source, QPDF& result, PageMap* map)
{
    const std::vector<QPDFPageObjectHelper> from = QPDFPageDocumentHelper(source).getAllPages();
    const std::vector<QPDFPageObjectHelper> to = QPDFPageDocumentHelper(result).getAllPages();
    if (from.size() != to.size())
        return false;
    for (std::size_t i = 0; i < from.size(); ++i) {
        QPDFPageObjectHelper s = from[i];
        QPDFPageObjectHelper r = to[i];
        const QPDFObjectHandle::Rectangle a = s.getMediaBox().getArrayAsRectangle();
        const QPDFObjectHandle::Rectangle b = r.getMediaBox().getArrayAsRectangle();
        // Half a point: Ghostscript rounds a box's corners.
        const auto same = [](double x, double y) { return std::abs(x - y) <= 0.5; };
        if (!same(a.urx - a.llx, b.urx - b.llx) || !same(a.ury - a.lly, b.ury - b.lly))
            return false;
        map->sourceIndex[s.getObjectHandle().getObjGen()] = static_cast<int>(i);
        map->resultPages.push_back(r.getObjectHandle());
        map->shift.emplace_back(b.llx - a.llx, b.lly - a.lly);
    }
    return true;
}

QPDFObjectHandle shifted(QPDFObjectHandle number, double by)
{
    if (!number.isNumber())
        return QPDFObjectHandle::newNull();
    return QPDFObjectHandle::newReal(number.getNumericValue() + by, 2);
}

// An explicit destination of the source as one of the result: its page, and its place on the
// page moved with the page. Null when it leads to no page of the source.
QPDFObjectHandle mappedDestination(QPDFObjectHandle destination, const PageMap& map)
{
    if (!destination.isArray() || destination.getArrayNItems() < 2)
        return QPDFObjectHandle::newNull();
    std::vector<QPDFObjectHandle> items = destination.getArrayAsVector();
    int page = -1;
    if (items[0].isDictionary() && items[0].isIndirect()) {
        const auto found = map.sourceIndex.find(items[0].getObjGen());
        if (found != map.sourceIndex.end())
            page = found->second;
    }
    if (page < 0 || !items[1].isName())
        return QPDFObjectHandle::newNull();
    const auto [dx, dy] = map.shift[static_cast<std::size_t>(page)];
    const std::string kind = items[1].getName();
    // Which of the numbers after the kind are x (dx) and which y (dy).
    const std::string axes = kind == "/XYZ"                        ? "xy"
                             : kind == "/FitH" || kind == "/FitBH" ? "y"
                             : kind == "/FitV" || kind == "/FitBV" ? "x"
                             : kind == "/FitR"                     ? "xyxy"
                                                                   : "";
    std::vector<QPDFObjectHandle> mapped = {map.resultPages[static_cast<std::size_t>(page)],
                                            QPDFObjectHandle::newName(kind)};
    for (std::size_t i = 2; i < items.size(); ++i) {
        const std::size_t axis = i - 2;
        // XYZ's zoom, and anything past the numbers a kind has, is copied as a number or null.
        if (axis < axes.size())
            mapped.push_back(shifted(items[i], axes[axis] == 'x' ? dx : dy));
        else
            mapped.push_back(items[i].isNumber()
                                 ? QPDFObjectHandle::newReal(items[i].getNumericValue(), 4)
                                 : QPDFObjectHandle::newNull());
    }
    return QPDFObjectHandle::newArray(mapped);
}

// The actions PDF/A leaves to a link besides going to a place: a web address, and turning the
// pages.
bool pdfaNamedAction(const std::string& name)
{
    return name == "/NextPage" || name == "/PrevPage" || name == "/FirstPage" ||
           name == "/LastPage";
}

// An action PDF/A-1 allows, and so each that follows it: going to a place (here or in another
// file), to an article, to a web address, sending a form, and the viewer commands above.
bool pdfaAction(QPDFObjectHandle action, int depth = 0)
{
    if (!action.isDictionary() || depth > kDeepestBookmark)
        return false;
    QPDFObjectHandle type = action.getKey("/S");
    const bool allowed = isName(type, "/GoTo") || isName(type, "/GoToR") ||
                         isName(type, "/Thread") || isName(type, "/URI") ||
                         isName(type, "/SubmitForm") ||
                         (isName(type, "/Named") && action.getKey("/N").isName() &&
                          pdfaNamedAction(action.getKey("/N").getName()));
    QPDFObjectHandle next = action.getKey("/Next");
    if (!allowed || next.isNull())
        return allowed;
    if (!next.isArray())
        return pdfaAction(next, depth + 1);
    for (QPDFObjectHandle then : next.aitems()) {
        if (!pdfaAction(then, depth + 1))
            return false;
    }
    return true;
}

// A place in another PDF, copied as plain values: a named destination, or a page number with
// the kind of view and its numbers. Null for anything else.
QPDFObjectHandle remoteDestination(QPDFObjectHandle destination)
{
    if (destination.isString())
        return QPDFObjectHandle::newString(destination.getStringValue());
    if (destination.isName())
        return QPDFObjectHandle::newName(destination.getName());
    if (!destination.isArray() || destination.getArrayNItems() < 2 ||
        !destination.getArrayItem(0).isInteger() || !destination.getArrayItem(1).isName())
        return QPDFObjectHandle::newNull();
    std::vector<QPDFObjectHandle> copy;
    for (QPDFObjectHandle item : destination.aitems()) {
        if (item.isInteger())
            copy.push_back(QPDFObjectHandle::newInteger(item.getIntValue()));
        else if (item.isNumber())
            copy.push_back(QPDFObjectHandle::newReal(item.getNumericValue(), 4));
        else if (item.isName())
            copy.push_back(QPDFObjectHandle::newName(item.getName()));
        else if (item.isNull())
            copy.push_back(QPDFObjectHandle::newNull());
        else
            return QPDFObjectHandle::newNull();
    }
    return QPDFObjectHandle::newArray(copy);
}

// What a bookmark or link of the source does, written into `to` of the result: a destination
// in the document or in another PDF, a web address or a named action (next page and the like).
// False, with nothing written, for anything else.
bool copyTarget(QPDFObjectHandle from, QPDFObjectHandle to, const PageMap& map, bool printable)
{
    QPDFObjectHandle destination = destinationOf(from);
    if (!destination.isNull()) {
        destination = mappedDestination(destination, map);
        if (destination.isNull())
            return false;
        to.replaceKey("/Dest", destination);
        return true;
    }
    QPDFObjectHandle action = from.getKey("/A");
    if (!action.isDictionary())
        return false;
    QPDFObjectHandle copy = QPDFObjectHandle::newDictionary();
    if (isName(action.getKey("/S"), "/URI") && action.getKey("/URI").isString()) {
        copy.replaceKey("/URI",
                        QPDFObjectHandle::newString(action.getKey("/URI").getStringValue()));
    } else if (isName(action.getKey("/S"), "/GoToR") && action.getKey("/F").isString() &&
               !remoteDestination(action.getKey("/D")).isNull()) {
        copy.replaceKey("/F", QPDFObjectHandle::newString(action.getKey("/F").getStringValue()));
        copy.replaceKey("/D", remoteDestination(action.getKey("/D")));
        if (action.getKey("/NewWindow").isBool())
            copy.replaceKey("/NewWindow",
                            QPDFObjectHandle::newBool(action.getKey("/NewWindow").getBoolValue()));
    } else if (isName(action.getKey("/S"), "/Named") && action.getKey("/N").isName() &&
               (!printable || pdfaNamedAction(action.getKey("/N").getName()))) {
        copy.replaceKey("/N", QPDFObjectHandle::newName(action.getKey("/N").getName()));
    } else {
        return false;
    }
    copy.replaceKey("/S", QPDFObjectHandle::newName(action.getKey("/S").getName()));
    to.replaceKey("/A", copy);
    return true;
}

// An action of the source that copyTarget left out: one that starts a program or runs a script,
// opens another file that is no PDF, or under PDF/A a viewer command PDF/A does not allow. The
// bookmark or link itself is kept, doing nothing, for the user to hear of; one that leads to a page
// the result does not have is not an action left out but a dead end.
bool actionLeftOut(QPDFObjectHandle from)
{
    return destinationOf(from).isNull() && from.getKey("/A").isDictionary();
}

// An array of numbers, moved by (dx, dy) pair by pair; null when it holds anything else.
QPDFObjectHandle shiftedPoints(QPDFObjectHandle points, double dx, double dy)
{
    if (!points.isArray())
        return QPDFObjectHandle::newNull();
    std::vector<QPDFObjectHandle> moved;
    for (QPDFObjectHandle n : points.aitems()) {
        if (!n.isNumber())
            return QPDFObjectHandle::newNull();
        moved.push_back(shifted(n, moved.size() % 2 == 0 ? dx : dy));
    }
    return QPDFObjectHandle::newArray(moved);
}

// A number array copied as numbers (a colour, a border), or null.
QPDFObjectHandle numbers(QPDFObjectHandle array)
{
    return shiftedPoints(array, 0, 0);
}

// A link of the source, made anew in the result: only what a link shows and does, so that
// nothing of the source (its pages, other objects) comes along.
QPDFObjectHandle copiedLink(QPDF& result, QPDFObjectHandle link, int page, const PageMap& map,
                            bool printable, int* leftOut)
{
    const auto [dx, dy] = map.shift[static_cast<std::size_t>(page)];
    QPDFObjectHandle rect = shiftedPoints(link.getKey("/Rect"), dx, dy);
    if (rect.getArrayNItems() != 4)
        return QPDFObjectHandle::newNull();
    QPDFObjectHandle copy = QPDFObjectHandle::newDictionary();
    if (!copyTarget(link, copy, map, printable)) {
        if (!actionLeftOut(link))
            return QPDFObjectHandle::newNull();
        ++*leftOut;
    }
    copy.replaceKey("/Type", QPDFObjectHandle::newName("/Annot"));
    copy.replaceKey("/Subtype", QPDFObjectHandle::newName("/Link"));
    copy.replaceKey("/Rect", rect);
    if (QPDFObjectHandle quads = shiftedPoints(link.getKey("/QuadPoints"), dx, dy); !quads.isNull())
        copy.replaceKey("/QuadPoints", quads);
    // A border has numbers and a dash array; a link drawn without one stays so.
    QPDFObjectHandle border = link.getKey("/Border");
    if (border.isArray() && border.getArrayNItems() >= 3) {
        std::vector<QPDFObjectHandle> widths;
        for (int i = 0; i < 3; ++i)
            widths.push_back(
                border.getArrayItem(i).isNumber()
                    ? QPDFObjectHandle::newReal(border.getArrayItem(i).getNumericValue(), 2)
                    : QPDFObjectHandle::newInteger(0));
        copy.replaceKey("/Border", QPDFObjectHandle::newArray(widths));
    } else {
        copy.replaceKey("/Border", QPDFObjectHandle::parse("[0 0 0]"));
    }
    if (QPDFObjectHandle colour = numbers(link.getKey("/C")); !colour.isNull())
        copy.replaceKey("/C", colour);
    if (isName(link.getKey("/H"), "/N") || isName(link.getKey("/H"), "/I") ||
        isName(link.getKey("/H"), "/O") || isName(link.getKey("/H"), "/P"))
        copy.replaceKey("/H", QPDFObjectHandle::newName(link.getKey("/H").getName()));
    // Printed and shown, as PDF/A asks of every annotation.
    if (printable)
        copy.replaceKey("/F", QPDFObjectHandle::newInteger(4));
    else if (link.getKey("/F").isInteger())
        copy.replaceKey("/F", QPDFObjectHandle::newInteger(link.getKey("/F").getIntValue()));
    copy.replaceKey("/P", map.resultPages[static_cast<std::size_t>(page)]);
    return result.makeIndirectObject(copy);
}

// The links of each page of the source where the result's page has fewer, in place of the
// result's own links there.
int carryOverLinks(QPDF& source, QPDF& result, const PageMap& map, bool printable, int* leftOut)
{
    int carried = 0;
    const std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(source).getAllPages();
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const std::vector<QPDFObjectHandle> theirs = linksOf(pages[i].getObjectHandle());
        QPDFObjectHandle page = map.resultPages[i];
        if (linksOf(page).size() >= theirs.size())
            continue;
        std::vector<QPDFObjectHandle> annots;
        if (QPDFObjectHandle own = page.getKey("/Annots"); own.isArray()) {
            for (QPDFObjectHandle annot : own.aitems()) {
                if (!(annot.isDictionary() && isName(annot.getKey("/Subtype"), "/Link")))
                    annots.push_back(annot);
            }
        }
        for (QPDFObjectHandle link : theirs) {
            QPDFObjectHandle copy =
                copiedLink(result, link, static_cast<int>(i), map, printable, leftOut);
            if (!copy.isNull()) {
                annots.push_back(copy);
                ++carried;
            }
        }
        page.replaceKey("/Annots", QPDFObjectHandle::newArray(annots));
    }
    return carried;
}

QPDFObjectHandle textOf(QPDFObjectHandle title)
{
    return QPDFObjectHandle::newString(title.isString() ? title.getStringValue() : std::string());
}

// The bookmarks from `first` on and all below them, made anew in the result under `parent`.
// Answers how many items a reader shows below `parent` when it is open, as /Count counts them.
int copyBookmarks(QPDF& result, QPDFObjectHandle first, QPDFObjectHandle parent, const PageMap& map,
                  bool printable, int depth, std::set<QPDFObjGen>& seen, CarriedNavigation* carried)
{
    QPDFObjectHandle previous;
    int shown = 0;
    for (QPDFObjectHandle item = first; item.isDictionary() && depth <= kDeepestBookmark;
         item = item.getKey("/Next")) {
        if (item.isIndirect() && !seen.insert(item.getObjGen()).second)
            break;
        QPDFObjectHandle copy = result.makeIndirectObject(QPDFObjectHandle::newDictionary());
        copy.replaceKey("/Title", textOf(item.getKey("/Title")));
        copy.replaceKey("/Parent", parent);
        // A bookmark whose destination cannot be carried over keeps its place and title.
        if (!copyTarget(item, copy, map, printable) && actionLeftOut(item))
            ++carried->actionsLeftOut;
        if (QPDFObjectHandle colour = numbers(item.getKey("/C")); !colour.isNull())
            copy.replaceKey("/C", colour);
        if (item.getKey("/F").isInteger())
            copy.replaceKey("/F", QPDFObjectHandle::newInteger(item.getKey("/F").getIntValue()));
        const int below = copyBookmarks(result, item.getKey("/First"), copy, map, printable,
                                        depth + 1, seen, carried);
        const bool open =
            !item.getKey("/Count").isInteger() || item.getKey("/Count").getIntValue() > 0;
        if (below > 0)
            copy.replaceKey("/Count", QPDFObjectHandle::newInteger(open ? below : -below));
        if (previous.isInitialized()) {
            previous.replaceKey("/Next", copy);
            copy.replaceKey("/Prev", previous);
        } else {
            parent.replaceKey("/First", copy);
        }
        parent.replaceKey("/Last", copy);
        previous = copy;
        shown += 1 + (open ? below : 0);
        ++carried->bookmarks;
    }
    return shown;
}

void carryOverOutline(QPDF& source, QPDF& result, const PageMap& map, bool printable,
                      CarriedNavigation* carried)
{
    QPDFObjectHandle theirs = source.getRoot().getKey("/Outlines");
    QPDFObjectHandle outline =
        result.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Outlines >>"));
    std::set<QPDFObjGen> seen;
    const int shown =
        copyBookmarks(result, theirs.getKey("/First"), outline, map, printable, 0, seen, carried);
    outline.replaceKey("/Count", QPDFObjectHandle::newInteger(shown));
    result.getRoot().replaceKey("/Outlines", outline);
}

// Each bookmark as a reader lists it, in order: its depth, its title, and whether it does
// anything.
std::vector<std::tuple<int, std::string, bool>> outlineTree(QPDF& pdf)
{
    std::vector<std::tuple<int, std::string, bool>> tree;
    forEachBookmark(pdf, [&tree](QPDFObjectHandle item, int depth) {
        QPDFObjectHandle title = item.getKey("/Title");
        tree.emplace_back(depth, title.isString() ? title.getUTF8Value() : std::string(),
                          item.hasKey("/Dest") || item.hasKey("/A"));
    });
    return tree;
}

int linkCount(QPDF& pdf)
{
    std::size_t count = 0;
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages())
        count += linksOf(page.getObjectHandle()).size();
    return static_cast<int>(count);
}

int formFieldCount(QPDF& pdf)
{
    return static_cast<int>(QPDFAcroFormDocumentHelper(pdf).getFormFields().size());
}

// Takes out of the links and bookmarks of `pdf` each action PDF/A-1 does not allow, leaving
// them where they are; answers how many were taken out.
int leaveOutNonPdfaActions(QPDF& pdf)
{
    int leftOut = 0;
    const auto keepToPdfa = [&leftOut](QPDFObjectHandle holder, int = 0) {
        if (holder.getKey("/A").isDictionary() && !pdfaAction(holder.getKey("/A"))) {
            holder.removeKey("/A");
            ++leftOut;
        }
    };
    forEachBookmark(pdf, keepToPdfa);
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        for (QPDFObjectHandle link : linksOf(page.getObjectHandle()))
            keepToPdfa(link);
    }
    return leftOut;
}

// The file a file specification embeds: a stream, so one object however often it is named.
QPDFObjectHandle embeddedFile(QPDFObjectHandle spec)
{
    QPDFObjectHandle files = spec.isDictionary() ? spec.getKey("/EF") : QPDFObjectHandle();
    return files.isDictionary() && files.getKey("/F").isStream() ? files.getKey("/F")
                                                                 : QPDFObjectHandle::newNull();
}

// An attached file's bytes, up to a bound: one that unpacks to more is not read to its end.
class BoundedBytes : public Pipeline
{
public:
    explicit BoundedBytes(std::string& bytes) : Pipeline("attached file", nullptr), m_bytes(bytes)
    {
    }
    void write(unsigned char const* data, size_t length) override
    {
        if (m_bytes.size() + length > kMost)
            throw std::length_error("attached file past the bound");
        m_bytes.append(reinterpret_cast<const char*>(data), length);
    }
    void finish() override {}

private:
    static constexpr std::size_t kMost = 64 << 20;
    std::string& m_bytes;
};

// The PDF/A part the file that `spec` embeds claims to meet; 0 for a file that is no PDF/A, or
// that cannot be unpacked within the bound.
int embeddedPdfaPart(QPDFObjectHandle spec)
{
    QPDFObjectHandle file = embeddedFile(spec);
    std::string bytes;
    BoundedBytes into(bytes);
    try {
        if (!file.isStream() || !file.pipeStreamData(&into, 0, qpdf_dl_generalized, true))
            return 0;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        return 0;
    }
    return ClaimedPdfaPart(bytes);
}

// Whether part `pdfaPart` of PDF/A allows the file `spec` attaches: none in part 1, only PDF/A
// files (of part 1 or 2) in part 2, any in part 3, which asks only that it be described.
bool attachmentAllowed(QPDFObjectHandle spec, int pdfaPart)
{
    if (pdfaPart == 2) {
        const int part = embeddedPdfaPart(spec);
        return part == 1 || part == 2;
    }
    return pdfaPart != 1;
}

// A sound or a film, which a reader plays from outside the page and no part of PDF/A allows,
// and a file attached to a page that part `pdfaPart` does not allow.
bool attachment(QPDFObjectHandle annot, int pdfaPart)
{
    QPDFObjectHandle type = annot.getKey("/Subtype");
    return isName(type, "/Sound") || isName(type, "/Movie") ||
           (isName(type, "/FileAttachment") && !attachmentAllowed(annot.getKey("/FS"), pdfaPart));
}

// The name a file specification gives its file, as a reader shows it.
std::string attachedName(QPDFObjectHandle spec)
{
    for (const char* key : {"/UF", "/F"}) {
        if (spec.isDictionary() && spec.getKey(key).isString())
            return spec.getKey(key).getUTF8Value();
    }
    return {};
}

// The type of a file by its name's extension, as PDF/A-3 asks every attached file to be
// described; anything else is a stream of bytes.
std::string mimeType(const std::string& name)
{
    static const std::map<std::string, std::string> kTypes = {
        {"pdf", "application/pdf"}, {"xml", "application/xml"}, {"json", "application/json"},
        {"zip", "application/zip"}, {"txt", "text/plain"},      {"csv", "text/csv"},
        {"htm", "text/html"},       {"html", "text/html"},      {"png", "image/png"},
        {"jpg", "image/jpeg"},      {"jpeg", "image/jpeg"},     {"tif", "image/tiff"},
        {"tiff", "image/tiff"}};
    const std::size_t dot = name.rfind('.');
    std::string extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto found = kTypes.find(extension);
    return found == kTypes.end() ? "application/octet-stream" : found->second;
}

// A PDF date as PDF/A writes it: Ghostscript's "Z00'00'" is "Z".
std::string plainDate(QPDFObjectHandle date)
{
    std::string text = date.getStringValue();
    const std::string utc = "Z00'00'";
    if (text.size() > utc.size() && text.compare(text.size() - utc.size(), utc.size(), utc) == 0)
        text.resize(text.size() - utc.size() + 1);
    return text;
}

// A file attached under PDF/A-3, described as it asks: its name twice (/F and /UF), how it
// relates to the document, its type and when it was changed.
void describeForPdfa3(QPDFObjectHandle spec, QPDFObjectHandle date)
{
    const std::string name = attachedName(spec);
    if (!spec.getKey("/F").isString())
        spec.replaceKey("/F", QPDFObjectHandle::newUnicodeString(name));
    if (!spec.getKey("/UF").isString())
        spec.replaceKey("/UF", QPDFObjectHandle::newUnicodeString(name));
    if (!spec.getKey("/AFRelationship").isName())
        spec.replaceKey("/AFRelationship", QPDFObjectHandle::newName("/Unspecified"));
    QPDFObjectHandle file = embeddedFile(spec).getDict();
    if (!file.getKey("/Subtype").isName())
        file.replaceKey("/Subtype", QPDFObjectHandle::newName("/" + mimeType(name)));
    if (!file.getKey("/Params").isDictionary())
        file.replaceKey("/Params", QPDFObjectHandle::newDictionary());
    if (QPDFObjectHandle params = file.getKey("/Params");
        !params.getKey("/ModDate").isString() && date.isString())
        params.replaceKey("/ModDate", QPDFObjectHandle::newString(plainDate(date)));
}

// The files attached to the document itself: those in its name tree of attachments that no
// page's attachment holds too.
int documentAttachmentCount(QPDF& pdf)
{
    QPDFObjectHandle names = pdf.getRoot().getKey("/Names");
    if (!names.isDictionary() || !names.getKey("/EmbeddedFiles").isDictionary())
        return 0;
    std::set<QPDFObjGen> onPages;
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        for (QPDFObjectHandle annot : annotationsOf(page.getObjectHandle(), "/FileAttachment")) {
            if (QPDFObjectHandle file = embeddedFile(annot.getKey("/FS")); file.isStream())
                onPages.insert(file.getObjGen());
        }
    }
    int files = 0;
    for (const auto& [name, spec] : QPDFNameTreeObjectHelper(names.getKey("/EmbeddedFiles"), pdf)) {
        QPDFObjectHandle file = embeddedFile(spec);
        if (!(file.isStream() && onPages.count(file.getObjGen())))
            ++files;
    }
    return files;
}

// Takes the annotations `drop` picks off the page `page`, and with them those that belong to
// them: the popup that shows one's words, which names it its /Parent, and anything else that
// does (left behind, it would show the words of nothing). Answers how many `drop` picked.
int dropAnnotations(QPDFObjectHandle page, const std::function<bool(QPDFObjectHandle)>& drop)
{
    QPDFObjectHandle annots = page.getKey("/Annots");
    if (!annots.isArray())
        return 0;
    std::vector<QPDFObjectHandle> items = annots.getArrayAsVector();
    std::vector<bool> goes(items.size(), false);
    std::set<QPDFObjGen> gone;
    const auto take = [&](std::size_t i) {
        goes[i] = true;
        if (items[i].isIndirect())
            gone.insert(items[i].getObjGen());
    };
    int picked = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!items[i].isDictionary() || !drop(items[i]))
            continue;
        ++picked;
        take(i);
        if (QPDFObjectHandle popup = items[i].getKey("/Popup"); popup.isIndirect())
            gone.insert(popup.getObjGen());
    }
    if (picked == 0)
        return 0;
    // What belongs to an annotation that goes, goes too, at any depth: each pass takes one
    // more level, until one takes nothing.
    for (bool more = true; more;) {
        more = false;
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (goes[i] || !items[i].isDictionary())
                continue;
            QPDFObjectHandle parent = items[i].getKey("/Parent");
            if ((items[i].isIndirect() && gone.count(items[i].getObjGen())) ||
                (parent.isIndirect() && gone.count(parent.getObjGen()))) {
                take(i);
                more = true;
            }
        }
    }
    std::vector<QPDFObjectHandle> kept;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!goes[i])
            kept.push_back(items[i]);
    }
    page.replaceKey("/Annots", QPDFObjectHandle::newArray(kept));
    return picked;
}

// Takes out of `pdf` the annotations that part `pdfaPart` of PDF/A does not allow, and the
// document's own attachments it does not allow (under PDF/A-1 all, which the engine dropped
// already and the source counts); answers how many were taken out, a file on a page that the
// document lists too counted once. A note PDF/A-1 keeps has to stay as it is drawn, whatever
// the zoom or the page's turn: it is marked so.
int leaveOutNonPdfaAnnotations(QPDF& pdf, int pdfaPart)
{
    int leftOut = 0;
    // The files taken off the pages, which the document's own list may name too.
    std::set<std::string> gone;
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        QPDFObjectHandle dict = page.getObjectHandle();
        leftOut += dropAnnotations(dict, [pdfaPart, &gone](QPDFObjectHandle annot) {
            if (!attachment(annot, pdfaPart))
                return false;
            gone.insert(attachedName(annot.getKey("/FS")));
            return true;
        });
        constexpr int kNoZoomNoRotate = 8 | 16;
        for (QPDFObjectHandle note :
             pdfaPart == 1 ? annotationsOf(dict, "/Text") : std::vector<QPDFObjectHandle>{}) {
            const int flags =
                note.getKey("/F").isInteger() ? note.getKey("/F").getIntValueAsInt() : 0;
            note.replaceKey("/F", QPDFObjectHandle::newInteger(flags | kNoZoomNoRotate));
        }
    }
    QPDFObjectHandle names = pdf.getRoot().getKey("/Names");
    if (pdfaPart == 1 && names.isDictionary())
        names.removeKey("/EmbeddedFiles");
    if (pdfaPart == 2 && names.isDictionary() && names.getKey("/EmbeddedFiles").isDictionary()) {
        std::vector<QPDFObjectHandle> kept;
        for (const auto& [name, spec] :
             QPDFNameTreeObjectHelper(names.getKey("/EmbeddedFiles"), pdf)) {
            if (attachmentAllowed(spec, pdfaPart)) {
                kept.push_back(QPDFObjectHandle::newUnicodeString(name));
                kept.push_back(spec);
            } else if (gone.insert(attachedName(spec)).second) {
                ++leftOut;
            }
        }
        if (kept.empty())
            names.removeKey("/EmbeddedFiles");
        else
            names.replaceKey("/EmbeddedFiles", QPDFObjectHandle::newDictionary(
                                                   {{"/Names", QPDFObjectHandle::newArray(kept)}}));
    }
    return leftOut;
}

// Under PDF/A-3 every file attached, to a page or to the document, is described and listed
// among the catalogue's associated files (/AF).
void describeAttachmentsForPdfa3(QPDF& pdf)
{
    std::vector<QPDFObjectHandle> specs;
    QPDFObjectHandle names = pdf.getRoot().getKey("/Names");
    if (names.isDictionary() && names.getKey("/EmbeddedFiles").isDictionary()) {
        for (const auto& [name, spec] :
             QPDFNameTreeObjectHelper(names.getKey("/EmbeddedFiles"), pdf))
            specs.push_back(spec);
    }
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        for (QPDFObjectHandle annot : annotationsOf(page.getObjectHandle(), "/FileAttachment")) {
            QPDFObjectHandle spec = annot.getKey("/FS");
            // Listed in /AF, it has to be one object wherever it is named.
            if (spec.isDictionary() && !spec.isIndirect()) {
                spec = pdf.makeIndirectObject(spec);
                annot.replaceKey("/FS", spec);
            }
            specs.push_back(spec);
        }
    }
    QPDFObjectHandle listed = pdf.getRoot().getKey("/AF");
    std::vector<QPDFObjectHandle> associated =
        listed.isArray() ? listed.getArrayAsVector() : std::vector<QPDFObjectHandle>{};
    std::set<QPDFObjGen> seen;
    for (QPDFObjectHandle spec : associated) {
        if (spec.isIndirect())
            seen.insert(spec.getObjGen());
    }
    QPDFObjectHandle info = pdf.getTrailer().getKey("/Info");
    QPDFObjectHandle date = info.isDictionary() ? info.getKey("/ModDate") : QPDFObjectHandle();
    for (QPDFObjectHandle spec : specs) {
        if (!embeddedFile(spec).isStream())
            continue;
        describeForPdfa3(spec, date);
        if (spec.isIndirect() && seen.insert(spec.getObjGen()).second)
            associated.push_back(spec);
    }
    if (!associated.empty())
        pdf.getRoot().replaceKey("/AF", QPDFObjectHandle::newArray(associated));
}

// Ghostscript keeps a page's attachments but drops, without a word, the files attached to the
// document itself: the source's are carried over, where the result has none. Answers whether
// there were any.
bool carryOverDocumentAttachments(QPDF& source, QPDF& result)
{
    QPDFObjectHandle theirs = source.getRoot().getKey("/Names");
    QPDFObjectHandle ours = result.getRoot().getKey("/Names");
    if (!theirs.isDictionary() || !theirs.getKey("/EmbeddedFiles").isDictionary() ||
        (ours.isDictionary() && ours.hasKey("/EmbeddedFiles")))
        return false;
    if (!ours.isDictionary()) {
        ours = QPDFObjectHandle::newDictionary();
        result.getRoot().replaceKey("/Names", ours);
    }
    // Only indirect objects are copied from one file to another.
    QPDFObjectHandle tree = theirs.getKey("/EmbeddedFiles");
    ours.replaceKey(
        "/EmbeddedFiles",
        result.copyForeignObject(tree.isIndirect() ? tree : source.makeIndirectObject(tree)));
    return true;
}

} // namespace

bool FormStaysFillable(const presets::PresetSettings& settings)
{
    return settings.pdfaPart() != 1 && settings.general.pageSize.empty();
}

bool WriteWithoutForm(const std::string& path, const std::string& output)
{
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processFile(path.c_str());
        if (pdf.anyWarnings() || formFieldCount(pdf) == 0)
            return false;
        // A signature signs the file as it was; on a rewritten one it would only show as
        // broken, so a signed form is drawn onto the pages.
        for (QPDFFormFieldObjectHelper& field : QPDFAcroFormDocumentHelper(pdf).getFormFields()) {
            if (field.getFieldType() == "/Sig" && !field.getValue().isNull())
                return false;
        }
        int widgets = 0;
        for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
            widgets += dropAnnotations(page.getObjectHandle(), [](QPDFObjectHandle annot) {
                return isName(annot.getKey("/Subtype"), "/Widget");
            });
        }
        // Fields that show on no page: nothing to keep fillable.
        if (widgets == 0)
            return false;
        pdf.getRoot().removeKey("/AcroForm");
        QPDFWriter writer(pdf, output.c_str());
        writer.write();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

int CarryOverForm(const std::string& sourcePath, QPDF& result, bool printable)
{
    QPDF source;
    source.setSuppressWarnings(true);
    source.processFile(sourcePath.c_str());
    if (formFieldCount(source) <= formFieldCount(result))
        return 0;
    PageMap map;
    if (!mapPages(source, result, &map))
        return 0;
    QPDFAcroFormDocumentHelper theirs(source);
    QPDFAcroFormDocumentHelper ours(result);
    const std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(source).getAllPages();
    std::vector<QPDFObjectHandle> fields;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const std::vector<QPDFObjectHandle> widgets =
            annotationsOf(pages[i].getObjectHandle(), "/Widget");
        if (widgets.empty())
            continue;
        const auto [dx, dy] = map.shift[i];
        std::vector<QPDFObjectHandle> annots;
        std::set<QPDFObjGen> oldFields;
        // qpdf copies each widget with its field and appearances, its reference to the source's
        // page left out.
        ours.transformAnnotations(QPDFObjectHandle::newArray(widgets), annots, fields, oldFields,
                                  QPDFMatrix(1, 0, 0, 1, dx, dy), &source, &theirs);
        QPDFObjectHandle page = map.resultPages[i];
        QPDFObjectHandle own = page.getKey("/Annots");
        std::vector<QPDFObjectHandle> all =
            own.isArray() ? own.getArrayAsVector() : std::vector<QPDFObjectHandle>{};
        for (QPDFObjectHandle annot : annots) {
            annot.replaceKey("/P", page);
            if (printable)
                annot.replaceKey("/F", QPDFObjectHandle::newInteger(4));
            all.push_back(annot);
        }
        page.replaceKey("/Annots", QPDFObjectHandle::newArray(all));
    }
    ours.addAndRenameFormFields(fields);
    // The form's own defaults: its fonts, its text appearance, and whether a viewer draws the
    // fields anew.
    QPDFObjectHandle form = source.getRoot().getKey("/AcroForm");
    QPDFObjectHandle copy = result.getRoot().getKey("/AcroForm");
    if (form.isDictionary() && copy.isDictionary()) {
        QPDFObjectHandle resources = form.getKey("/DR");
        // Only indirect objects are copied from one file to another.
        if (resources.isDictionary() && !copy.hasKey("/DR"))
            copy.replaceKey("/DR",
                            result.copyForeignObject(resources.isIndirect()
                                                         ? resources
                                                         : source.makeIndirectObject(resources)));
        for (const char* key : {"/DA", "/Q", "/NeedAppearances"}) {
            QPDFObjectHandle value = form.getKey(key);
            if ((value.isString() || value.isInteger() || value.isBool()) && !copy.hasKey(key))
                copy.replaceKey(key, QPDFObjectHandle::parse(value.unparse()));
        }
        if (printable)
            copy.removeKey("/NeedAppearances");
    }
    return formFieldCount(result);
}

int OutlineItemCount(QPDF& pdf)
{
    int count = 0;
    forEachBookmark(pdf, [&count](QPDFObjectHandle, int) { ++count; });
    return count;
}

void MakeDestinationsExplicit(QPDF& pdf)
{
    const auto makeExplicit = [&pdf](QPDFObjectHandle holder, int = 0) {
        QPDFObjectHandle destination = destinationOf(holder);
        if (destination.isString() || destination.isName()) {
            QPDFObjectHandle found = namedDestination(pdf, destination);
            if (!found.isNull())
                setDestination(holder, found.shallowCopy());
        }
    };
    forEachBookmark(pdf, makeExplicit);
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        for (QPDFObjectHandle link : linksOf(page.getObjectHandle()))
            makeExplicit(link);
    }
}

int LinkCount(QPDF& pdf)
{
    return linkCount(pdf);
}

namespace {

CarriedNavigation carryOverFrom(QPDF& source, QPDF& result, bool printable)
{
    CarriedNavigation carried;
    // Ghostscript drops bookmarks, and nests those after a closed one under it when the closed
    // one has grandchildren: it takes its count of all the bookmarks below it for its children.
    const bool outlineChanged = outlineTree(result) != outlineTree(source);
    const bool linksLost = linkCount(result) < linkCount(source);
    if (!outlineChanged && !linksLost)
        return carried;
    PageMap map;
    if (!mapPages(source, result, &map)) {
        carried.lostUnmapped = true;
        return carried;
    }
    // The source is this reading's own: its names are resolved in it, before anything is copied.
    MakeDestinationsExplicit(source);
    if (linksLost)
        carried.links = carryOverLinks(source, result, map, printable, &carried.actionsLeftOut);
    if (outlineChanged)
        carryOverOutline(source, result, map, printable, &carried);
    return carried;
}

// Whether annotation `b` is of `a`'s kind and at its place moved by `shift`, within the half
// point Ghostscript rounds to.
bool sameKindAndPlace(QPDFObjectHandle a, QPDFObjectHandle b, std::pair<double, double> shift)
{
    if (!a.isDictionary() || !b.isDictionary() || !a.getKey("/Rect").isRectangle() ||
        !b.getKey("/Rect").isRectangle() ||
        a.getKey("/Subtype").unparse() != b.getKey("/Subtype").unparse())
        return false;
    const QPDFObjectHandle::Rectangle r = a.getKey("/Rect").getArrayAsRectangle();
    const QPDFObjectHandle::Rectangle t = b.getKey("/Rect").getArrayAsRectangle();
    const auto near = [](double x, double y) { return std::abs(x - y) <= 0.5; };
    return near(r.llx + shift.first, t.llx) && near(r.lly + shift.second, t.lly) &&
           near(r.urx + shift.first, t.urx) && near(r.ury + shift.second, t.ury);
}

// The annotation of the result's page, `ours`, that is `annot` of the source's, `theirs`: of
// its kind and at its place, the same in order among those alike (Ghostscript keeps a page's
// annotations in order). Null when the two pages do not have as many alike.
QPDFObjectHandle sameAnnotation(const std::vector<QPDFObjectHandle>& ours,
                                const std::vector<QPDFObjectHandle>& theirs, QPDFObjectHandle annot,
                                std::pair<double, double> shift)
{
    std::vector<QPDFObjectHandle> alike;
    for (QPDFObjectHandle candidate : ours) {
        if (sameKindAndPlace(annot, candidate, shift))
            alike.push_back(candidate);
    }
    std::size_t before = 0;
    std::size_t all = 0;
    for (QPDFObjectHandle other : theirs) {
        if (!sameKindAndPlace(annot, other, {0, 0}))
            continue;
        if (other.isIndirect() && annot.isIndirect() && other.getObjGen() == annot.getObjGen())
            before = all;
        ++all;
    }
    return all == alike.size() && before < alike.size() ? alike[before]
                                                        : QPDFObjectHandle::newNull();
}

// Ghostscript keeps a note's popup but drops the links between them (the note's /Popup, the
// popup's /Parent), which leaves a popup that shows nothing and cannot be told apart from
// another's. They are linked again as the source links them, page for page.
void relinkPopups(QPDF& source, QPDF& result)
{
    PageMap map;
    if (!mapPages(source, result, &map))
        return;
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(source).getAllPages();
    for (std::size_t i = 0; i < pages.size(); ++i) {
        QPDFObjectHandle theirs = pages[i].getObjectHandle().getKey("/Annots");
        QPDFObjectHandle ours = map.resultPages[i].getKey("/Annots");
        if (!theirs.isArray() || !ours.isArray())
            continue;
        const std::vector<QPDFObjectHandle> annots = ours.getArrayAsVector();
        const std::vector<QPDFObjectHandle> sourceAnnots = theirs.getArrayAsVector();
        for (QPDFObjectHandle note : sourceAnnots) {
            QPDFObjectHandle popup = note.isDictionary() ? note.getKey("/Popup") : note;
            if (!popup.isDictionary())
                continue;
            QPDFObjectHandle ourNote = sameAnnotation(annots, sourceAnnots, note, map.shift[i]);
            QPDFObjectHandle ourPopup = sameAnnotation(annots, sourceAnnots, popup, map.shift[i]);
            if (ourNote.isIndirect() && ourPopup.isIndirect() && !ourNote.hasKey("/Popup") &&
                !ourPopup.hasKey("/Parent")) {
                ourNote.replaceKey("/Popup", ourPopup);
                ourPopup.replaceKey("/Parent", ourNote);
            }
        }
    }
}

} // namespace

CarriedNavigation CarryOverNavigation(QPDF& source, QPDF& result, int pdfaPart)
{
    relinkPopups(source, result);
    // Ghostscript drops the document's own attachments itself, without a word: they are
    // counted in the source.
    const int attachmentsLeftOut = pdfaPart == 1 ? documentAttachmentCount(source) : 0;
    // PDF/A-2 and -3 allow attachments that meet conditions of their own, which are kept to
    // with those Ghostscript kept on the pages (LeaveOutWhatPdfaForbids).
    const bool attachmentsCarried = pdfaPart != 1 && carryOverDocumentAttachments(source, result);
    CarriedNavigation carried = carryOverFrom(source, result, pdfaPart > 0);
    carried.attachmentsLeftOut = attachmentsLeftOut;
    carried.attachments = attachmentsCarried;
    return carried;
}

PdfaLeftOut LeaveOutWhatPdfaForbids(QPDF& pdf, int pdfaPart)
{
    // What the engine kept itself: Ghostscript keeps a link's viewer commands, whatever they
    // are, and attached files.
    PdfaLeftOut left;
    left.attachments = leaveOutNonPdfaAnnotations(pdf, pdfaPart);
    left.actions = leaveOutNonPdfaActions(pdf);
    if (pdfaPart == 3)
        describeAttachmentsForPdfa3(pdf);
    return left;
}

} // namespace convert
