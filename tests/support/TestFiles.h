#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <optional>
#include <sys/stat.h>

// Small file helpers for tests.

// The file's bytes; empty when it cannot be read.
inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The file's bytes, or "<missing>": a missing file never equals an empty one.
inline QByteArray readFileOrMissing(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Replaces the file's content; false unless every byte was written.
inline bool writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(data) == data.size() && file.flush();
}

// Permission bits of the file (following links); 0 when it is not there.
// Unix modes only: Windows has none to compare.
inline unsigned fileMode(const QString& path)
{
    struct stat info = {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

#include <QProcess>
#include <QStandardPaths>
#ifndef Q_OS_WIN
#include <unistd.h>
#endif

// Whether user nobody can read the file: only root can ask (through
// setpriv), as root itself reads every file whatever its permissions.
// Nothing when the test does not run as root, and on Windows.
inline std::optional<bool> readableByAnotherUser(const QString& path)
{
#ifdef Q_OS_WIN
    Q_UNUSED(path);
    return std::nullopt;
#else
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (::geteuid() != 0 || setpriv.isEmpty())
        return std::nullopt;
    QProcess cat;
    cat.start(setpriv, {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                        QStringLiteral("--clear-groups"), QStringLiteral("cat"), path});
    if (!cat.waitForFinished(30000))
        return std::nullopt;
    return cat.exitStatus() == QProcess::NormalExit && cat.exitCode() == 0;
#endif
}
