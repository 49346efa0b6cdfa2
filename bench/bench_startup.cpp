// Start-up: how long the dialog takes from fork until its window is mapped, and the memory it
// takes on the way, against a bare Qt window built in the same tree. Runs alternate between the
// two so that a busy machine weighs on both alike; the medians and their ratios are printed.
//
//   build/bin/bench_startup [runs]          (15 of each by default)
//
// Uses $DISPLAY when set, otherwise starts its own Xvfb. Each dialog run gets fresh runtime,
// config and data folders, so it always starts as the one instance with default choices.
#include "files/UniqueFd.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

struct Sample
{
    double ms = 0;
    long maxRssKiB = 0;
};

std::string makeTempDir(const char* tag)
{
    std::string pattern = std::string("/tmp/bench-startup-") + tag + "-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        std::exit(1);
    return pattern;
}

void removeTree(const std::string& dir)
{
    const std::string command = "rm -rf '" + dir + "'";
    if (std::system(command.c_str()) != 0)
        std::fprintf(stderr, "could not remove %s\n", dir.c_str());
}

// Starts Xvfb on a free display and answers its name, or nothing.
std::optional<std::string> startXvfb(pid_t* pid)
{
    int ends[2];
    if (::pipe(ends) != 0)
        return std::nullopt;
    files::UniqueFd readEnd(ends[0]);
    files::UniqueFd writeEnd(ends[1]);
    *pid = ::fork();
    if (*pid == 0) {
        // Xvfb inherits the writing end alone; the child execs or exits, never returning.
        readEnd.reset();
        const std::string fd = std::to_string(writeEnd.get());
        const int devnull = ::open("/dev/null", O_WRONLY);
        ::dup2(devnull, 2);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0",
                 "1280x1024x24", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    writeEnd.reset();
    std::string number;
    char c;
    while (::read(readEnd.get(), &c, 1) == 1 && c != '\n')
        number += c;
    readEnd.reset();
    if (number.empty())
        return std::nullopt;
    return ":" + number;
}

xcb_atom_t atom(xcb_connection_t* conn, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        conn, xcb_intern_atom(conn, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return result;
}

// The process that made a window, as Qt records it in _NET_WM_PID.
pid_t windowPid(xcb_connection_t* conn, xcb_window_t window, xcb_atom_t netWmPid)
{
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        conn, xcb_get_property(conn, 0, window, netWmPid, XCB_ATOM_CARDINAL, 0, 1), nullptr);
    pid_t pid = 0;
    if (reply && xcb_get_property_value_length(reply) == 4)
        pid = static_cast<pid_t>(*static_cast<uint32_t*>(xcb_get_property_value(reply)));
    std::free(reply);
    return pid;
}

// Forks the program, waits for a top-level window of its own to be mapped, kills it and
// answers the time to the map and the peak resident memory up to then.
std::optional<Sample> run(xcb_connection_t* conn, xcb_atom_t netWmPid,
                          const std::vector<std::string>& argv, const std::string& home)
{
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const std::string runtime = home + "/run", config = home + "/config", data = home + "/data";
    ::mkdir(runtime.c_str(), 0700);

    const Clock::time_point start = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        ::setenv("XDG_DATA_HOME", data.c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    std::optional<Sample> sample;
    const int xfd = xcb_get_file_descriptor(conn);
    const Clock::time_point deadline = start + std::chrono::seconds(30);
    while (!sample && Clock::now() < deadline) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(conn)) {
            if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
                const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
                if (!sample && windowPid(conn, map->window, netWmPid) == pid)
                    sample = Sample{
                        std::chrono::duration<double, std::milli>(Clock::now() - start).count(), 0};
            }
            std::free(event);
        }
        if (sample)
            break;
        pollfd p{xfd, POLLIN, 0};
        ::poll(&p, 1, 100);
        if (::waitpid(pid, nullptr, WNOHANG) == pid) {
            std::fprintf(stderr, "%s ended before showing a window\n", args[0]);
            return std::nullopt;
        }
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    if (sample)
        sample->maxRssKiB = usage.ru_maxrss;
    return sample;
}

template <typename T> T median(std::vector<T> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char* argv[])
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    pid_t xvfb = 0;
    if (!std::getenv("DISPLAY")) {
        const std::optional<std::string> display = startXvfb(&xvfb);
        if (!display) {
            std::fprintf(stderr, "no DISPLAY and no Xvfb\n");
            return 1;
        }
        ::setenv("DISPLAY", display->c_str(), 1);
    }
    xcb_connection_t* conn = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(conn)) {
        std::fprintf(stderr, "cannot connect to %s\n", std::getenv("DISPLAY"));
        return 1;
    }
    // Top-level windows are children of the root: their maps are reported to it.
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(conn, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(conn);
    const xcb_atom_t netWmPid = atom(conn, "_NET_WM_PID");

    const std::string dir = SAOP_BENCH_BIN_DIR;
    // The bare window, the bare window with one line of text, and the dialog.
    const std::vector<std::vector<std::string>> programs{
        {dir + "/bench_bare_window"},
        {dir + "/bench_bare_window", "--label"},
        {dir + "/bench-save-as-orlix-pdf", "/nowhere/Report.ps"}};
    const char* const names[] = {"bare Qt window", "bare window, one label", "Save As Orlix PDF"};
    std::vector<std::vector<Sample>> samples(programs.size());
    for (int i = 0; i < runs; ++i) {
        // Rotate which goes first, so none always finds the caches another warmed.
        for (size_t k = 0; k < programs.size(); ++k) {
            const size_t which = (static_cast<size_t>(i) + k) % programs.size();
            const std::string home = makeTempDir("run");
            const std::optional<Sample> s = run(conn, netWmPid, programs[which], home);
            removeTree(home);
            if (!s)
                return 1;
            samples[which].push_back(*s);
        }
    }
    xcb_disconnect(conn);
    if (xvfb > 0) {
        ::kill(xvfb, SIGTERM);
        ::waitpid(xvfb, nullptr, 0);
    }

    std::vector<double> ms(programs.size());
    std::vector<long> rss(programs.size());
    for (size_t p = 0; p < programs.size(); ++p) {
        std::vector<double> times;
        std::vector<long> peaks;
        for (const Sample& s : samples[p]) {
            times.push_back(s.ms);
            peaks.push_back(s.maxRssKiB);
        }
        ms[p] = median(times);
        rss[p] = median(peaks);
    }
    std::printf("median of %d runs each     to map (ms)   peak RSS (KiB)\n", runs);
    for (size_t p = 0; p < programs.size(); ++p)
        std::printf("%-26s %11.1f %16ld\n", names[p], ms[p], rss[p]);
    const size_t dialogIndex = programs.size() - 1;
    for (size_t p = 0; p + 1 < programs.size(); ++p)
        std::printf("dialog / %-17s %10.2fx %15.2fx\n", names[p], ms[dialogIndex] / ms[p],
                    static_cast<double>(rss[dialogIndex]) / static_cast<double>(rss[p]));
    std::printf("(goal: at most 1.20x the bare window, in time and in memory)\n");
    return 0;
}
