#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

// One argument of a command and whether its text form shows it in double
// quotes. The text form is only ever shown or compared; the process receives
// the values themselves, one argument each, never through a shell.
struct CmdArg
{
    QString value;
    bool quoted = false;
};
inline CmdArg plainArg(const QString& value) { return {value, false}; }
inline CmdArg quotedArg(const QString& value) { return {value, true}; }

// A program and its argument list.
class Command
{
public:
    Command() = default;
    Command(QString program, QList<CmdArg> args);

    // "<gpgDir>/gpg" --homedir "<homeDir>" <args>
    static Command gpg(const QString& gpgDir, const QString& homeDir, QList<CmdArg> args);

    const QString& program() const { return m_program; }
    QStringList arguments() const;

    // "<program>" <args>: the whole line of a captured run.
    QString text() const;
    // "<program>": the program part of an interactive run.
    QString programText() const;
    // <args>: the parameter part of an interactive run.
    QString parameterText() const;

private:
    QString m_program;
    QList<CmdArg> m_args;
};

// How a run ended, beyond the boolean "could be started".
struct RunStatus
{
    bool started = false;
    bool finished = false; // ended by itself (not killed after the time limit)
    int exitCode = -1;     // valid when finished
    bool succeeded() const { return started && finished && exitCode == 0; }
};

// Captured run: stdout and stderr in the order written, split into lines,
// replace `output`; `errors` is left as it is. False, with `output`
// untouched, when the program cannot be started. The child runs in a
// session of its own without a terminal and with empty standard input, so a
// program that would ask fails at once. After CallCmd::capturedTimeoutMs()
// the program is killed and a German line saying so ends `output`.
bool GetDosOutput(const Command& command, QStringList& output, QStringList& errors,
                  RunStatus* status = nullptr);

// Interactive run in a visible terminal titled with the program's path; the
// caller waits while the user interface keeps handling events (polled every
// 100 ms), until the program ends or the application is asked to end. False
// when the terminal or the program cannot be started.
bool StartAndWait(const Command& command, QWidget* form, RunStatus* status = nullptr);

// Opens a file or folder with the desktop's program for it (xdg-open). The
// shell convention: above 32 is success, 32 or less failure.
int CallShellExecute(QWidget* handle, const QString& dir);

namespace CallCmd {
// Upper bound of a captured run's wait, 5 minutes: a key generation takes
// about a second, the longest import of a large keyring a few minutes.
int capturedTimeoutMs();
void setCapturedTimeoutMs(int ms); // test hook; 0 restores the default
// The line that ends `output` when the bound was reached.
QString timeoutLine(int ms);
// How long CallShellExecute waits for xdg-open's verdict; a viewer still
// running after that counts as opened. A failure comes well within it.
inline constexpr int OpenVerdictMs = 2500;
} // namespace CallCmd
