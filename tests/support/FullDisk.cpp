/*
 * Runs a test body in a forked child under a file size limit and carries the text it returns back
 * through a pipe; on Windows it always returns nothing, so the callers skip.
 */
#include "FullDisk.h"

#include <QByteArray>

#ifdef Q_OS_WIN
// No file size limit for one process there: the tests that need one skip.
std::optional<QString> runOnFullDisk(long, const std::function<QString()>&)
{
    return std::nullopt;
}
#else
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

std::optional<QString> runOnFullDisk(long limitBytes, const std::function<QString()>& body)
{
    int pipe[2];
    // If the pipe or the fork cannot be made, the result is nothing, the same as a child that
    // failed.
    if (::pipe(pipe) != 0)
        return std::nullopt;
    const pid_t child = ::fork();
    if (child < 0)
        return std::nullopt;
    if (child == 0) {
        ::close(pipe[0]);
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit small{rlim_t(limitBytes), rlim_t(limitBytes)};
        ::setrlimit(RLIMIT_FSIZE, &small);
        const QByteArray text = body().toUtf8();
        [[maybe_unused]] const ssize_t n = ::write(pipe[1], text.constData(), size_t(text.size()));
        ::_exit(0);
    }
    ::close(pipe[1]);
    QByteArray text;
    char buffer[512];
    ssize_t got;
    // The parent reads to the end before waitpid, so a reply larger than the pipe's buffer can
    // drain. The end comes only once every write end is closed, which is why the parent closes its
    // own copy first.
    while ((got = ::read(pipe[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, got);
    ::close(pipe[0]);
    int status = -1;
    ::waitpid(child, &status, 0);
    // The text counts only if the child exited normally with status 0; a crash yields nothing,
    // even when some text already arrived.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return QString::fromUtf8(text);
}
#endif
