// Why something did not happen, kept in its parts until it is shown: a sentence to translate,
// what fills its places, the system's own words, and a kind that code can answer. Without Qt, so
// that every folder, the request's parser too, answers the same way; platform/Failure.h adds the
// functions that show it.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace files {

// What went wrong, for the code that answers some failures differently (a hint, another
// folder, another try); the sentence stays what a person reads.
enum class FailureKind
{
    Other,
    NoSpace,   // the disk, or the user's share of it, is full
    ReadOnly,  // a folder or file the user may not write
    NoFolder,  // a folder that is not there (any more)
    Damaged,   // a document that cannot be read as what it claims to be
    Password,  // a password that does not open the document
    NoProgram, // a program that is not installed
};

// The kind of failure a system call's errno value stands for.
FailureKind KindOfError(int error);

struct Failure
{
    // A translatable English sentence (marked with QT_TRANSLATE_NOOP) with "%@" places.
    std::string pattern;
    // What fills the places, in order: file names as their bytes, numbers as digits.
    std::vector<std::string> args;
    // The system's or an engine's own words, shown as they are and never translated.
    std::string detail;
    FailureKind kind = FailureKind::Other;
};

// A failure whose detail is what the system said of `error` (an errno value), of that error's
// kind. An errno of 0 says nothing at all: no detail then, rather than "Success".
Failure systemFailure(const char* pattern, std::vector<std::string> args, int error);

inline const Failure& noFailure()
{
    static const Failure none;
    return none;
}

// A value, or the failure that kept it from being made: std::expected's shape, which C++20
// does not have yet.
template <typename T> class [[nodiscard]] Expected
{
public:
    Expected(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    Expected(Failure failure) : m_state(std::in_place_index<1>, std::move(failure)) {}

    explicit operator bool() const { return m_state.index() == 0; }
    const T& operator*() const { return std::get<0>(m_state); }
    T& operator*() { return std::get<0>(m_state); }
    const T* operator->() const { return &std::get<0>(m_state); }
    T* operator->() { return &std::get<0>(m_state); }
    // Empty when there is a value, so a message about it can be made before it is tested.
    const Failure& failure() const
    {
        return m_state.index() == 1 ? std::get<1>(m_state) : noFailure();
    }

private:
    std::variant<T, Failure> m_state;
};

// Done, or the failure.
template <> class [[nodiscard]] Expected<void>
{
public:
    Expected() = default;
    Expected(Failure failure) : m_failure(std::move(failure)) {}

    explicit operator bool() const { return !m_failure; }
    const Failure& failure() const { return m_failure ? *m_failure : noFailure(); }

private:
    std::optional<Failure> m_failure;
};

} // namespace files
