/*
 * Builds the export paths under the home folder's export folder, prepares a gpg export run and
 * judges it afterwards, and writes the German memo and message texts about exports. prepare and
 * conclude share one Outcome: prepare names the file and the command, the caller runs that
 * command, and conclude records the run and sets the status that memoLines then reads. A secret
 * key's file counts as exported only once its mode reads exactly SecretFileMode.
 */
#include "KeyExport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace KeyExport {

QString exportDir(const QString& homeDir)
{
    return homeDir + QStringLiteral("/export");
}

QString fileName(Kind kind, const QString& key)
{
    // Example: key "ABCD1234" and Public give "ABCD1234_pubkey.asc"; Secret gives
    // "ABCD1234_sec_key.asc".
    return key +
           (kind == Kind::Public ? QStringLiteral("_pubkey.asc") : QStringLiteral("_sec_key.asc"));
}

QString exportedFile(Kind kind, const QString& homeDir, const QString& key)
{
    return exportDir(homeDir) + QLatin1Char('/') + fileName(kind, key);
}

QString userIdFromRow(const QString& rowBelow)
{
    // mid(3) drops the first three characters, so "uid   Name" becomes "   Name"; a row shorter
    // than three characters gives an empty string.
    return rowBelow.mid(3);
}

namespace {

#ifdef Q_OS_WIN
// Modes mean nothing here: the file has its folder's access list.
bool makeOwnerOnly(const QString&)
{
    return true;
}
#else
bool isOwnerOnly(const QString& path)
{
    struct stat info = {};
    const QByteArray name = QFile::encodeName(path);
    // The mask keeps the setuid, setgid and sticky bits as well, so any extra bit, not only group
    // or other access, makes the check fail.
    return ::stat(name.constData(), &info) == 0 && (info.st_mode & 07777) == SecretFileMode;
}

bool makeOwnerOnly(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    // A zero return from chmod is not enough: the mode is read back with stat and must match
    // exactly.
    return ::chmod(name.constData(), SecretFileMode) == 0 && isOwnerOnly(path);
}
#endif

} // namespace

Outcome prepare(Kind kind, const GpgCommands& gpg, const QString& key)
{
    Outcome outcome;
    const QString dir = exportDir(gpg.homeDir());
    // isDir is also false when a plain file holds the name; mkdir then fails and the outcome is
    // FolderMissing.
    if (!QFileInfo(dir).isDir()) {
        // One level only; owner-only, since secret keys pass through it.
        if (!QDir().mkdir(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
            outcome.status = Outcome::Status::FolderMissing;
            // The two texts differ only in the quotes around the path.
            outcome.error = kind == Kind::Public ? QStringLiteral("Cannot create \"%1\"").arg(dir)
                                                 : QStringLiteral("Cannot create %1").arg(dir);
            return outcome;
        }
    }
    outcome.file = exportedFile(kind, gpg.homeDir(), key);
    // exists() follows links, so a dangling link reads as missing; isSymLink catches it, so that
    // link is removed as well.
    if (QFileInfo::exists(outcome.file) || QFileInfo(outcome.file).isSymLink())
        QFile::remove(outcome.file);
    outcome.command = kind == Kind::Public ? gpg.exportPublicKey(key, outcome.file)
                                           : gpg.exportSecretKey(key, outcome.file);
    return outcome;
}

void conclude(Kind kind, Outcome& outcome, const RunResult& run)
{
    outcome.run = run;
    // Both a zero exit and a regular file at the path are needed; either alone is a failure.
    bool done = run.succeeded() && QFileInfo(outcome.file).isFile();
    if (done && kind == Kind::Secret && !makeOwnerOnly(outcome.file)) {
        QFile::remove(outcome.file);
        done = false;
    }
    // What a failed run left (gpg1 leaves part of the key on a full disk)
    // is no export; it goes rather than be taken for one later.
    if (!done && QFileInfo(outcome.file).isFile())
        QFile::remove(outcome.file);
    outcome.status = done ? Outcome::Status::Exported : Outcome::Status::Failed;
}

QStringList memoLines(const Outcome& outcome, const QStringList& before)
{
    // When gpg never started there are no lines of its own, so the lines shown before are kept.
    QStringList lines = outcome.run.started() ? outcome.run.lines : before;
    if (!outcome.exported())
        lines.append(NotExportedLine);
    return lines;
}

QString writtenLine(Kind kind, const QString& homeDir, const QString& key)
{
    return (kind == Kind::Public ? QStringLiteral("Schlüssel nach ")
                                 : QStringLiteral("Schlüssel wurde nach ")) +
           QDir::toNativeSeparators(exportedFile(kind, homeDir, key)) +
           QStringLiteral(" geschrieben");
}

QString savedLine(Kind kind, const QString& folder, const QString& key)
{
    // Shown to the user as the system writes paths.
    const QString path = QDir::toNativeSeparators(folder + QLatin1Char('/') + fileName(kind, key)) +
                         QStringLiteral(" gespeichert!");
    // Only the public line gets the leading phrase; a secret key's line starts with the path.
    return kind == Kind::Public ? QStringLiteral("Schlüssel wurde nach ") + path : path;
}

QString savedMessage(const QString& folder, const QString& key)
{
    // The two CR LF pairs put an empty line between the saved line and the notice.
    return savedLine(Kind::Public, folder, key) +
           QStringLiteral("\r\n\r\nFingeprint wird jetzt gedruckt.");
}

QStringList formPrintedLines()
{
    return {QString(), QStringLiteral("Fingerprint wurde ausgegeben."),
            QStringLiteral("Diesen bitte unterschrieben und mit Praxisstempel versehen per Fax "
                           "an die angegebene Nummer oder per Post zurücksenden!")};
}

} // namespace KeyExport
