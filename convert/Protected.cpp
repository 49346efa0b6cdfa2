/*
 * Tells whether a PDF needs a password and writes a copy without its encryption, both through
 * qpdf. The two functions share opensWith, which turns qpdf's password error into false and lets
 * other errors pass as exceptions; each caller catches those and gives its own answer. A wrong
 * password is marked by the failure's kind, which IsWrongPassword reads back.
 */
#include "convert/Protected.h"

#include "files/Paths.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFWriter.hh>

#include <QtGlobal>

namespace convert {

namespace {

constexpr const char* kWrongPassword = QT_TRANSLATE_NOOP(
    "SaveAsOrlixPDF", "The password for “%@” is not right, so it cannot be converted.");

bool opensWith(QPDF& pdf, const std::string& path, const std::string& password)
{
    try {
        pdf.setSuppressWarnings(true);
        pdf.processFile(path.c_str(), password.c_str());
        return true;
    } catch (const QPDFExc& e) {
        if (e.getErrorCode() == qpdf_e_password)
            return false;
        throw;
    }
}

} // namespace

bool NeedsPassword(const std::string& pdf)
{
    try {
        QPDF document;
        // A PDF with only an owner password opens with the empty one, so it counts as needing
        // none.
        return !opensWith(document, pdf, std::string());
    } catch (const std::exception&) {
        return false; // damaged, or no PDF at all: another stage says so
    }
}

platform::Expected<void> WriteUnlocked(const std::string& pdf, const std::string& password,
                                       const std::string& copy)
{
    const char* damaged = QT_TRANSLATE_NOOP(
        "SaveAsOrlixPDF",
        "“%@” is damaged or incomplete, so it cannot be converted. Nothing was saved.");
    try {
        QPDF document;
        // qpdf's own words would not name the password, but they are kept out all the same.
        if (!opensWith(document, pdf, password))
            return platform::Failure{
                kWrongPassword, {files::FileName(pdf)}, {}, platform::FailureKind::Password};
        QPDFWriter writer(document, copy.c_str());
        // qpdf carries the source's encryption into its output by default; without this the copy
        // would still ask for the password.
        writer.setPreserveEncryption(false);
        writer.write();
        return {};
    } catch (const std::exception& e) {
        return platform::Failure{damaged, {files::FileName(pdf)}, e.what()};
    }
}

bool IsWrongPassword(const platform::Failure& failure)
{
    return failure.kind == platform::FailureKind::Password;
}

} // namespace convert
