// How a conversion, or one of its stages, ended. A stage that went well answers Done and the
// next one runs; the first that does not is the conversion's answer.
#pragma once

#include "platform/Failure.h"

#include <string>
#include <vector>

namespace convert {

// Something a successful conversion did that the user should know of: a translatable
// sentence with "%@" places, and its arguments.
struct Notice
{
    std::string pattern;
    std::vector<std::string> args;
};

struct Outcome
{
    enum class Status
    {
        Done,
        Failed,
        Cancelled
    };
    Status status = Status::Failed;
    // For a failure: what went wrong, with the engine's own words as its detail.
    platform::Failure failure;
    // For a failure: what the user can do about it, a translatable sentence without places.
    std::string hint;
    std::string written; // the PDF's path when done
    int pages = 0;       // the pages made (for an insert: the pages added)
    int totalPages = 0;  // the pages of the file written
    // The destination was the document being converted, which is never replaced: the PDF went
    // to the next free numbered name instead.
    bool sourceKept = false;
    // For a failure: the PDF could not be saved in the folder the user chose (missing, read-only,
    // full), so choosing another folder would help.
    bool anotherFolderHelps = false;
    // For a failure: the source PDF needs a password, and none or a wrong one was given.
    bool passwordNeeded = false;
    // From an engine: it was given the PDF without its form, which is carried over into its
    // result afterwards (Interactive.h).
    bool formSetAside = false;
    std::vector<Notice> notices;

    bool done() const { return status == Status::Done; }
};

inline Outcome Succeeded()
{
    Outcome o;
    o.status = Outcome::Status::Done;
    return o;
}

inline Outcome Failed(platform::Failure failure)
{
    Outcome o;
    o.failure = std::move(failure);
    return o;
}

inline Outcome Failed(const char* pattern, std::vector<std::string> args, std::string detail = {})
{
    return Failed(platform::Failure{pattern, std::move(args), std::move(detail)});
}

inline Outcome Cancelled()
{
    Outcome o;
    o.status = Outcome::Status::Cancelled;
    return o;
}

} // namespace convert
