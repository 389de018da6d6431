/*
 * Routes messages of "sigilla." categories into one owner-only log file, one line each, and passes
 * all other messages to the handler that was installed before. install() sets the path and puts
 * the handler in place only once. handler formats a line, and writeLine appends it under the
 * mutex. writeLine opens the file lazily and moves it to ".1" when the next line would pass
 * Log::MaxBytes. uninstall() restores the previous handler and closes the file.
 */
#include "Log.h"

#include "NativeFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>

// QtInfoMsg as the default keeps debug lines off unless logging rules switch them on.
Q_LOGGING_CATEGORY(lcGpg, "sigilla.gpg", QtInfoMsg)
Q_LOGGING_CATEGORY(lcUpload, "sigilla.upload", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSettings, "sigilla.settings", QtInfoMsg)
Q_LOGGING_CATEGORY(lcPrint, "sigilla.print", QtInfoMsg)
Q_LOGGING_CATEGORY(lcStart, "sigilla.start", QtInfoMsg)
Q_LOGGING_CATEGORY(lcFiles, "sigilla.files", QtInfoMsg)

namespace {

constexpr qsizetype MaxLineCharacters = 4096;

// Guards logPath and logFile, which install, uninstall and writeLine share.
QMutex mutex;
QString logPath;
NativeFile::Handle logFile = NativeFile::NoHandle;
bool installed = false;
QtMessageHandler previous = nullptr;

void closeLog()
{
    if (logFile != NativeFile::NoHandle)
        NativeFile::close(logFile);
    logFile = NativeFile::NoHandle;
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
    // Owner-only whatever the folder allows, and never through a link.
    if (logFile == NativeFile::NoHandle)
        logFile = NativeFile::openForAppending(logPath);
    if (logFile == NativeFile::NoHandle)
        return;
    const qint64 size = NativeFile::size(logFile);
    // `size > 0` lets a line larger than the bound still go into an empty file instead of rotating
    // again and again. E.g. 1,048,000 + 1,000 > 1,048,576 rotates.
    if (size > 0 && size + line.size() > Log::MaxBytes) {
        closeLog();
        // Only an older log of this user, or nothing, gives way to the full
        // one. Whatever else stands there stays; the full log then starts
        // over, so that the bound holds all the same.
        const QString older = logPath + QStringLiteral(".1");
        const QFileInfo olderInfo(older);
        const bool free =
            NativeFile::isOwnRegularFile(older) || (!olderInfo.exists() && !olderInfo.isSymLink());
        if (!free || !NativeFile::renameOver(logPath, older, nullptr))
            NativeFile::remove(logPath);
        logFile = NativeFile::openForAppending(logPath);
        if (logFile == NativeFile::NoHandle)
            return;
    }
    NativeFile::writeAll(logFile, line.constData(), line.size(), nullptr);
}

void handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const char* category = context.category ? context.category : "";
    // 8 is the length of "sigilla.".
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
#ifdef Q_OS_WIN
    // The local, not the roaming, application data: a log stays on its machine.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/sigilla/sigilla.log");
#else
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative XDG_STATE_HOME is ignored in favour of ~/.local/state.
    if (state.isEmpty() || !QDir::isAbsolutePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/sigilla/sigilla.log");
#endif
}

void install(const QString& path)
{
    {
        QMutexLocker lock(&mutex);
        closeLog();
        logPath = path;
        const QString dir = QFileInfo(path).absolutePath();
        // Only a folder created here is made owner-only; an existing one keeps its permissions.
        if (!QFileInfo::exists(dir) && QDir().mkpath(dir))
            QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // Without this guard, a second call would record handler as its own predecessor, and foreign
    // messages would loop.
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
