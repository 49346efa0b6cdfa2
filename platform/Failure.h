// Why something did not happen, kept in its parts until it is shown. The sentence is translated
// only where a person reads it: a worker thread, a log line or a child process never touches the
// translation table, and a log says it in the English a bug report can be searched for.
// The failure and Expected are files/Failure.h's, named here as the platform's.
#pragma once

#include "files/Failure.h"

#include <QString>

#include <string>
#include <vector>

namespace platform {

using files::Expected;
using files::Failure;
using files::FailureKind;
using files::KindOfError;
using files::noFailure;
using files::systemFailure;

// A sentence with its places filled, in the user's language; arguments are shown through
// toDisplay(), so a name that is not UTF-8 still reads as itself.
QString shownSentence(const std::string& pattern, const std::vector<std::string>& args);
inline QString shownSentence(const Failure& failure)
{
    return shownSentence(failure.pattern, failure.args);
}
// The sentence, followed by the detail when there is one: for a place that has room for one
// text only.
QString shownText(const Failure& failure);
// The untranslated sentence and the detail on one line, for the log.
QString loggedText(const Failure& failure);

} // namespace platform
