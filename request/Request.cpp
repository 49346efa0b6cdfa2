#include "request/Request.h"

#include <QtGlobal>

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include <sys/stat.h>

namespace request {

namespace {

constexpr std::string_view kPreset = kKeyTexts[0];
constexpr std::string_view kSource = kKeyTexts[1];
constexpr std::string_view kDestination = kKeyTexts[2];
constexpr std::string_view kExists = kKeyTexts[3];
constexpr std::string_view kView = kKeyTexts[4];

const char* const kNotARequest = QT_TRANSLATE_NOOP(
    "SaveAsOrlixPDF", "The converter was not started with a request from Save As Orlix PDF.");
const char* const kBadNumber =
    QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "The request's “exists” or “view-result” value is not "
                                        "valid.");
const char* const kAmbiguous = QT_TRANSLATE_NOOP(
    "SaveAsOrlixPDF", "The request can be read in more than one way, because a file or folder "
                      "name in it contains “;source=” or “;destination=”. "
                      "Rename it and try again.");
const char* const kTooLong =
    QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "The request is too long to be one from Save As Orlix "
                                        "PDF.");
const char* const kEmptyPath =
    QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "The request names an empty path.");

// Each try is two file look-ups; real names hold a key text a few times at most.
constexpr std::size_t kMaxSplitsTried = 256;

bool isRegularFile(const std::string& path)
{
    struct stat st
    {
    };
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Reads "<key><digits>" at the very end of `text`, and cuts it off.
bool takeNumberFromEnd(std::string_view& text, std::string_view key, int* value)
{
    const std::size_t at = text.rfind(key);
    if (at == std::string_view::npos)
        return false;
    const std::string_view digits = text.substr(at + key.size());
    // The dialog writes plain decimals; anything else (sign, spaces, leading zeros, a
    // number too long for any policy) did not come from it.
    if (digits.empty() || digits.size() > 2 || (digits.size() > 1 && digits[0] == '0'))
        return false;
    int n = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return false;
        n = n * 10 + (c - '0');
    }
    *value = n;
    text = text.substr(0, at);
    return true;
}

std::vector<std::size_t> occurrences(std::string_view text, std::string_view key)
{
    std::vector<std::size_t> out;
    for (std::size_t at = text.find(key); at != std::string_view::npos; at = text.find(key, at + 1))
        out.push_back(at);
    return out;
}

files::Failure refused(const char* pattern)
{
    return {pattern, {}, {}};
}

bool startsAsRequest(std::string_view text)
{
    return text.find('\0') == std::string_view::npos &&
           text.substr(0, kHead.size() + kPreset.size()) == std::string(kHead).append(kPreset);
}

struct Numbers
{
    ExistingFile exists = ExistingFile::PromptUser;
    bool view = false;
};

// Cuts ";exists=N;view-result=V" off the end of `rest`; answers what is wrong, or null.
const char* takeNumbers(std::string_view& rest, Numbers* numbers)
{
    if (rest.rfind(kView) == std::string_view::npos ||
        rest.rfind(kExists) == std::string_view::npos)
        return kNotARequest;
    int view = 0;
    int exists = 0;
    const bool numbersRead =
        takeNumberFromEnd(rest, kView, &view) && takeNumberFromEnd(rest, kExists, &exists);
    const std::optional<ExistingFile> policy = ExistingFileFromNumber(exists);
    if (!numbersRead || !policy || view > 1)
        return kBadNumber;
    numbers->exists = *policy;
    numbers->view = view == 1;
    return nullptr;
}

// `rest` is "P;source=S;destination=D", and every pair of key positions in order is a split of
// it. One split is the request; of several, the one whose preset file and source exist. Splits
// are tried one at a time and never stored: a request made of key texts has splits by the square
// of its length. Answers what is wrong, or null with the paths in `found`.
const char* chooseSplit(std::string_view rest, Request* found)
{
    const std::vector<std::size_t> sources = occurrences(rest, kSource);
    const std::vector<std::size_t> destinations = occurrences(rest, kDestination);
    const auto destinationsAfter = [&](std::size_t s) {
        return std::lower_bound(destinations.begin(), destinations.end(), s + kSource.size());
    };
    const auto splitAt = [&](std::size_t s, std::size_t d) {
        Request r;
        r.presetFile = std::string(rest.substr(0, s));
        r.source = std::string(rest.substr(s + kSource.size(), d - s - kSource.size()));
        r.destination = std::string(rest.substr(d + kDestination.size()));
        return r;
    };
    std::size_t splits = 0;
    for (const std::size_t s : sources)
        splits += static_cast<std::size_t>(destinations.end() - destinationsAfter(s));
    if (splits == 0)
        return kNotARequest;
    bool any = false;
    std::size_t tried = 0;
    for (const std::size_t s : sources) {
        for (auto d = destinationsAfter(s); d != destinations.end(); ++d) {
            Request r = splitAt(s, *d);
            if (splits == 1) {
                *found = std::move(r);
                return nullptr;
            }
            if (++tried > kMaxSplitsTried)
                return kAmbiguous;
            if (!isRegularFile(r.presetFile) || !isRegularFile(r.source))
                continue;
            if (any)
                return kAmbiguous;
            *found = std::move(r);
            any = true;
        }
    }
    return any ? nullptr : kAmbiguous;
}

} // namespace

std::optional<ExistingFile> ExistingFileFromNumber(std::int64_t number)
{
    if (number < NumberOf(ExistingFile::Overwrite) || number > NumberOf(ExistingFile::InsertAfter))
        return std::nullopt;
    return static_cast<ExistingFile>(number);
}

std::string_view KeyTextIn(std::string_view path)
{
    for (const std::string_view key : kKeyTexts) {
        if (path.find(key) != std::string_view::npos)
            return key;
    }
    return {};
}

std::string Build(const Request& request)
{
    std::string text(kHead);
    text.append(kPreset).append(request.presetFile);
    text.append(kSource).append(request.source);
    text.append(kDestination).append(request.destination);
    text.append(kExists).append(std::to_string(NumberOf(request.exists)));
    text.append(kView).append(request.viewResult ? "1" : "0");
    return text;
}

files::Expected<Request> Parse(const std::string& text)
{
    if (text.size() > kMaxRequestBytes)
        return refused(kTooLong);
    if (!startsAsRequest(text))
        return refused(kNotARequest);
    std::string_view rest = std::string_view(text).substr(kHead.size() + kPreset.size());
    Numbers numbers;
    if (const char* wrong = takeNumbers(rest, &numbers))
        return refused(wrong);
    Request request;
    if (const char* wrong = chooseSplit(rest, &request))
        return refused(wrong);
    if (request.presetFile.empty() || request.source.empty() || request.destination.empty())
        return refused(kEmptyPath);
    request.exists = numbers.exists;
    request.viewResult = numbers.view;
    return request;
}

} // namespace request
