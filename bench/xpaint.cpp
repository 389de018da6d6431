// Times a program on the X server from outside, the way a user sees it.
//
//   xpaint start PROGRAM [ARGS...]
//       Starts PROGRAM and waits for its first top-level window: prints
//       "map=MS paint=MS rss=KB pss=KB", the times from the start to the
//       window's map and to the first drawing into it (XDamage), and the
//       memory three seconds after the map. The program is then ended with
//       SIGTERM.
//   xpaint run PROGRAM [ARGS...]
//       Runs PROGRAM to its end with its output read and dropped: "run=MS".
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
#include <string>

extern char** environ;

namespace {

double nowMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Resident and proportional set size in kB, from smaps_rollup.
void memoryOf(pid_t pid, long* rss, long* pss)
{
    *rss = *pss = 0;
    const std::string path = "/proc/" + std::to_string(pid) + "/smaps_rollup";
    FILE* file = std::fopen(path.c_str(), "r");
    if (!file)
        return;
    char line[256];
    while (std::fgets(line, sizeof line, file)) {
        long value = 0;
        if (std::sscanf(line, "Rss: %ld", &value) == 1)
            *rss = value;
        else if (std::sscanf(line, "Pss: %ld", &value) == 1)
            *pss = value;
    }
    std::fclose(file);
}

pid_t spawn(char** argv, int outFd)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (outFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, outFd, 1);
        posix_spawn_file_actions_adddup2(&actions, outFd, 2);
    }
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv, environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int run(char** argv)
{
    int fds[2];
    if (pipe(fds) != 0)
        return 2;
    const double start = nowMs();
    const pid_t pid = spawn(argv, fds[1]);
    close(fds[1]);
    if (pid < 0)
        return 2;
    char buffer[65536];
    while (read(fds[0], buffer, sizeof buffer) > 0) {
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const double end = nowMs();
    close(fds[0]);
    std::printf("run=%.3f\n", end - start);
    return 0;
}

// Short-lived windows go away before they can be watched.
int ignoreError(Display*, XErrorEvent*)
{
    return 0;
}

int start(char** argv)
{
    XSetErrorHandler(ignoreError);
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 2;
    int damageEvent = 0;
    int damageError = 0;
    if (!XDamageQueryExtension(display, &damageEvent, &damageError))
        return 2;
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);

    const int devNull = open("/dev/null", O_WRONLY);
    const double begin = nowMs();
    const pid_t pid = spawn(argv, devNull);
    if (pid < 0)
        return 2;

    std::set<Window> created;
    std::set<Window> mapped;
    double mapAt = -1;
    double paintAt = -1;
    const int fd = ConnectionNumber(display);
    while (paintAt < 0 && nowMs() - begin < 20000) {
        if (!XPending(display)) {
            pollfd wait{fd, POLLIN, 0};
            poll(&wait, 1, 100);
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        const double at = nowMs();
        if (event.type == CreateNotify && event.xcreatewindow.parent == root) {
            // Before the window can be mapped, let alone drawn into; the
            // first report is all that counts.
            XDamageCreate(display, event.xcreatewindow.window, XDamageReportNonEmpty);
            created.insert(event.xcreatewindow.window);
        } else if (event.type == MapNotify && created.count(event.xmap.window)) {
            mapped.insert(event.xmap.window);
            if (mapAt < 0)
                mapAt = at;
        } else if (event.type == damageEvent + XDamageNotify) {
            const auto* damage = reinterpret_cast<XDamageNotifyEvent*>(&event);
            if (mapped.count(damage->drawable))
                paintAt = at;
        }
    }
    long rss = 0;
    long pss = 0;
    if (mapAt >= 0) {
        const double until = mapAt + 3000;
        while (nowMs() < until)
            usleep(useconds_t((until - nowMs()) * 1000) + 1);
        memoryOf(pid, &rss, &pss);
    }
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    XCloseDisplay(display);
    if (paintAt < 0)
        return 1;
    std::printf("map=%.3f paint=%.3f rss=%ld pss=%ld\n", mapAt - begin, paintAt - begin, rss, pss);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "start") == 0)
        return start(argv + 2);
    if (argc >= 3 && std::strcmp(argv[1], "run") == 0)
        return run(argv + 2);
    std::fputs("usage: xpaint start|run PROGRAM [ARGS...]\n", stderr);
    return 2;
}
