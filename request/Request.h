// The one argument the dialog hands its editor, spelled in this one place for both sides:
//   FromSaveAsOrlixPDF;default-setting=P;source=S;destination=D;exists=N;view-result=V
// The three paths go in unquoted, so they may hold ";" and "=" and any byte but NUL. The fields
// are found by their keys in their fixed order and the two numbers from the end; when a path
// holds a key's text, every possible split is tried and the one whose preset file and source
// exist wins. Still more than one: the request is refused rather than guessed.
#pragma once

#include "files/Failure.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace request {

// What happens to a file already at the destination. The numbers are the ones the remembered
// choices store and the request carries; the dialog lists the policies in this order.
enum class ExistingFile : int
{
    Overwrite = 1,     // set aside by the dialog; the new file takes its name
    NumericSuffix = 2, // the new file gets the first free "name(n).pdf"
    PromptUser = 3,    // the user was asked and chose to replace
    InsertBefore = 4,  // the new pages go in front of the existing PDF's
    InsertAfter = 5,   // the new pages go after the existing PDF's
};

// The policy a stored or sent number stands for; nothing for a number no policy has.
std::optional<ExistingFile> ExistingFileFromNumber(std::int64_t number);
constexpr int NumberOf(ExistingFile policy)
{
    return static_cast<int>(policy);
}
constexpr bool IsInsert(ExistingFile policy)
{
    return policy == ExistingFile::InsertBefore || policy == ExistingFile::InsertAfter;
}

struct Request
{
    std::string presetFile;
    std::string source;
    std::string destination;
    ExistingFile exists = ExistingFile::PromptUser;
    bool viewResult = false;
};

// The texts the request is split at; a path holding one of them cannot travel in it unread.
inline constexpr std::string_view kHead = "FromSaveAsOrlixPDF";
inline constexpr std::array<std::string_view, 5> kKeyTexts = {
    ";default-setting=", ";source=", ";destination=", ";exists=", ";view-result="};
// The first key text in `path`, or an empty view.
std::string_view KeyTextIn(std::string_view path);

// Longer requests are not ones the dialog makes: each path is at most PATH_MAX bytes.
inline constexpr std::size_t kMaxRequestBytes = 3 * 4096 + 128;

std::string Build(const Request& request);

// The request the text spells, or why it spells none: a translatable English sentence.
files::Expected<Request> Parse(const std::string& text);

// The editor's exit status when the PDF could not be saved where the request said and the user
// asked, in the editor's alert, to choose another folder: the dialog comes back with the same
// document and choices instead of ending.
inline constexpr int kExitChooseAnotherFolder = 5;

} // namespace request
