// Runs a command and answers, in milliseconds on standard output, the time from its start until
// a top-level window is mapped on $DISPLAY, whoever maps it (the print road's dialog is started
// by the agent, not by the command). Status 1 when none is mapped within 30 seconds.
//
//   time_to_map COMMAND [ARG]...
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char* argv[])
{
    using Clock = std::chrono::steady_clock;
    if (argc < 2) {
        std::fprintf(stderr, "Usage: time_to_map COMMAND [ARG]...\n");
        return 2;
    }
    xcb_connection_t* conn = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(conn)) {
        std::fprintf(stderr, "cannot reach the display\n");
        return 1;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(conn, screen->root, XCB_CW_EVENT_MASK, &mask);
    // Listening before the command starts, so no map can come too early to be seen.
    free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));

    const Clock::time_point start = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execvp(argv[1], argv + 1);
        ::_exit(127);
    }
    const int xfd = xcb_get_file_descriptor(conn);
    const Clock::time_point deadline = start + std::chrono::seconds(30);
    double ms = -1;
    while (ms < 0 && Clock::now() < deadline) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(conn)) {
            if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY && ms < 0 &&
                !reinterpret_cast<xcb_map_notify_event_t*>(event)->override_redirect)
                ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            std::free(event);
        }
        if (ms >= 0)
            break;
        pollfd p{xfd, POLLIN, 0};
        ::poll(&p, 1, 100);
    }
    ::waitpid(pid, nullptr, 0);
    xcb_disconnect(conn);
    if (ms < 0)
        return 1;
    std::printf("%.0f\n", ms);
    return 0;
}
