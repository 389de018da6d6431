#include "KeyringBackup.h"

#include "AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

const QString SecretKeyring = QStringLiteral("secring.gpg");

// Reads with the system's calls so that every failure, opening or reading,
// comes with the system's own reason.
bool readWhole(const QString& path, QByteArray* data, QString* reason)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *reason = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            *reason = QString::fromLocal8Bit(std::strerror(errno));
            ::close(fd);
            return false;
        }
        data->append(buffer, got);
    }
    ::close(fd);
    return true;
}

QString inFolder(const QString& dir, const QString& name)
{
    return QDir::toNativeSeparators(dir + QLatin1Char('/') + name);
}

} // namespace

namespace KeyringBackup {

const QStringList& fileNames()
{
    static const QStringList names = {SecretKeyring, QStringLiteral("pubring.gpg"),
                                      QStringLiteral("trustdb.gpg")};
    return names;
}

Outcome copyKeyrings(const QString& fromDir, const QString& toDir,
                     const ReplaceQuestion& replaceExisting)
{
    Outcome outcome;
    outcome.total = int(fileNames().size());
    for (const QString& name : fileNames()) {
        const QString source = inFolder(fromDir, name);
        if (!QFileInfo::exists(source))
            continue;
        const QString target = inFolder(toDir, name);
        if (QFileInfo::exists(target) && !replaceExisting(name))
            continue;

        QByteArray data;
        QString reason;
        if (!readWhole(source, &data, &reason)) {
            outcome.error =
                QStringLiteral("Datei %1 kann nicht geöffnet werden. %2").arg(source, reason);
            return outcome;
        }
        // A copy of the secret keyring is as secret as the original, wherever
        // it goes; the other files keep what the target had.
        const std::optional<unsigned> mode =
            name == SecretKeyring ? std::optional<unsigned>(0600) : std::nullopt;
        if (!writeFileAtomically(target, data, &reason, mode)) {
            outcome.error =
                QStringLiteral("Datei \"%1\" kann nicht erstellt werden. %2").arg(target, reason);
            return outcome;
        }
        ++outcome.copied;
    }
    return outcome;
}

QString replaceQuestion(const QString& fileName)
{
    return QStringLiteral("Datei ") + fileName +
           QStringLiteral(" existiert!\n\rSoll die Datei ersetzt werden?");
}

QString backupReport(const Outcome& outcome, const QString& backupDir)
{
    if (outcome.copied == 0)
        return QStringLiteral("Keine Dateien gesichert!");
    return QStringLiteral("%1 von %2 Dateien nach %3 gesichert")
        .arg(outcome.copied)
        .arg(outcome.total)
        .arg(QDir::toNativeSeparators(backupDir));
}

QString restoreReport(const Outcome& outcome, const QString& homeDir)
{
    if (outcome.copied == 0)
        return QStringLiteral("Keine Dateien wiedehergestellt!");
    return QStringLiteral("%1 von %2 Dateien nach %3 wiederhergestellt")
        .arg(outcome.copied)
        .arg(outcome.total)
        .arg(QDir::toNativeSeparators(homeDir));
}

} // namespace KeyringBackup
