// The key window on screen: real pointer input through XTEST, drawing seen
// through XDamage on a connection of its own, against raw gpg1 in the same
// round (order drawn per round).
//
//   bench_keywindow open GNUPG_HOME
//       One round: click on the toolbox's key button, timed from letting go
//       of it until the window shows the listing, first in this process and
//       then again (warm), and gpg1 --list-keys. Prints
//       "first=MS warm=MS raw=MS".
//   bench_keywindow openkey GNUPG_HOME
//       The same by Ctrl+V, timed from pressing V, with the pointer away
//       from the toolbox (nothing has announced text beforehand).
//   bench_keywindow bare GNUPG_HOME
//       The floor under the first two: the same click opening a bare modal
//       Qt dialog of the key window's size (a tool bar, a table holding the
//       lines gpg1 prints, a button), prepared ahead as the program prepares
//       its key window, in Qt's own look. Prints "first=MS warm=MS raw=MS".
//   bench_keywindow upload GNUPG_HOME
//       The first upload of this process: a click on "Online versenden" in
//       the save-or-send window, timed from letting go of the button until
//       the answer box is drawn, and the same form sent by curl -F to the
//       same local server. Prints "first=MS raw=MS".
//   bench_keywindow hover GNUPG_HOME ROUNDS
//       Per round the pointer moves from a user ID row onto a key row until
//       the memo shows the fingerprint, and gpg1 --fingerprint of that key.
//       Prints "hover=MS raw=MS" per round.
//
// bench/run_screen.sh runs it under Xvfb.
#include "AppWindows.h"
#include "FirstShowing.h"
#include "HttpKeyUploadService.h"
#include "KeyListModel.h"
#include "KeyListing.h"
#include "KeyManagerDialog.h"
#include "NetFixtures.h"
#include "Paths.h"
#include "PublicKeyDeliveryDialog.h"
#include "Startup.h"
#include "ToolboxWindow.h"
#include "UploadRequest.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <ctime>
#include <functional>
#include <mutex>
#include <poll.h>
#include <set>
#include <thread>
#include <vector>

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
    void key(unsigned long keysym, bool down)
    {
        XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, keysym), down, CurrentTime);
        XFlush(m_display);
    }
    void focus(unsigned long window)
    {
        XSetInputFocus(m_display, window, RevertToParent, CurrentTime);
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

// Drawings timed as the X server reports them, on a connection and a thread
// of their own: the window's thread may go on drawing again after its first
// picture is on screen, and would see the report only then.
class DamageClock
{
public:
    DamageClock()
    {
        m_display = XOpenDisplay(nullptr);
        int error = 0;
        XDamageQueryExtension(m_display, &m_damageEvent, &error);
        // Each window is watched as it is made, before it can be mapped.
        XSelectInput(m_display, DefaultRootWindow(m_display), SubstructureNotifyMask);
        XFlush(m_display);
        if (pipe(m_stop) != 0)
            m_stop[0] = m_stop[1] = -1;
        m_thread = std::thread([this] { run(); });
    }
    ~DamageClock()
    {
        const char byte = 0;
        [[maybe_unused]] const ssize_t written = write(m_stop[1], &byte, 1);
        m_thread.join();
        close(m_stop[0]);
        close(m_stop[1]);
        XCloseDisplay(m_display);
    }
    // The first drawing into `window` reported at or after `since`, or -1.
    double firstSince(unsigned long window, double since)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& [at, drawable] : m_seen) {
            if (drawable == window && at >= since)
                return at;
        }
        return -1;
    }
    void forget()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_seen.clear();
    }

private:
    void run()
    {
        pollfd fds[2] = {{ConnectionNumber(m_display), POLLIN, 0}, {m_stop[0], POLLIN, 0}};
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                while (XPending(m_display)) {
                    XEvent event;
                    XNextEvent(m_display, &event);
                    if (event.type == CreateNotify) {
                        XDamageCreate(m_display, event.xcreatewindow.window,
                                      XDamageReportRawRectangles);
                        XFlush(m_display);
                    } else if (event.type == m_damageEvent + XDamageNotify) {
                        const auto* damage = reinterpret_cast<XDamageNotifyEvent*>(&event);
                        m_seen.emplace_back(nowMs(), damage->drawable);
                    }
                }
            }
            if (poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN))
                return;
        }
    }

    Display* m_display = nullptr;
    int m_damageEvent = 0;
    int m_stop[2] = {-1, -1};
    std::mutex m_mutex;
    std::vector<std::pair<double, unsigned long>> m_seen;
    std::thread m_thread;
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

// Watches for the key window's listing and for the drawing that follows it:
// a report of the window drawn before then is the server clearing a newly
// mapped window, not the listing on screen.
class ListingWatch : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* window = qobject_cast<KeyManagerDialog*>(watched);
        if (!window)
            return false;
        if (event->type() == QEvent::Show && !m_connected) {
            m_connected = true;
            connect(window, &KeyManagerDialog::listingFinished, this, [this] { listed = true; });
        } else if (event->type() == QEvent::Paint && listed && paintedAt < 0) {
            paintedAt = nowMs();
            drawn = window->winId();
        }
        return false;
    }
    void reset()
    {
        listed = false;
        paintedAt = -1;
        drawn = 0;
    }
    bool listed = false;
    double paintedAt = -1;
    unsigned long drawn = 0;

private:
    bool m_connected = false;
};

// Time from letting go of the toolbox's key button (or pressing Ctrl+V on
// it) to the listing on screen: the first drawing of the key window the X
// server reports once the window has begun to draw its rows.
double openKeyWindow(XView& screen, DamageClock& clock, AppWindows& windows, ListingWatch& watch,
                     bool byKey)
{
    auto* button = windows.toolbox().findChild<QToolButton*>(QStringLiteral("keyManagerButton"));
    const QPoint spot = button->mapToGlobal(button->rect().center());
    const unsigned long toolbox = windows.toolbox().winId();
    if (byKey) {
        // Away from the toolbox, which has the keyboard as after a click on it.
        screen.moveTo(QPoint(2, 2));
        screen.focus(toolbox);
        windows.toolbox().activateWindow();
    } else {
        screen.moveTo(spot);
    }
    settle(100);
    watch.reset();
    clock.forget();
    double shown = -1;
    const auto onScreen = [&] {
        if (shown < 0 && watch.paintedAt >= 0)
            shown = clock.firstSince(watch.drawn, watch.paintedAt);
        return shown >= 0;
    };
    double start = 0;
    if (byKey) {
        // The hot key acts as V goes down.
        screen.key(XK_Control_L, true);
        settle(60);
        start = nowMs();
        screen.key(XK_v, true);
        screen.key(XK_v, false);
        screen.key(XK_Control_L, false);
    } else {
        // A hand holds the button down for a moment, and a button acts when
        // it is let go: the wait starts there.
        screen.press(true);
        settle(60);
        start = nowMs();
        screen.press(false);
    }
    // The window runs modally inside the click; closing it ends the round.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &windows.keyManager(), [&] {
        if (onScreen() && windows.keyManager().isVisible())
            windows.keyManager().closeWindow();
    });
    poll.start(5);
    waitUntil([&] { return onScreen() && !windows.keyManager().isVisible(); });
    return shown - start;
}

// The first drawing of a window the X server reports once the window has
// begun to draw after `reset()`.
class FirstDrawing : public QObject
{
public:
    FirstDrawing(QWidget& window, DamageClock& clock) : m_clock(clock)
    {
        window.installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && m_paintedAt < 0) {
            m_paintedAt = nowMs();
            m_drawn = static_cast<QWidget*>(watched)->winId();
        }
        return false;
    }
    void reset()
    {
        m_paintedAt = -1;
        m_clock.forget();
    }
    double at() const { return m_paintedAt < 0 ? -1 : m_clock.firstSince(m_drawn, m_paintedAt); }

private:
    DamageClock& m_clock;
    double m_paintedAt = -1;
    unsigned long m_drawn = 0;
};

// Closes as the key window does: hidden, with its native window kept.
class BareDialog : public QDialog
{
public:
    using QDialog::QDialog;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        QDialog::closeEvent(event);
        if (isHidden())
            event->ignore();
    }
};

// A click on a bare tool window's button opening a bare modal dialog with
// what the key window shows, timed as openKeyWindow() times the program.
class BareOpening
{
public:
    BareOpening(const QStringList& rows, DamageClock& clock) : m_drawing(m_dialog, clock)
    {
        m_tools.setWindowFlags(Qt::Window);
        m_button.setParent(&m_tools);
        m_button.setText(QStringLiteral("Schlüssel"));
        m_button.setGeometry(8, 8, 80, 60);
        m_tools.setGeometry(0, 0, 96, 76);
        auto* bar = new QToolBar;
        for (const char* name : {"Neu", "Importieren", "Exportieren"})
            bar->addAction(QString::fromLatin1(name));
        auto* table = new QTableWidget(int(rows.size()), 2);
        for (int row = 0; row < rows.size(); ++row)
            table->setItem(row, 1, new QTableWidgetItem(rows.at(row)));
        auto* close = new QPushButton(QStringLiteral("Schließen"));
        auto* layout = new QVBoxLayout(&m_dialog);
        layout->addWidget(bar);
        layout->addWidget(table);
        layout->addWidget(close, 0, Qt::AlignRight);
        m_dialog.resize(699, 409);
        QObject::connect(&m_button, &QToolButton::clicked, &m_dialog, &QDialog::exec);
    }
    void show()
    {
        m_tools.show();
        waitUntil([&] { return m_tools.isVisible(); });
        prepareFirstShowing(m_dialog);
    }
    double open(XView& screen)
    {
        screen.moveTo(m_button.mapToGlobal(m_button.rect().center()));
        settle(100);
        m_drawing.reset();
        screen.press(true);
        settle(60);
        const double start = nowMs();
        screen.press(false);
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &m_dialog, [&] {
            if (m_drawing.at() >= 0 && m_dialog.isVisible())
                m_dialog.reject();
        });
        poll.start(5);
        waitUntil([&] { return m_drawing.at() >= 0 && !m_dialog.isVisible(); });
        return m_drawing.at() - start;
    }

private:
    QWidget m_tools;
    QToolButton m_button;
    BareDialog m_dialog{&m_tools};
    FirstDrawing m_drawing;
};

struct Install
{
    QTemporaryDir dir;
    Install(const QString& gpg1, const QString& home, const QByteArray& uploadUrl = QByteArray())
    {
        const QString prog = dir.filePath(QStringLiteral("prog"));
        const QString appData = dir.filePath(QStringLiteral("appdata"));
        QDir().mkpath(prog);
        QDir().mkpath(appData + QStringLiteral("/gnupg"));
        QFile::link(gpg1, prog + QStringLiteral("/gpg"));
        writeFile(prog + QStringLiteral("/inst.ini"),
                  "[Settings]\r\nprogdir=" + prog.toUtf8() +
                      "\r\nKeyGridStart=13\r\narz=12345\r\nversion=2.1\r\nUploadUrl=" + uploadUrl +
                      "\r\n");
        writeFile(appData + QStringLiteral("/gnupg/gnu.ini"),
                  "[Settings]\r\nhome=" + home.toUtf8() + "\r\nonline=1\r\nopenexport=1\r\n");
        Paths::setProgramDir(prog);
        Paths::setAppDataDir(appData);
    }
};

// The first upload: from letting go of "Online versenden" until the
// answer box is drawn.
double firstUpload(XView& screen, AppWindows& windows, const QString& keyFile)
{
    PublicKeyDeliveryDialog& delivery = windows.keyDelivery();
    delivery.setKeyFile(keyFile);
    delivery.setUid(QString::fromUtf8("Dr. Müller <mueller@praxis.test>"));
    delivery.setOnlineAllowed(true);
    delivery.show();
    waitUntil([&] { return delivery.isVisible(); });
    // A user reads the window before clicking.
    settle(400);
    QWidget* button = nullptr;
    for (auto* bar : delivery.findChildren<QToolBar*>()) {
        if (QWidget* widget = bar->widgetForAction(delivery.onlineAction()))
            button = widget;
    }
    if (!button)
        return -1;
    screen.moveTo(button->mapToGlobal(button->rect().center()));
    settle(100);
    const unsigned long toolbox = windows.toolbox().winId();
    const unsigned long window = delivery.winId();
    double shown = -1;
    screen.onDamage = [&](unsigned long drawable, const QRect&) {
        if (shown >= 0 || drawable == toolbox || drawable == window)
            return;
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        shown = nowMs();
        QMetaObject::invokeMethod(box, &QDialog::accept, Qt::QueuedConnection);
    };
    screen.press(true);
    settle(60);
    const double start = nowMs();
    screen.press(false);
    waitUntil([&] { return shown >= 0 && !delivery.isVisible(); });
    screen.onDamage = nullptr;
    return shown - start;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // QApplication takes the user's locale; the summary parses dots.
    std::setlocale(LC_NUMERIC, "C");
    const QStringList args = QApplication::arguments();
    if (args.size() < 3) {
        std::fputs("usage: bench_keywindow open|openkey|bare|upload|hover GNUPG_HOME [ROUNDS]\n",
                   stderr);
        return 2;
    }
    const QString mode = args.at(1);
    const QString home = QDir(args.at(2)).absolutePath();
    const QString gpg1 = QStandardPaths::findExecutable(QStringLiteral("gpg1"));
    // Both orders happen; the raw run is drawn before or after the window.
    const bool rawFirst = QRandomGenerator::global()->bounded(2) == 0;
    const QStringList listArgs{gpg1, QStringLiteral("--homedir"), home,
                               QStringLiteral("--list-keys")};

    if (mode == QLatin1String("bare")) {
        QProcess listing;
        listing.start(gpg1, listArgs.mid(1));
        listing.waitForFinished();
        const QStringList rows =
            QString::fromLocal8Bit(listing.readAllStandardOutput()).split(QLatin1Char('\n'));
        DamageClock clock;
        XView screen;
        BareOpening opening(rows, clock);
        opening.show();
        settle(300);
        const double rawBefore = rawFirst ? rawRunMs(listArgs) : -1;
        const double first = opening.open(screen);
        settle(300);
        const double warm = opening.open(screen);
        const double raw = rawFirst ? rawBefore : rawRunMs(listArgs);
        std::printf("first=%.3f warm=%.3f raw=%.3f\n", first, warm, raw);
        return first > 0 && warm > 0 ? 0 : 1;
    }
    // The office's server on this machine, for the upload.
    QTemporaryDir serverDir;
    ScriptServer server;
    QByteArray uploadUrl;
    if (mode == QLatin1String("upload")) {
        if (!server.start({QStringLiteral("serve"), QStringLiteral("--record"), serverDir.path()}))
            return 1;
        uploadUrl = (server.base() + QStringLiteral("/bench")).toUtf8();
    }
    const Install install(gpg1, home, uploadUrl);
    Startup::applyLook(app);
    HttpKeyUploadService uploadService; // as the program installs it
    KeyUploadService::install(&uploadService);

    XView screen;
    DamageClock clock;
    ListingWatch watch;
    app.installEventFilter(&watch);
    AppWindows windows;
    windows.toolbox().show();
    windows.keepListings(); // as the program does
    waitUntil([&] { return windows.toolbox().isVisible(); });
    settle(300);

    if (mode == QLatin1String("upload")) {
        const QString keyFile = serverDir.filePath(QStringLiteral("1A2B3C4D_pubkey.asc"));
        QByteArray bytes(3 * 1024, '\0');
        for (qsizetype i = 0; i < bytes.size(); ++i)
            bytes[i] = char((i * 31 + i / 251) & 0xFF);
        writeFile(keyFile, bytes);
        const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
        const auto part = [](const char* name, const QString& value) {
            return QStringLiteral("%1=%2;type=text/plain").arg(QLatin1String(name), value);
        };
        const QStringList curlArgs{
            curl,
            QStringLiteral("-s"),
            QStringLiteral("-o"),
            QStringLiteral("/dev/null"),
            QStringLiteral("-A"),
            QStringLiteral("Mozilla/3.0 (compatible; Indy Library)"),
            QStringLiteral("-F"),
            part("AuthKey", authKey(QDateTime::currentDateTime())),
            QStringLiteral("-F"),
            part("Firma", firma(QStringLiteral("12345"), QStringLiteral("2.1"))),
            QStringLiteral("-F"),
            part("UserId", QString::fromUtf8("Dr. Müller <mueller@praxis.test>")),
            QStringLiteral("-F"),
            QStringLiteral("KeyFile=@%1;type=application/octet-stream").arg(keyFile),
            uploadEndpoint(QString::fromUtf8(uploadUrl))};
        const double rawBefore = rawFirst ? rawRunMs(curlArgs) : -1;
        const double first = firstUpload(screen, windows, keyFile);
        const double raw = rawFirst ? rawBefore : rawRunMs(curlArgs);
        std::printf("first=%.3f raw=%.3f\n", first, raw);
        return first > 0 ? 0 : 1;
    }

    if (mode == QLatin1String("open") || mode == QLatin1String("openkey")) {
        const bool byKey = mode == QLatin1String("openkey");
        const double rawBefore = rawFirst ? rawRunMs(listArgs) : -1;
        const double first = openKeyWindow(screen, clock, windows, watch, byKey);
        settle(300);
        const double warm = openKeyWindow(screen, clock, windows, watch, byKey);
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
