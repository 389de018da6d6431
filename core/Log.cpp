#include "Log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcGpg, "sigilla.gpg", QtInfoMsg)
Q_LOGGING_CATEGORY(lcUpload, "sigilla.upload", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSettings, "sigilla.settings", QtInfoMsg)
Q_LOGGING_CATEGORY(lcPrint, "sigilla.print", QtInfoMsg)

namespace {

constexpr qsizetype MaxLineCharacters = 4096;

QMutex mutex;
QByteArray logPath;
int logFd = -1;
bool installed = false;
QtMessageHandler previous = nullptr;

// Owner-only whatever the folder allows, and never through a link.
int openLog()
{
    const int fd =
        ::open(logPath.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return -1;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        ::close(fd);
        return -1;
    }
    if ((info.st_mode & 077) != 0)
        ::fchmod(fd, 0600);
    return fd;
}

void closeLog()
{
    if (logFd >= 0)
        ::close(logFd);
    logFd = -1;
}

const char* levelName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return "debug";
    case QtInfoMsg:
        return "info";
    case QtWarningMsg:
        return "warning";
    case QtCriticalMsg:
        return "critical";
    case QtFatalMsg:
        return "fatal";
    }
    return "?";
}

void writeLine(const QByteArray& line)
{
    QMutexLocker lock(&mutex);
    if (logFd < 0)
        logFd = openLog();
    if (logFd < 0)
        return;
    struct stat info;
    if (::fstat(logFd, &info) == 0 && info.st_size > 0 &&
        info.st_size + line.size() > Log::MaxBytes) {
        closeLog();
        ::rename(logPath.constData(), QByteArray(logPath + ".1").constData());
        logFd = openLog();
        if (logFd < 0)
            return;
    }
    const char* next = line.constData();
    qsizetype left = line.size();
    while (left > 0) {
        const ssize_t written = ::write(logFd, next, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        next += written;
        left -= written;
    }
}

void handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const char* category = context.category ? context.category : "";
    if (qstrncmp(category, "sigilla.", 8) != 0) {
        if (previous)
            previous(type, context, message);
        return;
    }
    // One line per message: a break inside would start a false entry.
    QString text = message.left(MaxLineCharacters);
    text.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    const QByteArray line = QDateTime::currentDateTime().toString(Qt::ISODateWithMs).toUtf8() +
                            ' ' + levelName(type) + ' ' + category + ": " + text.toUtf8() + '\n';
    writeLine(line);
}

} // namespace

namespace Log {

QString defaultPath()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || !QDir::isAbsolutePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/sigilla/sigilla.log");
}

void install(const QString& path)
{
    {
        QMutexLocker lock(&mutex);
        closeLog();
        logPath = QFile::encodeName(path);
        const QString dir = QFileInfo(path).absolutePath();
        if (!QFileInfo::exists(dir) && QDir().mkpath(dir))
            QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    if (!installed) {
        previous = qInstallMessageHandler(handler);
        installed = true;
    }
}

void uninstall()
{
    if (installed) {
        qInstallMessageHandler(previous);
        installed = false;
    }
    QMutexLocker lock(&mutex);
    closeLog();
}

} // namespace Log
