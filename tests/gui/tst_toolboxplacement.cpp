// The toolbox's corner under a real window manager: its own Xvfb with openbox,
// a frame the manager draws, and a dock that takes part of the work area.
#include "AppWindows.h"
#include "InstanceLock.h"
#include "ScriptedPrompts.h"
#include "TestEnv.h"
#include "ToolboxWindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Forks and runs argv[0] through a PATH search in the child. If exec fails, the child leaves with
// _exit(127), which skips the parent's atexit handlers and stdio flushing. The parent gets the
// child's pid, or -1 when fork itself fails.
pid_t spawn(const char* const argv[])
{
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[0], const_cast<char* const*>(argv));
        _exit(127);
    }
    return pid;
}

// Does nothing for a non-positive pid, so a failed spawn can be passed in. Otherwise it sends
// SIGTERM and then reaps the child, so no zombie is left behind.
void stop(pid_t pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

// A private X server on a free display; Xvfb names it once it listens.
pid_t startXvfb(std::string* display)
{
    // With -displayfd, Xvfb picks a free display itself and writes that display's number, ended by
    // a newline, to the given descriptor.
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const std::string fd = std::to_string(fds[1]);
    const char* const argv[] = {"Xvfb",         "-displayfd", fd.c_str(), "-screen", "0",
                                "1280x1024x24", "-nolisten",  "tcp",      nullptr};
    const pid_t pid = spawn(argv);
    // The parent must drop its copy of the write end. Otherwise read never sees end-of-file if
    // Xvfb dies without writing, and the loop below would block forever.
    close(fds[1]);
    std::string number;
    char c;
    // Reads one byte at a time up to the newline or EOF; for example "3\n" becomes ":3".
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    // An empty number means Xvfb exited or wrote nothing, so the child is stopped and the call
    // fails.
    if (number.empty()) {
        stop(pid);
        return -1;
    }
    *display = ":" + number;
    return pid;
}

Atom atom(Display* x, const char* name)
{
    // Passing False creates the atom if the server does not know it yet, so this never yields None
    // for a valid name.
    return XInternAtom(x, name, False);
}

bool windowManagerRuns(Display* x)
{
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    // Fetches at most one long of type WINDOW from the root. If the property is missing or has
    // another type, count stays 0.
    const int status =
        XGetWindowProperty(x, DefaultRootWindow(x), atom(x, "_NET_SUPPORTING_WM_CHECK"), 0, 1,
                           False, XA_WINDOW, &type, &format, &count, &after, &data);
    const bool found = status == Success && count == 1;
    if (data)
        XFree(data);
    return found;
}

bool hasRootProperty(Display* x, const char* name)
{
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    // Any type and any non-empty value counts as present. Only the first long is fetched, since
    // presence is all that is checked.
    const int status = XGetWindowProperty(x, DefaultRootWindow(x), atom(x, name), 0, 1, False,
                                          AnyPropertyType, &type, &format, &count, &after, &data);
    if (data)
        XFree(data);
    return status == Success && count > 0;
}

// Polls until the window manager has announced itself and published the
// work area, the last thing it does on starting.
bool windowManagerReady(int timeoutMs)
{
    // Opens the display named by DISPLAY, which main has already pointed at the private Xvfb.
    Display* x = XOpenDisplay(nullptr);
    if (!x)
        return false;
    bool ready = false;
    // Polls every 20 ms, so a 30000 ms timeout allows about 1500 attempts.
    for (int waited = 0; !ready && waited < timeoutMs; waited += 20) {
        ready = windowManagerRuns(x) && hasRootProperty(x, "_NET_SUPPORTED") &&
                hasRootProperty(x, "_NET_WORKAREA");
        if (!ready)
            ::usleep(20 * 1000);
    }
    XCloseDisplay(x);
    return ready;
}

// A panel along the bottom edge that reserves `height` pixels, as a desktop's
// task bar does.
Window addBottomDock(Display* x, int height)
{
    const int width = DisplayWidth(x, DefaultScreen(x));
    const int screenHeight = DisplayHeight(x, DefaultScreen(x));
    // Placed flush with the bottom edge. On the 1280x1024 screen with height 48 it starts at y =
    // 976.
    const Window dock = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, screenHeight - height,
                                            unsigned(width), unsigned(height), 0, 0, 0x404040);
    const Atom dockType = atom(x, "_NET_WM_WINDOW_TYPE_DOCK");
    XChangeProperty(x, dock, atom(x, "_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&dockType), 1);
    // The partial strut holds left, right, top and bottom, then start/end pairs for each edge.
    // Here bottom = height, and the bottom pair spans x 0 to width-1, which is 1279.
    const long strut[12] = {0, 0, 0, height, 0, 0, 0, 0, 0, 0, 0, width - 1};
    XChangeProperty(x, dock, atom(x, "_NET_WM_STRUT_PARTIAL"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(strut), 12);
    // The older _NET_WM_STRUT reads only the first four values of the same array.
    XChangeProperty(x, dock, atom(x, "_NET_WM_STRUT"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(strut), 4);
    XMapWindow(x, dock);
    // Flushes the requests without waiting for a reply. The tests watch for the work area change
    // through Qt instead.
    XFlush(x);
    return dock;
}

// Set by main and stopped again by main when it returns. -1 means not started.
pid_t g_xvfb = -1;
pid_t g_openbox = -1;

} // namespace

class TestToolboxPlacement : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // A separate Xlib connection, distinct from Qt's own, used to check on the window manager
        // and to create the dock.
        m_x = XOpenDisplay(nullptr);
        QVERIFY(m_x);
        QVERIFY(QTest::qWaitFor([this] { return windowManagerRuns(m_x); }, 30000));
    }
    void cleanupTestCase()
    {
        if (m_x)
            XCloseDisplay(m_x);
    }

    void frameInCornerOfWorkArea()
    {
        TestEnv env;
        ScriptedPrompts prompts;
        // Every modal dialog raised during this test is answered with 1 at once, so none waits for
        // input.
        prompts.onModal = [](QDialog*) { return 1; };
        AppWindows windows;
        ToolboxWindow& toolbox = windows.toolbox();
        toolbox.show();
        QVERIFY(QTest::qWaitForWindowExposed(&toolbox));

        // The frame differs from the client geometry only once the manager has added its
        // decoration. The frame's bottom-right must then lie within one pixel of the work area's
        // bottom-right. For example, (1279,976) against (1279,975) has length 1 and passes.
        const auto inCorner = [&] {
            const QRect area = toolbox.screen()->availableGeometry();
            const QRect frame = toolbox.frameGeometry();
            return frame != toolbox.geometry() &&
                   (frame.bottomRight() - area.bottomRight()).manhattanLength() <= 1;
        };
        // Retries until the manager has framed and placed the window. On timeout, describe
        // explains where the window is.
        QTRY_VERIFY2(inCorner(), qPrintable(describe(toolbox)));
        screenshot(QStringLiteral("openbox"));

        const int fullHeight = toolbox.screen()->availableGeometry().height();
        addBottomDock(m_x, 48);
        // The work area must shrink by exactly the dock's 48 pixels, for example from 1024 to 976
        // with no other struts.
        QTRY_COMPARE(toolbox.screen()->availableGeometry().height(), fullHeight - 48);
        // The same corner rule must hold again, so the toolbox has to move up above the dock.
        QTRY_VERIFY2(inCorner(), qPrintable(describe(toolbox)));
        screenshot(QStringLiteral("openbox-dock"));
    }

    // A second start of the same user knocks at the running toolbox, which
    // comes back from the task bar and to the front.
    void knockBringsMinimisedToolboxToFront()
    {
        TestEnv env;
        ScriptedPrompts prompts;
        AppWindows windows;
        ToolboxWindow& toolbox = windows.toolbox();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("toolbox.lock"));
        // The first lock on the path is held by this process and listens for knocks that raise the
        // toolbox.
        InstanceLock running(path);
        QVERIFY(running.isHeld());
        QVERIFY(
            running.listenForKnocks([&toolbox](const QStringList&) { toolbox.bringToFront(); }));
        toolbox.show();
        QVERIFY(QTest::qWaitForWindowExposed(&toolbox));
        toolbox.showMinimized();
        // Waits until the minimise has taken effect and the window is no longer active, so the
        // knock has real work to do.
        QTRY_VERIFY(toolbox.isMinimized() && !toolbox.isActiveWindow());

        // A second lock on the same path sees the first as the holder and can knock at it.
        const InstanceLock second(path);
        QVERIFY(second.isHeldElsewhere());
        QVERIFY(second.knockAtHolder());
        QTRY_VERIFY(!toolbox.isMinimized() && toolbox.isActiveWindow());
        screenshot(QStringLiteral("knocked"));

        // Nobody listens once the running toolbox has gone.
        const QString other = dir.filePath(QStringLiteral("other.lock"));
        {
            // Listening creates a socket file next to the lock. Leaving this scope must remove it,
            // so later knocks find no one.
            InstanceLock gone(other);
            QVERIFY(gone.listenForKnocks([](const QStringList&) {}));
            QVERIFY(QFile::exists(other + QStringLiteral(".socket")));
        }
        QVERIFY(!QFile::exists(other + QStringLiteral(".socket")));
        QVERIFY(!InstanceLock(other).knockAtHolder());
    }

    // A toolbox killed outright leaves nothing that keeps the next start out.
    void killedHolderLeavesTheLockFree()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("toolbox.lock"));
        // The child reports through this pipe whether it got the lock, before the parent checks
        // anything.
        int ready[2];
        QVERIFY(::pipe(ready) == 0);
        const pid_t holder = ::fork();
        QVERIFY(holder >= 0);
        // The child takes the lock, reports, and sleeps in pause until it is killed. The _exit
        // after it is only reached if a signal ends the pause without killing the child.
        if (holder == 0) {
            const InstanceLock lock(path);
            const char held = lock.isHeld() ? 1 : 0;
            [[maybe_unused]] const ssize_t written = ::write(ready[1], &held, 1);
            ::pause();
            ::_exit(0);
        }
        ::close(ready[1]);
        char held = 0;
        // Blocks until the child has written, so the lock is surely taken before the check below.
        QCOMPARE(::read(ready[0], &held, 1), ssize_t(1));
        ::close(ready[0]);
        QCOMPARE(held, char(1));
        QVERIFY(InstanceLock(path).isHeldElsewhere());

        ::kill(holder, SIGKILL);
        // Reaps the child so it is fully gone before the path is locked again.
        QCOMPARE(::waitpid(holder, nullptr, 0), holder);
        const InstanceLock next(path);
        QVERIFY(next.isHeld());
        QVERIFY(!next.isHeldElsewhere());
    }

private:
    static QString describe(const ToolboxWindow& toolbox)
    {
        const QRect area = toolbox.screen()->availableGeometry();
        const QRect frame = toolbox.frameGeometry();
        // Failure message showing the frame's position and size against the work area's last
        // pixel.
        return QStringLiteral("frame %1,%2 %3x%4, work area ends at %5,%6")
            .arg(frame.x())
            .arg(frame.y())
            .arg(frame.width())
            .arg(frame.height())
            .arg(area.right())
            .arg(area.bottom());
    }
    // For looking at the result by eye: SIGILLA_SCREENSHOTS names a folder.
    static void screenshot(const QString& name)
    {
        // When the variable is unset or empty, nothing is saved. Window id 0 grabs the whole
        // screen, frame and dock included.
        const QString folder = qEnvironmentVariable("SIGILLA_SCREENSHOTS");
        if (!folder.isEmpty())
            QGuiApplication::primaryScreen()->grabWindow(0).save(
                QDir(folder).filePath(name + ".png"));
    }

    // Opened in initTestCase and closed in cleanupTestCase.
    Display* m_x = nullptr;
};

int main(int argc, char** argv)
{
    std::string display;
    // The server must exist before DISPLAY is set and before Qt or Xlib connect.
    g_xvfb = startXvfb(&display);
    if (g_xvfb < 0) {
        std::fputs("Xvfb did not start\n", stderr);
        return 1;
    }
    setenv("DISPLAY", display.c_str(), 1);
    // Forces Qt onto X11 so it talks to the private server under openbox.
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    // Starts openbox without connecting to a session manager.
    const char* const openbox[] = {"openbox", "--sm-disable", nullptr};
    g_openbox = spawn(openbox);
    // Qt reads what the window manager supports once, when it connects: it
    // must meet openbox fully started, work area and all.
    if (!windowManagerReady(30000)) {
        std::fputs("openbox did not start\n", stderr);
        stop(g_openbox);
        stop(g_xvfb);
        return 1;
    }

    int status;
    {
        // The scope destroys QApplication, and with it Qt's X connection, before the window
        // manager and server are stopped.
        QApplication app(argc, argv);
        TestToolboxPlacement test;
        status = QTest::qExec(&test, argc, argv);
    }
    // Stops the window manager before the server it runs on.
    stop(g_openbox);
    stop(g_xvfb);
    return status;
}

#include "tst_toolboxplacement.moc"
