#include "CallCmd.h"

#include "platform/ConsoleColors.h"
#include "platform/System.h"
#include "platform/Terminal.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <unistd.h>

namespace {

constexpr int DefaultCapturedTimeoutMs = 5 * 60 * 1000;
constexpr int PollIntervalMs = 100;

int& capturedTimeoutOverride()
{
    static int value = 0;
    return value;
}

QString quoteText(const QString& value) { return QLatin1Char('"') + value + QLatin1Char('"'); }

// A line ends at CR, LF or CR LF; a break at the very end adds no empty line.
QStringList splitLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines.append(text.mid(start, i - start));
        if (c == QLatin1Char('\r') && i + 1 < size && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < size)
        lines.append(text.mid(start));
    return lines;
}

// Runs in the child between fork and exec: a session of its own has no
// controlling terminal, so gpg cannot ask on /dev/tty and fails at once.
void detachFromTerminal() { ::setsid(); }

struct HelperStatus
{
    enum Kind { None, Started, Exited, Signalled, NotStarted } kind = None;
    int value = 0;
};

HelperStatus readHelperStatus(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> parts = file.readLine().trimmed().split(' ');
    const QByteArray word = parts.value(0);
    const int value = parts.value(1).toInt();
    if (word == "started")
        return {HelperStatus::Started, 0};
    if (word == "exit")
        return {HelperStatus::Exited, value};
    if (word == "signal")
        return {HelperStatus::Signalled, value};
    if (word == "notstarted")
        return {HelperStatus::NotStarted, value};
    return {};
}

// Windows that stay on top would cover the terminal; they step back for the
// time of the run and return afterwards.
class TopmostPause
{
public:
    explicit TopmostPause(QWidget* form)
    {
        const auto windows = QApplication::topLevelWidgets();
        for (QWidget* window : windows) {
            if (window->isVisible() && window->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
                m_windows.append(window);
        }
        if (form && !m_windows.contains(form->window()) &&
            form->window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
            m_windows.append(form->window());
        for (const auto& window : std::as_const(m_windows))
            System::setStaysOnTop(window, false);
    }
    ~TopmostPause()
    {
        for (const auto& window : std::as_const(m_windows)) {
            if (window)
                System::setStaysOnTop(window, true);
        }
    }
    TopmostPause(const TopmostPause&) = delete;
    TopmostPause& operator=(const TopmostPause&) = delete;

private:
    QList<QPointer<QWidget>> m_windows;
};

} // namespace

Command::Command(QString program, QList<CmdArg> args)
    : m_program(std::move(program)), m_args(std::move(args))
{
}

Command Command::gpg(const QString& gpgDir, const QString& homeDir, QList<CmdArg> args)
{
    QList<CmdArg> all{plainArg(QStringLiteral("--homedir")), quotedArg(homeDir)};
    all.append(std::move(args));
    return Command(gpgDir + QStringLiteral("/gpg"), std::move(all));
}

QStringList Command::arguments() const
{
    QStringList result;
    result.reserve(m_args.size());
    for (const CmdArg& arg : m_args)
        result.append(arg.value);
    return result;
}

QString Command::programText() const { return quoteText(m_program); }

QString Command::parameterText() const
{
    QStringList parts;
    parts.reserve(m_args.size());
    for (const CmdArg& arg : m_args)
        parts.append(arg.quoted ? quoteText(arg.value) : arg.value);
    return parts.join(QLatin1Char(' '));
}

QString Command::text() const
{
    const QString parameters = parameterText();
    return parameters.isEmpty() ? programText()
                                : programText() + QLatin1Char(' ') + parameters;
}

bool GetDosOutput(const Command& command, QStringList& output, QStringList& errors,
                  RunStatus* status)
{
    Q_UNUSED(errors) // the caller's list is never written
    RunStatus result;

    QProcess process;
    process.setProgram(command.program());
    process.setArguments(command.arguments());
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setChildProcessModifier(detachFromTerminal);
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted(-1)) {
        if (status)
            *status = result;
        return false;
    }
    result.started = true;

    const int timeoutMs = CallCmd::capturedTimeoutMs();
    QDeadlineTimer deadline(timeoutMs);
    QByteArray collected;
    bool timedOut = false;
    while (process.state() != QProcess::NotRunning) {
        if (deadline.hasExpired()) {
            timedOut = true;
            break;
        }
        process.waitForReadyRead(static_cast<int>(qMin<qint64>(deadline.remainingTime(), 1000)));
        collected += process.readAll();
    }
    if (timedOut) {
        process.kill();
        process.waitForFinished(-1);
    }
    collected += process.readAll();

    QStringList lines = splitLines(QString::fromLocal8Bit(collected));
    if (timedOut) {
        lines.append(CallCmd::timeoutLine(timeoutMs));
    } else {
        result.finished = true;
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    output = lines;
    if (status)
        *status = result;
    return true;
}

bool StartAndWait(const Command& command, QWidget* form, RunStatus* status)
{
    RunStatus result;
    QTemporaryDir statusDir;
    if (!statusDir.isValid()) {
        if (status)
            *status = result;
        return false;
    }
    const QString statusFile = statusDir.filePath(QStringLiteral("status"));

    // The console scheme of this gpg, if one was set, colours the terminal.
    QString consoleKeyDir = command.program();
    if (consoleKeyDir.endsWith(QLatin1String("/gpg")))
        consoleKeyDir.chop(4);
    std::optional<Terminal::Colors> colors;
    if (const auto screenColors = ConsoleColors::screenColors(consoleKeyDir))
        colors = Terminal::fromScreenColors(*screenColors);

    // Heap-allocated: if the application is asked to end while the terminal
    // is open, the terminal goes on by itself, as the user would expect.
    auto* terminal = new QProcess;
    terminal->setProgram(Terminal::terminalProgram());
    terminal->setArguments(Terminal::terminalArguments(
        QDir::toNativeSeparators(command.program()), colors, statusFile, command.program(),
        command.arguments()));
    terminal->setProcessChannelMode(QProcess::ForwardedChannels);
    terminal->setStandardInputFile(QProcess::nullDevice());
    terminal->start();
    if (!terminal->waitForStarted(-1)) {
        delete terminal;
        if (status)
            *status = result;
        return false;
    }

    bool finished = false;
    {
        TopmostPause topmostPause(form);
        QEventLoop loop;
        QTimer poll;
        poll.setInterval(PollIntervalMs);
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (terminal->state() == QProcess::NotRunning) {
                finished = true;
                loop.quit();
            }
        });
        poll.start();
        // Leaves when the terminal has ended or the application quits.
        loop.exec();
    }

    if (!finished) {
        terminal->setParent(nullptr); // deliberately left running
        statusDir.setAutoRemove(false);
        result.started = true;
        if (status)
            *status = result;
        return true;
    }
    delete terminal;

    const HelperStatus helper = readHelperStatus(statusFile);
    switch (helper.kind) {
    case HelperStatus::Exited:
        result = {true, true, helper.value};
        break;
    case HelperStatus::Signalled:
        result = {true, true, 128 + helper.value};
        break;
    case HelperStatus::Started:
        // The terminal was closed before the program could report.
        result = {true, false, -1};
        break;
    case HelperStatus::None:
    case HelperStatus::NotStarted:
        break;
    }
    if (status)
        *status = result;
    return result.started;
}

int CallShellExecute(QWidget* handle, const QString& dir)
{
    Q_UNUSED(handle)
    constexpr int Opened = 42;        // any value above 32
    constexpr int FileNotFound = 2;   // xdg-open's exit code 2
    constexpr int NoAssociation = 31; // no application, or xdg-open missing

    QTemporaryDir statusDir;
    if (!statusDir.isValid())
        return NoAssociation;
    statusDir.setAutoRemove(false); // the helper may still write after we return
    const QString statusFile = statusDir.filePath(QStringLiteral("status"));

    // xdg-open waits for some viewers to close; detached, a viewer that stays
    // open cannot block the caller, while a quick failure still reports.
    QProcess opener;
    opener.setProgram(Terminal::execHelper());
    opener.setArguments({statusFile, QStringLiteral("xdg-open"), dir});
    // A viewer that outlives us must not hold on to our output channels.
    opener.setStandardInputFile(QProcess::nullDevice());
    opener.setStandardOutputFile(QProcess::nullDevice());
    opener.setStandardErrorFile(QProcess::nullDevice());
    if (!opener.startDetached()) {
        QDir(statusDir.path()).removeRecursively();
        return NoAssociation;
    }

    QDeadlineTimer deadline(CallCmd::OpenVerdictMs);
    HelperStatus helper;
    // The user sees that something is happening while the verdict is out.
    const bool gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
    if (gui)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    while (!deadline.hasExpired()) {
        helper = readHelperStatus(statusFile);
        if (helper.kind == HelperStatus::Exited || helper.kind == HelperStatus::Signalled ||
            helper.kind == HelperStatus::NotStarted)
            break;
        QEventLoop loop;
        QTimer::singleShot(PollIntervalMs, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (gui)
        QGuiApplication::restoreOverrideCursor();

    switch (helper.kind) {
    case HelperStatus::Exited:
        QDir(statusDir.path()).removeRecursively();
        if (helper.value == 0)
            return Opened;
        return helper.value == 2 ? FileNotFound : NoAssociation;
    case HelperStatus::Signalled:
    case HelperStatus::NotStarted:
        QDir(statusDir.path()).removeRecursively();
        return NoAssociation;
    case HelperStatus::Started:
    case HelperStatus::None:
        break;
    }
    // Still running: xdg-open found a program and that program is showing it.
    return Opened;
}

namespace CallCmd {

int capturedTimeoutMs()
{
    return capturedTimeoutOverride() > 0 ? capturedTimeoutOverride() : DefaultCapturedTimeoutMs;
}

void setCapturedTimeoutMs(int ms) { capturedTimeoutOverride() = ms; }

QString timeoutLine(int ms)
{
    const int seconds = (ms + 999) / 1000;
    if (seconds % 60 == 0)
        return QStringLiteral("Das Programm hat nach %1 Minuten nicht geantwortet und wurde beendet.")
            .arg(seconds / 60);
    return QStringLiteral("Das Programm hat nach %1 Sekunden nicht geantwortet und wurde beendet.")
        .arg(seconds);
}

} // namespace CallCmd
