// The one argument the dialog hands its editor:
//   FromSaveAsOrlixPDF;default-setting=P;source=S;destination=D;exists=N;view-result=V
// The three paths go in unquoted, so they may hold ";" and "=" and any byte but NUL. The fields
// are found by their keys in their fixed order and the two numbers from the end; when a path
// holds a key's text, every possible split is tried and the one whose preset file and source
// exist wins. Still more than one: the request is refused rather than guessed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace convert {

struct Request
{
    std::string presetFile;
    std::string source;
    std::string destination;
    int exists = 0; // 1 overwrite, 2 numeric suffix, 3 replace, 4 insert before, 5 insert after
    bool viewResult = false;
};

struct RequestParse
{
    bool ok = false;
    Request request;
    std::string errorPattern; // translatable English sentence when !ok
};

// Longer requests are not ones the dialog makes: each path is at most PATH_MAX bytes.
inline constexpr std::size_t kMaxRequestBytes = 3 * 4096 + 128;

RequestParse ParseRequest(const std::string& text);

} // namespace convert
