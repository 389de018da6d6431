// The key window on screen: real pointer input through XTEST, drawing seen
// through XDamage on a connection of its own, against raw gpg1 in the same
// round (order drawn per round).
//
//   bench_keywindow open GNUPG_HOME
//       One round: click on the toolbox's key button, timed from letting go
//       of it until the window shows the listing, first in this process and
//       then again (warm), and gpg1 --list-keys. Prints
//       "first=MS warm=MS raw=MS".
//   bench_keywindow hover GNUPG_HOME ROUNDS
//       Per round the pointer moves from a user ID row onto a key row until
//       the memo shows the fingerprint, and gpg1 --fingerprint of that key.
//       Prints "hover=MS raw=MS" per round.
//
// bench/run_screen.sh runs it under Xvfb.
#include "AppWindows.h"
#include "KeyListModel.h"
#include "KeyListing.h"
#include "KeyManagerDialog.h"
#include "Paths.h"
#include "Startup.h"
#include "ToolboxWindow.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <ctime>
#include <functional>
#include <set>

extern char** environ;

namespace {

double nowMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// gpg1 as a plain program runs it: output read to the end and dropped.
double rawRunMs(const QStringList& args)
{
    std::vector<QByteArray> bytes;
    for (const QString& arg : args)
        bytes.push_back(arg.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& arg : bytes)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    const double start = nowMs();
    pid_t pid = -1;
    posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    close(fds[1]);
    char buffer[65536];
    while (read(fds[0], buffer, sizeof buffer) > 0) {
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const double end = nowMs();
    close(fds[0]);
    posix_spawn_file_actions_destroy(&actions);
    return end - start;
}

bool writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

// Short-lived windows go away before they can be watched.
int ignoreError(Display*, XErrorEvent*)
{
    return 0;
}

// The X server's view: which windows are drawn into, and where.
class XView
{
public:
    XView()
    {
        XSetErrorHandler(ignoreError);
        m_display = XOpenDisplay(nullptr);
        int error = 0;
        XDamageQueryExtension(m_display, &m_damageEvent, &error);
        XSelectInput(m_display, DefaultRootWindow(m_display), SubstructureNotifyMask);
        XSync(m_display, False);
        m_notifier = new QSocketNotifier(ConnectionNumber(m_display), QSocketNotifier::Read);
        QObject::connect(m_notifier, &QSocketNotifier::activated, [this] { drain(); });
    }
    ~XView()
    {
        delete m_notifier;
        XCloseDisplay(m_display);
    }

    // Called with the drawable and the damaged rectangle, for every drawing.
    std::function<void(unsigned long, const QRect&)> onDamage;

    void watch(unsigned long window)
    {
        if (m_watched.insert(window).second)
            XDamageCreate(m_display, window, XDamageReportRawRectangles);
        XFlush(m_display);
    }
    void moveTo(const QPoint& global)
    {
        XTestFakeMotionEvent(m_display, -1, global.x(), global.y(), CurrentTime);
        XFlush(m_display);
    }
    void press(bool down)
    {
        XTestFakeButtonEvent(m_display, 1, down, CurrentTime);
        XFlush(m_display);
    }
    void drain()
    {
        while (XPending(m_display)) {
            XEvent event;
            XNextEvent(m_display, &event);
            if (event.type == CreateNotify) {
                watch(event.xcreatewindow.window);
            } else if (event.type == m_damageEvent + XDamageNotify) {
                const auto* damage = reinterpret_cast<XDamageNotifyEvent*>(&event);
                if (onDamage)
                    onDamage(damage->drawable, QRect(damage->area.x, damage->area.y,
                                                     damage->area.width, damage->area.height));
            }
        }
    }

private:
    Display* m_display = nullptr;
    int m_damageEvent = 0;
    QSocketNotifier* m_notifier = nullptr;
    std::set<unsigned long> m_watched;
};

// The harness sleeps while it waits, as a user's program would: a loop that
// polls (processEvents with a time limit never blocks) takes a core from gpg
// and from the X server.
bool waitUntil(const std::function<bool()>& done, int ms = 30000)
{
    QTimer tick; // wakes the wait to look at the deadline
    tick.start(50);
    const QDeadlineTimer until(ms);
    while (!done() && !until.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return done();
}

void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Watches for the key window's listing; a drawing of the window after it
// counts as the list on screen.
class ListingWatch : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto* window = qobject_cast<KeyManagerDialog*>(watched)) {
                if (!m_connected) {
                    m_connected = true;
                    connect(window, &KeyManagerDialog::listingFinished, this,
                            [this] { listed = true; });
                }
            }
        }
        return false;
    }
    bool listed = false;

private:
    bool m_connected = false;
};

// Time from letting go of the toolbox's key button to the listing on screen.
double openKeyWindow(XView& screen, AppWindows& windows, ListingWatch& watch)
{
    auto* button = windows.toolbox().findChild<QToolButton*>(QStringLiteral("keyManagerButton"));
    const QPoint spot = button->mapToGlobal(button->rect().center());
    screen.moveTo(spot);
    settle(100);
    const unsigned long toolbox = windows.toolbox().winId();
    double shown = -1;
    watch.listed = false;
    screen.onDamage = [&](unsigned long drawable, const QRect&) {
        if (shown >= 0 || drawable == toolbox || !watch.listed)
            return;
        shown = nowMs();
        // The window runs modally inside the click; closing it ends the round.
        QMetaObject::invokeMethod(&windows.keyManager(), &KeyManagerDialog::closeWindow,
                                  Qt::QueuedConnection);
    };
    // A hand holds the button down for a moment, and a button acts when it
    // is let go: the wait starts there.
    screen.press(true);
    settle(60);
    const double start = nowMs();
    screen.press(false);
    waitUntil([&] { return shown >= 0 && !windows.keyManager().isVisible(); });
    screen.onDamage = nullptr;
    return shown - start;
}

struct Install
{
    QTemporaryDir dir;
    explicit Install(const QString& gpg1, const QString& home)
    {
        const QString prog = dir.filePath(QStringLiteral("prog"));
        const QString appData = dir.filePath(QStringLiteral("appdata"));
        QDir().mkpath(prog);
        QDir().mkpath(appData + QStringLiteral("/gnupg"));
        QFile::link(gpg1, prog + QStringLiteral("/gpg"));
        writeFile(prog + QStringLiteral("/inst.ini"),
                  "[Settings]\r\nprogdir=" + prog.toUtf8() + "\r\nKeyGridStart=13\r\n");
        writeFile(appData + QStringLiteral("/gnupg/gnu.ini"),
                  "[Settings]\r\nhome=" + home.toUtf8() + "\r\n");
        Paths::setProgramDir(prog);
        Paths::setAppDataDir(appData);
    }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // QApplication takes the user's locale; the summary parses dots.
    std::setlocale(LC_NUMERIC, "C");
    const QStringList args = QApplication::arguments();
    if (args.size() < 3) {
        std::fputs("usage: bench_keywindow open|hover GNUPG_HOME [ROUNDS]\n", stderr);
        return 2;
    }
    const QString mode = args.at(1);
    const QString home = QDir(args.at(2)).absolutePath();
    const QString gpg1 = QStandardPaths::findExecutable(QStringLiteral("gpg1"));
    const Install install(gpg1, home);
    Startup::applyLook(app);

    XView screen;
    ListingWatch watch;
    app.installEventFilter(&watch);
    AppWindows windows;
    windows.toolbox().show();
    waitUntil([&] { return windows.toolbox().isVisible(); });
    settle(300);
    // Both orders happen; the raw run is drawn before or after the window.
    const bool rawFirst = QRandomGenerator::global()->bounded(2) == 0;
    const QStringList listArgs{gpg1, QStringLiteral("--homedir"), home,
                               QStringLiteral("--list-keys")};

    if (mode == QLatin1String("open")) {
        const double rawBefore = rawFirst ? rawRunMs(listArgs) : -1;
        const double first = openKeyWindow(screen, windows, watch);
        settle(300);
        const double warm = openKeyWindow(screen, windows, watch);
        const double raw = rawFirst ? rawBefore : rawRunMs(listArgs);
        std::printf("first=%.3f warm=%.3f raw=%.3f\n", first, warm, raw);
        return first > 0 && warm > 0 ? 0 : 1;
    }

    const int rounds = args.size() > 3 ? args.at(3).toInt() : 30;
    KeyManagerDialog& keys = windows.keyManager();
    keys.show();
    waitUntil([&] { return keys.listingSucceeded(); });
    settle(500);
    const KeyListModel* model = keys.gridModel();
    std::vector<int> keyRows;
    for (int row = 0; row + 1 < model->rowCount(); ++row) {
        if (KeyListing::rowKind(model->line(row)) == KeyListing::RowKind::Public &&
            KeyListing::isKeyRow(model->line(row)) && !KeyListing::isKeyRow(model->line(row + 1)))
            keyRows.push_back(row);
    }
    // Rows on the first page: the pointer goes where the user sees them.
    QTableView* grid = keys.grid();
    const int visible = grid->rowAt(grid->viewport()->height() - 1);
    keyRows.erase(std::remove_if(keyRows.begin(), keyRows.end(),
                                 [visible](int row) { return row + 1 > visible; }),
                  keyRows.end());
    if (keyRows.empty())
        return 1;
    const QRect memo(keys.memo()->mapTo(&keys, QPoint(0, 0)), keys.memo()->size());
    const unsigned long keyWindow = keys.winId();
    screen.watch(keyWindow);
    for (int round = 0; round < rounds; ++round) {
        const int row = keyRows[std::size_t(round) % keyRows.size()];
        const QPoint off =
            grid->viewport()->mapToGlobal(grid->visualRect(model->index(row + 1, 1)).center());
        const QPoint on =
            grid->viewport()->mapToGlobal(grid->visualRect(model->index(row, 1)).center());
        screen.moveTo(off);
        waitUntil([&] { return keys.hoveredRow() == row + 1; });
        settle(150);
        const QString key = KeyListing::keyId(model->line(row), 13);
        const QStringList fpArgs{gpg1, QStringLiteral("--homedir"), home,
                                 QStringLiteral("--fingerprint"), key};
        // A v4 fingerprint ends in the key ID, in groups of four.
        const QString fingerprintEnd = key.right(8).left(4) + QLatin1Char(' ') + key.right(4);
        const bool rawBefore = QRandomGenerator::global()->bounded(2) == 0;
        double raw = rawBefore ? rawRunMs(fpArgs) : -1;
        double shown = -1;
        screen.onDamage = [&](unsigned long drawable, const QRect& area) {
            if (shown < 0 && drawable == keyWindow && area.intersects(memo) &&
                keys.hoveredRow() == row && keys.memo()->toPlainText().contains(fingerprintEnd))
                shown = nowMs();
        };
        const double start = nowMs();
        screen.moveTo(on);
        waitUntil([&] { return shown >= 0; });
        screen.onDamage = nullptr;
        if (!rawBefore)
            raw = rawRunMs(fpArgs);
        std::printf("hover=%.3f raw=%.3f\n", shown - start, raw);
        std::fflush(stdout);
    }
    return 0;
}
