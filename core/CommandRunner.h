#pragma once

#include "Command.h"

#include <QProcessEnvironment>
#include <QStringList>

// How a run ended and what it printed.
struct RunResult
{
    enum class End
    {
        NotStarted,   // the program could not be started
        Exited,       // ended by itself; exitCode holds its status
        Crashed,      // ended by a signal
        TimedOut,     // killed after the time bound
        TooMuchOutput // killed after the output bound
    };
    End end = End::NotStarted;
    int exitCode = -1;
    // Standard output and error in the order written, one entry per line.
    QStringList lines;

    bool started() const { return end != End::NotStarted; }
    bool succeeded() const { return end == End::Exited && exitCode == 0; }
};

// Bounds of one captured run. A run that passes one is killed and a German
// line saying so ends its `lines`.
struct RunLimits
{
    int timeoutMs = 0;         // 0: the runner's default bound
    qint64 maxOutputBytes = 0; // 0: the runner's default bound
};

namespace CommandRunner {

// Default time bound, 5 minutes: a key generation takes about a second, the
// longest import of a large keyring a few minutes.
int defaultTimeoutMs();
void setDefaultTimeoutMs(int ms); // test hook; 0 restores the default
// Quick questions (a listing, a fingerprint) get a shorter bound, so a
// hanging gpg does not hold a window for minutes.
inline constexpr int QuickTimeoutMs = 30 * 1000;
// Far above any real listing (the Debian keyring lists about 240 KB).
inline constexpr qint64 DefaultMaxOutputBytes = 64 * 1024 * 1024;
// The fingerprint on hover is a few lines; a gpg that pours out more is
// stopped long before the memo would take seconds to lay it out.
inline constexpr qint64 FingerprintMaxOutputBytes = 64 * 1024;

QString timeoutLine(int ms);
QString outputLimitLine();

// The environment a captured child gets: the user's, with the character
// type switched to UTF-8 and the message language kept (on Windows the
// user's as it is).
QStringList utf8Environment(const QStringList& environment);
// utf8Environment of the process's environment, worked out again only when
// that environment changed.
QProcessEnvironment capturedEnvironment();
// The same as one text, NUL between entries: for telling whether what a
// child would get has changed.
QByteArray capturedEnvironmentText();

#ifndef Q_OS_WIN
// Runs in a captured child between fork and exec. A session of its own has
// no controlling terminal, so gpg cannot ask on /dev/tty and fails at once.
// A roomy pipe lets gpg write a whole listing while the window is still busy
// being built or painted, instead of waiting for it to read.
void prepareCapturedChild();
inline constexpr int CapturedPipeBytes = 1024 * 1024;
#endif

// A captured child's bytes as text, in the character set gpg writes.
QString decodeOutput(const QByteArray& output);

// A line ends at CR, LF or CR LF; a break at the very end adds no empty line.
QStringList splitLines(const QString& text);

} // namespace CommandRunner
