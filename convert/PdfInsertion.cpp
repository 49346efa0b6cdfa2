#include "convert/PdfInsertion.h"

#include "convert/Interactive.h"
#include "convert/PdfQueries.h"
#include "convert/PdfSteps.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAnnotationObjectHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageLabelDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <QtGlobal>

#include <string>
#include <vector>

namespace convert {

namespace {

// The first of qpdf's warnings, for a message.
std::string firstWarnings(QPDF& pdf)
{
    std::string text;
    int n = 0;
    for (const QPDFExc& w : pdf.getWarnings()) {
        if (++n > 3)
            break;
        text += w.what() + std::string("\n");
    }
    return text;
}

// qpdf makes a reference to a page it has not copied yet null, so a link to a later page of
// the added part would lead nowhere: the pages are copied without their annotations, which
// follow once every page they can lead to is there.
std::vector<QPDFObjectHandle> setAnnotationsAside(QPDF& pdf,
                                                  const std::vector<QPDFPageObjectHelper>& pages)
{
    std::vector<QPDFObjectHandle> annotations;
    for (const QPDFPageObjectHelper& page : pages) {
        QPDFObjectHandle dict = page.getObjectHandle();
        QPDFObjectHandle annots = dict.getKey("/Annots");
        // Only indirect objects are copied from one file to another.
        if (annots.isArray() && !annots.isIndirect())
            annots = pdf.makeIndirectObject(annots);
        annotations.push_back(annots.isArray() ? annots : QPDFObjectHandle::newNull());
        dict.removeKey("/Annots");
    }
    return annotations;
}

void putAnnotationsBack(QPDF& pdf, const std::vector<QPDFObjectHandle>& annotations,
                        std::vector<QPDFPageObjectHelper>::const_iterator copiedPages)
{
    for (QPDFObjectHandle annots : annotations) {
        QPDFObjectHandle page = (copiedPages++)->getObjectHandle();
        if (!annots.isNull())
            page.replaceKey("/Annots", pdf.copyForeignObject(annots));
    }
}

// The added part's bookmarks join the file's, before or after its own, once the pages they
// lead to are copied.
void addOutline(QPDF& base, QPDF& added, bool before)
{
    QPDFObjectHandle theirs = added.getRoot().getKey("/Outlines");
    if (!theirs.isDictionary() || !theirs.getKey("/First").isDictionary() || !theirs.isIndirect())
        return;
    QPDFObjectHandle copied = base.copyForeignObject(theirs);
    QPDFObjectHandle ours = base.getRoot().getKey("/Outlines");
    if (!ours.isDictionary() || !ours.getKey("/First").isDictionary()) {
        base.getRoot().replaceKey("/Outlines", copied);
        return;
    }
    // Each top-level bookmark once, whatever loops a damaged outline has.
    std::set<QPDFObjGen> seen;
    for (QPDFObjectHandle item = copied.getKey("/First");
         item.isDictionary() && seen.insert(item.getObjGen()).second; item = item.getKey("/Next"))
        item.replaceKey("/Parent", ours);
    if (!copied.getKey("/Last").isDictionary() || !ours.getKey("/Last").isDictionary())
        return;
    QPDFObjectHandle first = before ? copied : ours;
    QPDFObjectHandle second = before ? ours : copied;
    first.getKey("/Last").replaceKey("/Next", second.getKey("/First"));
    second.getKey("/First").replaceKey("/Prev", first.getKey("/Last"));
    const auto count = [](QPDFObjectHandle outline) {
        QPDFObjectHandle n = outline.getKey("/Count");
        return n.isInteger() ? std::abs(n.getIntValue()) : 0;
    };
    const long long total = count(ours) + count(copied);
    ours.replaceKey("/First", first.getKey("/First"));
    ours.replaceKey("/Last", second.getKey("/Last"));
    ours.replaceKey("/Count", QPDFObjectHandle::newInteger(total));
}

} // namespace

struct PdfInsertion::Impl
{
    QPDF base;
};

PdfInsertion::PdfInsertion() : m(std::make_unique<Impl>()) {}
PdfInsertion::~PdfInsertion() = default;

platform::Expected<void> PdfInsertion::load(files::UniqueFile existing, const std::string& name)
{
    m_name = name;
    try {
        m->base.setSuppressWarnings(true);
        m->base.processFile(name.c_str(), existing.release(), true);
        QPDFPageDocumentHelper(m->base).getAllPages();
        // Parsing every object now, while the new pages are being made, leaves only the
        // writing for later; it is also where damage inside an object shows.
        for (QPDFObjectHandle& object : m->base.getAllObjects())
            (void)object.getTypeCode();
        if (m->base.anyWarnings())
            return platform::Failure{QT_TRANSLATE_NOOP("SaveAsOrlixPDF",
                                                       "“%@” is damaged, so nothing was inserted "
                                                       "into it. It was left as it was."),
                                     {name},
                                     firstWarnings(m->base)};
        return {};
    } catch (const std::exception& e) {
        return NotReadableExisting(name, e.what());
    }
}

int PdfInsertion::pageCount() const
{
    return static_cast<int>(QPDFPageDocumentHelper(m->base).getAllPages().size());
}

int PdfInsertion::pdfaPart() const
{
    return IdentifyPdfa(m->base).part;
}

// Each part keeps its page labels, shifted to where its pages now are; a part without labels
// is numbered as a reader shows such pages, by where they now are in the file.
void PdfInsertion::labelPages(QPDF& added, bool before, int basePages, int addedPages)
{
    QPDFPageLabelDocumentHelper baseLabels(m->base);
    QPDFPageLabelDocumentHelper addedLabels(added);
    if (!baseLabels.hasPageLabels() && !addedLabels.hasPageLabels())
        return;
    std::vector<QPDFObjectHandle> nums;
    const auto part = [&nums](QPDFPageLabelDocumentHelper& labels, int count, int at) {
        if (count == 0)
            return;
        // qpdf reads the label tree of every page after the first without asking whether
        // there is one, so a part without labels gets its one range here.
        if (!labels.hasPageLabels()) {
            nums.push_back(QPDFObjectHandle::newInteger(at));
            nums.push_back(
                QPDFObjectHandle::parse("<< /S /D /St " + std::to_string(at + 1) + " >>"));
            return;
        }
        labels.getLabelsForPageRange(0, count - 1, at, nums);
    };
    if (before) {
        part(addedLabels, addedPages, 0);
        part(baseLabels, basePages, addedPages);
    } else {
        part(baseLabels, basePages, 0);
        part(addedLabels, addedPages, basePages);
    }
    // The added file's entries are its own objects: the base gets copies made from their text
    // (a label holds only names, numbers and strings).
    for (QPDFObjectHandle& n : nums)
        n = QPDFObjectHandle::parse(n.unparseResolved());
    QPDFObjectHandle tree = QPDFObjectHandle::newDictionary();
    tree.replaceKey("/Nums", QPDFObjectHandle::newArray(nums));
    m->base.getRoot().replaceKey("/PageLabels", m->base.makeIndirectObject(tree));
}

void PdfInsertion::dropPdfaClaim()
{
    QPDFObjectHandle metadata = m->base.getRoot().getKey("/Metadata");
    if (!metadata.isStream())
        return;
    metadata.replaceStreamData(WithoutPdfaClaim(XmpMetadata(m->base)), QPDFObjectHandle::newNull(),
                               QPDFObjectHandle::newNull());
}

platform::Expected<void> PdfInsertion::insert(EnginePdf& added, bool before, TemporaryFile& output)
{
    const auto write = [&](FILE* stream) {
        QPDF& extra = added.document();
        QPDFPageDocumentHelper baseDoc(m->base);
        QPDFPageDocumentHelper extraDoc(extra);
        const std::vector<QPDFPageObjectHelper> basePages = baseDoc.getAllPages();
        const std::vector<QPDFPageObjectHelper> newPages = extraDoc.getAllPages();
        labelPages(extra, before, static_cast<int>(basePages.size()),
                   static_cast<int>(newPages.size()));
        // The new pages' names for places stay behind in their own file.
        MakeDestinationsExplicit(extra);
        const std::vector<QPDFObjectHandle> annotations = setAnnotationsAside(extra, newPages);
        if (before && !basePages.empty()) {
            QPDFPageObjectHelper first = basePages.front();
            for (QPDFPageObjectHelper page : newPages)
                baseDoc.addPageAt(page, true, first);
        } else {
            for (QPDFPageObjectHelper page : newPages)
                baseDoc.addPage(page, false);
        }
        const std::vector<QPDFPageObjectHelper> all = baseDoc.getAllPages();
        addOutline(m->base, extra, before);
        putAnnotationsBack(m->base, annotations,
                           before ? all.begin()
                                  : all.end() - static_cast<std::ptrdiff_t>(newPages.size()));
        QPDFWriter writer(m->base, "output", stream, false);
        writer.setObjectStreamMode(qpdf_o_preserve);
        // A file that stays PDF/A keeps the end of line before each endstream PDF/A asks for.
        writer.setNewlineBeforeEndstream(IdentifyPdfa(m->base).part > 0);
        writer.write();
    };
    const auto failed = [this](const std::string& words) {
        return platform::Failure{
            QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "The pages could not be inserted into “%@”."),
            {m_name},
            words};
    };
    return WriteInto(output, write, failed, false);
}

} // namespace convert
