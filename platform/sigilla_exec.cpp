// sigilla-exec: runs a program in the terminal that the toolbox opened and
// reports how it ended through a status file, since the terminal's own exit
// code says nothing about the program.
//
//   sigilla-exec [--pause-on-failure] STATUSFILE PROGRAM [ARGUMENT...]
//
// The status file receives one line: "started" as soon as the program runs,
// then "exit N" or "signal N" when it has ended, "lost ERRNO" when its end
// could not be learnt, or "notstarted ERRNO" when it could not be started. The program is executed
// directly; no shell ever sees its arguments.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void writeStatus(const std::string& path, const std::string& line)
{
    // Written beside and renamed, so the reader never sees half a line.
    const std::string temp = path + ".tmp";
    FILE* file = std::fopen(temp.c_str(), "w");
    if (!file)
        return;
    std::fputs(line.c_str(), file);
    std::fputc('\n', file);
    std::fclose(file);
    std::rename(temp.c_str(), path.c_str());
}

volatile pid_t runningChild = 0;

// The terminal went away: the kernel tells only us, the session's leader,
// and the program must not go on without anyone to read it.
void forwardHangUp(int signal)
{
    if (runningChild > 0)
        ::kill(runningChild, signal);
}

void waitForEnter()
{
    std::fputs("\nDer Vorgang wurde nicht erfolgreich beendet.\n"
               "Bitte lesen Sie die Meldungen oben und dr\xc3\xbc"
               "cken Sie dann die Eingabetaste.\n",
               stdout);
    std::fflush(stdout);
    int c = 0;
    do {
        c = std::getchar();
    } while (c != '\n' && c != EOF);
}

} // namespace

int main(int argc, char** argv)
{
    int first = 1;
    bool pauseOnFailure = false;
    if (argc > first && std::strcmp(argv[first], "--pause-on-failure") == 0) {
        pauseOnFailure = true;
        ++first;
    }
    if (argc - first < 2) {
        std::fputs("usage: sigilla-exec [--pause-on-failure] STATUSFILE PROGRAM [ARGUMENT...]\n",
                   stderr);
        return 2;
    }
    const std::string statusFile = argv[first];
    char** programArgv = argv + first + 1;

    // Closing the terminal or pressing Ctrl+C ends the program, not the
    // reporter: it must outlive the program to write the status.
    struct sigaction hangUp = {};
    hangUp.sa_handler = forwardHangUp;
    sigemptyset(&hangUp.sa_mask);
    hangUp.sa_flags = SA_RESTART;
    sigaction(SIGHUP, &hangUp, nullptr);
    std::signal(SIGINT, SIG_IGN);
    std::signal(SIGQUIT, SIG_IGN);
    // An ignored SIGCHLD, inherited from whoever started us, would let the
    // kernel reap the program and leave nothing to wait for.
    std::signal(SIGCHLD, SIG_DFL);

    int execPipe[2];
    if (pipe2(execPipe, O_CLOEXEC) != 0) {
        writeStatus(statusFile, "notstarted " + std::to_string(errno));
        return 127;
    }

    const pid_t child = fork();
    if (child < 0) {
        writeStatus(statusFile, "notstarted " + std::to_string(errno));
        return 127;
    }
    if (child == 0) {
        std::signal(SIGHUP, SIG_DFL);
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGQUIT, SIG_DFL);
        close(execPipe[0]);
        execvp(programArgv[0], programArgv);
        const int error = errno;
        ssize_t written = write(execPipe[1], &error, sizeof error);
        (void)written;
        _exit(127);
    }

    close(execPipe[1]);
    int execError = 0;
    ssize_t got = 0;
    do {
        got = read(execPipe[0], &execError, sizeof execError);
    } while (got < 0 && errno == EINTR);
    close(execPipe[0]);

    if (got == static_cast<ssize_t>(sizeof execError)) {
        waitpid(child, nullptr, 0);
        writeStatus(statusFile, "notstarted " + std::to_string(execError));
        return 127;
    }
    runningChild = child;
    // The terminal's window, which the program brings to the front when the
    // user looks for it in the program's own windows.
    const char* window = std::getenv("WINDOWID");
    writeStatus(statusFile, std::string("started ") + (window ? window : "0"));

    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            // How the program ended is unknown: never a success.
            writeStatus(statusFile, "lost " + std::to_string(errno));
            return 125;
        }
    }

    int code = 0;
    if (WIFEXITED(status)) {
        code = WEXITSTATUS(status);
        writeStatus(statusFile, "exit " + std::to_string(code));
    } else {
        code = 128 + WTERMSIG(status);
        writeStatus(statusFile, "signal " + std::to_string(WTERMSIG(status)));
    }

    if (code != 0 && pauseOnFailure && isatty(STDIN_FILENO))
        waitForEnter();
    return code;
}
