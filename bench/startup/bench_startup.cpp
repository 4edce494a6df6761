// Starts a program and waits until a top-level window whose title contains the given text is mapped:
//   bench_startup <title> <program> [arguments...]
// prints "startup_ms: <ms from the start of the process to the window mapped>" and "pid: <pid>", and leaves
// the program running (the caller ends it by that pid). The X server tells of every mapped top-level window,
// so no polling adds to the figure.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr long TimeoutMs = 30000;

long long monotonicUs()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000000LL + ts.tv_nsec / 1000;
}

// _NET_WM_NAME (UTF-8) where set, else WM_NAME.
std::string titleOf(Display* display, Window window)
{
    const Atom netWmName = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(
            display, window, netWmName, 0, 1024, False, utf8, &type, &format, &count, &after, &data)
            == Success
        && data) {
        title.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    if (title.empty()) {
        char* name = nullptr;
        if (XFetchName(display, window, &name) && name) {
            title = name;
            XFree(name);
        }
    }
    return title;
}

int ignoreErrors(Display*, XErrorEvent*)
{
    return 0; // a window may vanish between its map and our look at it
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <title> <program> [arguments...]\n", argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "bench_startup: cannot open the X display\n");
        return 1;
    }
    XSetErrorHandler(ignoreErrors);
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);

    const long long started = monotonicUs();
    const pid_t pid = fork();
    if (pid == 0) {
        close(ConnectionNumber(display));
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    if (pid < 0) {
        std::perror("fork");
        return 1;
    }

    const std::string wanted = argv[1];
    pollfd fd { ConnectionNumber(display), POLLIN, 0 };
    while (monotonicUs() - started < TimeoutMs * 1000) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type != MapNotify || event.xmap.override_redirect)
                continue;
            const long long mapped = monotonicUs();
            if (titleOf(display, event.xmap.window).find(wanted) == std::string::npos)
                continue;
            std::printf("startup_ms: %.1f\npid: %d\n", (mapped - started) / 1000.0, int(pid));
            XCloseDisplay(display);
            return 0;
        }
        poll(&fd, 1, 100);
    }
    std::fprintf(stderr, "bench_startup: no window titled \"%s\" within %ld ms\n", argv[1], TimeoutMs);
    kill(pid, SIGTERM);
    return 1;
}
