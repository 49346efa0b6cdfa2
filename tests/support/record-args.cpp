// Records its arguments (without argv[0]), each followed by a NUL byte, into $SAOP_RECORD_FILE.
// With SAOP_RECORD_SLEEP_MS it waits that long first, so a test can see the caller wait.
#include "files/UniqueFd.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

int main(int argc, char* argv[])
{
    if (const char* ms = std::getenv("SAOP_RECORD_SLEEP_MS"))
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(ms)));
    const char* path = std::getenv("SAOP_RECORD_FILE");
    if (!path)
        return 3;
    const files::UniqueFile f(std::fopen(path, "wb"));
    if (!f)
        return 4;
    for (int i = 1; i < argc; ++i)
        std::fwrite(argv[i], 1, std::strlen(argv[i]) + 1, f.get());
    return 7; // a failing status, which the program must not care about
}
