/*
 * Turns a stored failure into text: the shown form goes through the translation table and sets the
 * detail in a paragraph of its own, while the logged form skips the table.
 */
#include "platform/Failure.h"

#include "platform/Text.h"

#include <QStringList>

namespace platform {

QString shownSentence(const std::string& pattern, const std::vector<std::string>& args)
{
    QStringList shown;
    for (const std::string& arg : args)
        shown << toDisplay(arg);
    // The lookup takes the pattern with its places still open, so translating comes before
    // filling; the arguments themselves are not translated.
    return format(localized(QString::fromUtf8(pattern.c_str())), shown);
}

QString shownText(const Failure& failure)
{
    const QString detail = toDisplay(failure.detail).trimmed();
    const QString sentence = shownSentence(failure);
    return detail.isEmpty() ? sentence : sentence + QStringLiteral("\n\n") + detail;
}

QString loggedText(const Failure& failure)
{
    QStringList shown;
    for (const std::string& arg : failure.args)
        shown << toDisplay(arg);
    QString line = format(QString::fromUtf8(failure.pattern.c_str()), shown);
    const QString detail = toDisplay(failure.detail).trimmed();
    if (!detail.isEmpty())
        line += QStringLiteral(" (") + detail + QLatin1Char(')');
    return line;
}

} // namespace platform
