#include "TerminalScript.h"

#include "ConsoleColors.h"
#include "X11.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>

#include <sys/syscall.h>

namespace {

qint64 parentOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // "pid (comm) state ppid ...": comm may hold blanks and parentheses.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() : 0;
}

qint64 readCalls(qint64 pid)
{
    QFile io(QStringLiteral("/proc/%1/io").arg(pid));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n')) {
        if (line.startsWith("syscr:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}

// A process below the terminal that waits for input from it: in read() on
// the terminal (passphrase prompts), or in readline's wait for its standard
// input (gpg's other questions), by this machine's own system call numbers.
struct TtyReader
{
    qint64 pid = 0;
    qint64 reads = -1;
};

bool isTerminal(qint64 pid, int fd)
{
    const QString target = QFile::symLinkTarget(QStringLiteral("/proc/%1/fd/%2").arg(pid).arg(fd));
    return target.startsWith(QLatin1String("/dev/pts/")) || target == QLatin1String("/dev/tty");
}

TtyReader waitingReader(qint64 terminalPid)
{
    const auto waitsForInput = [](long number) {
#ifdef SYS_poll
        if (number == SYS_poll)
            return true;
#endif
#ifdef SYS_select
        if (number == SYS_select)
            return true;
#endif
        return number == SYS_pselect6 || number == SYS_ppoll;
    };
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& name : pids) {
        bool numeric = false;
        const qint64 pid = name.toLongLong(&numeric);
        if (!numeric || pid == terminalPid)
            continue;
        qint64 ancestor = pid;
        while (ancestor > 1 && ancestor != terminalPid)
            ancestor = parentOf(ancestor);
        if (ancestor != terminalPid)
            continue;
        QFile syscall(QStringLiteral("/proc/%1/syscall").arg(pid));
        if (!syscall.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> fields = syscall.readAll().trimmed().split(' ');
        if (fields.size() < 2)
            continue;
        const long number = fields.at(0).toLong();
        const bool waits = number == SYS_read
                               ? isTerminal(pid, int(fields.at(1).toLongLong(nullptr, 16)))
                               : waitsForInput(number) && isTerminal(pid, 0);
        if (waits)
            return {pid, readCalls(pid)};
    }
    return {};
}

} // namespace

void TerminalScript::run()
{
    // A terminal just closed may still be found by its title for a
    // moment; the one to answer has a process behind it.
    QString window;
    QDeadlineTimer deadline(20000);
    while (terminalPid <= 0 && !deadline.hasExpired()) {
        window = X11::waitForWindow(title, int(deadline.remainingTime()));
        QString pidText;
        if (!window.isEmpty() && X11::xdotool({QStringLiteral("getwindowpid"), window}, &pidText))
            terminalPid = pidText.toLongLong();
        if (terminalPid <= 0)
            QTest::qWait(50);
    }
    if (terminalPid <= 0) {
        failure = QStringLiteral("no terminal titled %1").arg(title);
        return;
    }
    answer(window);
    const QString process = QStringLiteral("/proc/%1").arg(terminalPid);
    if (failure.isEmpty() && !QTest::qWaitFor([&] { return !QFile::exists(process); }, 20000))
        failure = QStringLiteral("the terminal still waits after the last answer");
    // A terminal left waiting would keep the command waiting for ever.
    if (!failure.isEmpty())
        X11::xdotool({QStringLiteral("windowkill"), window});
}

void TerminalScript::answer(const QString& window)
{
    colorsDuringRun = ConsoleColors::screenColors(gpgDir);
    for (const QString& answer : std::as_const(answers)) {
        QDeadlineTimer deadline(30000);
        TtyReader reader;
        while (!(reader = waitingReader(terminalPid)).pid) {
            if (deadline.hasExpired()) {
                failure = QStringLiteral("nobody asked for \"%1\"").arg(answer);
                return;
            }
            QTest::qWait(20);
        }
        if (!background.isValid()) {
            // The bottom right corner stays empty while the first question waits.
            if (QScreen* screen = QGuiApplication::primaryScreen()) {
                const QImage shot = screen->grabWindow(WId(window.toULongLong())).toImage();
                background = shot.pixelColor(shot.width() - 3, shot.height() - 3);
            }
            if (atFirstQuestion)
                atFirstQuestion(window);
        }
        const bool typed = answer == Interrupt ? X11::pressKey(window, QStringLiteral("ctrl+c"))
                                               : X11::typeLine(window, answer);
        if (!typed) {
            failure = QStringLiteral("could not type \"%1\"").arg(answer);
            return;
        }
        // On to the next question only once this one took the answer.
        while (QFile::exists(QStringLiteral("/proc/%1").arg(reader.pid)) &&
               readCalls(reader.pid) <= reader.reads && !deadline.hasExpired())
            QTest::qWait(20);
    }
}
