#include "convert/PdfSteps.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageLabelDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <regex>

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

} // namespace

int PdfPageCount(const std::string& path, std::string* error)
{
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processFile(path.c_str());
        return static_cast<int>(QPDFPageDocumentHelper(pdf).getAllPages().size());
    } catch (const std::exception& e) {
        if (error)
            *error = e.what();
        return -1;
    }
}

bool RewritePdf(const std::string& input, const RewriteOptions& options, FILE* output,
                std::string* error)
{
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processFile(input.c_str());
        QPDFWriter writer(pdf, "output", output, false);
        writer.setObjectStreamMode(options.objectStreams ? qpdf_o_preserve : qpdf_o_disable);
        writer.setLinearization(options.linearize);
        writer.write();
        return true;
    } catch (const std::exception& e) {
        *error = e.what();
        return false;
    }
}

struct PdfInsertion::Impl
{
    QPDF base;
};

PdfInsertion::PdfInsertion() : m(std::make_unique<Impl>()) {}
PdfInsertion::~PdfInsertion() = default;

bool PdfInsertion::load(FILE* existing, const std::string& name, std::string* error)
{
    try {
        m->base.setSuppressWarnings(true);
        m->base.processFile(name.c_str(), existing, true);
        QPDFPageDocumentHelper(m->base).getAllPages();
        // Parsing every object now, while the new pages are being made, leaves only the
        // writing for later; it is also where damage inside an object shows.
        for (QPDFObjectHandle& object : m->base.getAllObjects())
            (void)object.getTypeCode();
        if (m->base.anyWarnings()) {
            m_damaged = true;
            *error = firstWarnings(m->base);
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        *error = e.what();
        return false;
    }
}

int PdfInsertion::pageCount() const
{
    return static_cast<int>(QPDFPageDocumentHelper(m->base).getAllPages().size());
}

bool PdfInsertion::insert(const std::string& added, bool before, FILE* output, std::string* error)
{
    try {
        QPDF extra;
        extra.setSuppressWarnings(true);
        extra.processFile(added.c_str());
        QPDFPageDocumentHelper baseDoc(m->base);
        QPDFPageDocumentHelper extraDoc(extra);
        const std::vector<QPDFPageObjectHelper> basePages = baseDoc.getAllPages();
        const std::vector<QPDFPageObjectHelper> newPages = extraDoc.getAllPages();
        if (before && !basePages.empty()) {
            QPDFPageObjectHelper first = basePages.front();
            for (QPDFPageObjectHelper page : newPages)
                baseDoc.addPageAt(page, true, first);
        } else {
            for (QPDFPageObjectHelper page : newPages)
                baseDoc.addPage(page, false);
        }
        QPDFWriter writer(m->base, "output", output, false);
        writer.setObjectStreamMode(qpdf_o_preserve);
        writer.write();
        return true;
    } catch (const std::exception& e) {
        *error = e.what();
        return false;
    }
}

PdfaIdentification ReadPdfaIdentification(const std::string& path)
{
    PdfaIdentification id;
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processFile(path.c_str());
        QPDFObjectHandle root = pdf.getRoot();
        QPDFObjectHandle metadata = root.getKey("/Metadata");
        if (metadata.isStream()) {
            const auto buffer = metadata.getStreamData(qpdf_dl_generalized);
            const std::string xmp(reinterpret_cast<const char*>(buffer->getBuffer()),
                                  buffer->getSize());
            // Either form XMP allows: an attribute or an element.
            std::smatch m;
            static const std::regex part(R"(pdfaid:part\s*(?:=\s*["']|>)\s*(\d))");
            static const std::regex conformance(
                R"(pdfaid:conformance\s*(?:=\s*["']|>)\s*([A-Za-z]))");
            if (std::regex_search(xmp, m, part))
                id.part = std::stoi(m[1].str());
            if (std::regex_search(xmp, m, conformance))
                id.conformance = m[1].str();
        }
        QPDFObjectHandle intents = root.getKey("/OutputIntents");
        if (intents.isArray()) {
            for (int i = 0; i < intents.getArrayNItems(); ++i) {
                QPDFObjectHandle intent = intents.getArrayItem(i);
                if (intent.isDictionary() && intent.getKey("/S").isName() &&
                    intent.getKey("/S").getName() == "/GTS_PDFA1" &&
                    intent.getKey("/DestOutputProfile").isStream()) {
                    id.outputIntent = true;
                    if (intent.getKey("/OutputConditionIdentifier").isString())
                        id.outputCondition =
                            intent.getKey("/OutputConditionIdentifier").getUTF8Value();
                }
            }
        }
    } catch (const std::exception&) {
    }
    return id;
}

} // namespace convert
