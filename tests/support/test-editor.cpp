// A stand-in for the editor that a test tells what to do, through SAOP_EDITOR_MODE:
//   succeed          reads the source, then writes a PDF at the destination (via a new file
//                    renamed into place, as a real converter does) and exits 0
//   fail             writes nothing and exits 3
//   write-then-fail  writes the PDF, then exits 4
//   another-folder   writes nothing into a folder named "unwritable" and exits 5, as the
//                    converter does when the user asks to choose another folder; elsewhere as
//                    succeed
//   crash            is killed by SIGKILL before it writes anything
//   term-parent      sends SIGTERM to the program that started it, waits until the destination
//                    is back (the program settled what it had set aside), exits 0
//   kill-parent      kills the program that started it outright and exits 0
//   wait             waits until something stands at the destination (put there by the test),
//                    then exits 0
// It also records its arguments like record-args when SAOP_RECORD_FILE is set. The PDF it
// writes is "%PDF-1.4\n% from: " followed by the source's bytes and "\n%%EOF\n".
#include "files/UniqueFd.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

std::string field(const std::string& request, const std::string& key, const std::string& next)
{
    const size_t start = request.find(key);
    if (start == std::string::npos)
        return {};
    const size_t from = start + key.size();
    const size_t end = request.find(next, from);
    return request.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

bool exists(const std::string& path)
{
    struct stat st
    {
    };
    return ::lstat(path.c_str(), &st) == 0;
}

bool writePdf(const std::string& source, const std::string& destination)
{
    std::ifstream in(source, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    const std::string pdf = "%PDF-1.4\n% from: " + content.str() + "\n%%EOF\n";
    const std::string temp = destination + ".partial";
    files::UniqueFile f(std::fopen(temp.c_str(), "wb"));
    if (!f)
        return false;
    const bool written = std::fwrite(pdf.data(), 1, pdf.size(), f.get()) == pdf.size();
    if (files::CloseChecked(f) != 0 || !written ||
        std::rename(temp.c_str(), destination.c_str()) != 0) {
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    if (const char* record = std::getenv("SAOP_RECORD_FILE")) {
        if (const files::UniqueFile f{std::fopen(record, "wb")}) {
            for (int i = 1; i < argc; ++i)
                std::fwrite(argv[i], 1, std::strlen(argv[i]) + 1, f.get());
        }
    }
    if (argc != 2)
        return 2;
    const std::string request = argv[1];
    const std::string source = field(request, ";source=", ";destination=");
    const std::string destination = field(request, ";destination=", ";exists=");
    const char* modeVariable = std::getenv("SAOP_EDITOR_MODE");
    const std::string mode = modeVariable ? modeVariable : "succeed";

    if (mode == "succeed")
        return writePdf(source, destination) ? 0 : 1;
    if (mode == "fail")
        return 3;
    if (mode == "another-folder") {
        if (destination.find("/unwritable/") != std::string::npos)
            return 5;
        return writePdf(source, destination) ? 0 : 1;
    }
    if (mode == "write-then-fail")
        return writePdf(source, destination) ? 4 : 1;
    if (mode == "crash")
        ::raise(SIGKILL);
    if (mode == "term-parent") {
        ::kill(::getppid(), SIGTERM);
        for (int i = 0; i < 600 && !exists(destination); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return 0;
    }
    if (mode == "wait") {
        for (int i = 0; i < 1200 && !exists(destination); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return 0;
    }
    if (mode == "kill-parent") {
        ::kill(::getppid(), SIGKILL);
        return 0;
    }
    return 2;
}
