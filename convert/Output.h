// Putting the finished PDF in place without ever losing what was there: the PDF is written to
// a temporary file in the destination's own folder (so the last step is a rename on one file
// system), flushed to disk, and only then renamed over or beside the destination.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace convert {

// A temporary file beside a destination; removed on destruction unless it was moved into place.
class TemporaryFile
{
public:
    TemporaryFile() = default;
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // False, with errno's text in `error`, when the folder refuses a new file.
    bool create(const std::string& folder, std::string* error);
    const std::string& path() const { return m_path; }
    // Gives the file the permissions the finished PDF should have and flushes it to disk.
    bool finish(const std::string& destination, std::string* error);
    void release() { m_path.clear(); }

private:
    std::string m_path;
};

// A private folder for intermediate files, removed with its files on destruction.
class PrivateFolder
{
public:
    PrivateFolder() = default;
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    bool create(std::string* error);
    // A path for a file of ours inside it (registered for removal).
    std::string file(const std::string& name);
    // A new empty folder inside it, only the user's to enter.
    bool folder(const std::string& name, std::string* path, std::string* error);
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
    std::vector<std::string> m_registered;
};

// Moves a file of ours to `to`, which may be on another file system (then its bytes are copied
// into `to`, which is opened without following a link).
bool MoveFile(const std::string& from, const std::string& to, std::string* error);

// Replaces the destination in one step (rename over it).
bool ReplaceWith(const std::string& temporary, const std::string& destination, std::string* error);

// Moves the temporary file to the destination, or to the next free "name(n).pdf" beside it,
// never replacing anything, not even a file that appears meanwhile. Answers the path used.
bool PlaceWithoutReplacing(const std::string& temporary, const std::string& destination,
                           std::string* placed, std::string* error);

// The name after `path` by the dialog's rule: "Report.pdf" → "Report(1).pdf", "Report(1).pdf" →
// "Report(2).pdf".
std::string NextNumberedName(const std::string& path);

// Page count of a PDF, or -1 when it is not a PDF qpdf can read (message in `error`).
int PdfPageCount(const std::string& path, std::string* error);

// Inserting pages into an existing PDF, in two steps so that the existing file can be read
// while the new pages are still being made: load() reads and checks it (every object parsed,
// so that writing later is only writing), insert() writes it with the pages of `added` before
// (or after) its own pages into `output`. The existing pages are copied as they are.
class PdfInsertion
{
public:
    PdfInsertion();
    ~PdfInsertion();
    PdfInsertion(const PdfInsertion&) = delete;
    PdfInsertion& operator=(const PdfInsertion&) = delete;
    // False with qpdf's message when it is not a PDF qpdf can read.
    bool load(const std::string& existing, std::string* error);
    bool insert(const std::string& added, bool before, const std::string& output,
                std::string* error);

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

// Rewrites a PDF without object streams (for presets that ask for no object compression).
bool WriteWithoutObjectStreams(const std::string& input, const std::string& output,
                               std::string* error);

// What the PDF/A check reads: the part and conformance from the XMP metadata, and whether the
// catalogue carries an output intent with an embedded profile.
struct PdfaIdentification
{
    int part = 0;
    std::string conformance;
    bool outputIntent = false;
    std::string outputCondition;
};
PdfaIdentification ReadPdfaIdentification(const std::string& path);

} // namespace convert
