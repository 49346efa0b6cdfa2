#include "platform/Failure.h"

#include "platform/Text.h"

#include <QStringList>

#include <cerrno>
#include <cstring>

namespace platform {

FailureKind KindOfError(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return FailureKind::NoSpace;
    case EACCES:
    case EPERM:
    case EROFS:
        return FailureKind::ReadOnly;
    case ENOENT:
    case ENOTDIR:
        return FailureKind::NoFolder;
    default:
        return FailureKind::Other;
    }
}

Failure systemFailure(const char* pattern, std::vector<std::string> args, int error)
{
    return {pattern, std::move(args), error ? std::strerror(error) : std::string(),
            KindOfError(error)};
}

QString shownSentence(const std::string& pattern, const std::vector<std::string>& args)
{
    QStringList shown;
    for (const std::string& arg : args)
        shown << toDisplay(arg);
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
