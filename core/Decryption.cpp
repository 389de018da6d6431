/*
 * Decides where gpg writes a decrypted document, reads how its run ended, and builds the German
 * texts shown about it. Target picks a hidden, random temporary name beside the chosen output. gpg
 * writes there, and only install() syncs it and renames it over the target, while discard()
 * removes it after a failure. classify() weighs the run result, gpg's status lines and a Files
 * snapshot taken after the run in a fixed order, and failureMessage() turns the resulting Outcome
 * into text. The question and message builders only add paths with native separators.
 */
#include "Decryption.h"

#include "NativeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

namespace {

// Looks for a line whose first word is exactly "[GNUPG:]" and whose second word is the keyword.
// Repeated spaces are skipped, so "[GNUPG:]  NODATA 1" matches NODATA. A keyword later on the
// line, or a line holding only the prefix, does not match.
bool hasStatus(const QStringList& lines, QLatin1String keyword)
{
    for (const QString& line : lines) {
        const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.size() >= 2 && words.at(0) == QLatin1String("[GNUPG:]") && words.at(1) == keyword)
            return true;
    }
    return false;
}

// Every failure text starts with the same first line, with the reason on the next.
QString notDecrypted(const QString& reason)
{
    return QStringLiteral("Die Datei wurde nicht entschlüsselt.\n") + reason;
}

} // namespace

namespace Decryption {

Target::Target(QString path) : m_path(std::move(path))
{
    const QFileInfo info(m_path);
    // For /home/u/brief.txt the stem is /home/u/.brief.txt., a dot-file in the same folder as the
    // target.
    const QString stem = info.path() + QStringLiteral("/.") + info.fileName() + QLatin1Char('.');
    do {
        // The low 24 bits of a random number are written in hex: 0x1a2b3c gives .brief.txt.1a2b3c.
        // A name is drawn again while anything stands there, a dangling symlink included.
        m_temporary = stem + QString::number(QRandomGenerator::global()->generate() & 0xffffff, 16);
    } while (QFileInfo::exists(m_temporary) || QFileInfo(m_temporary).isSymLink());
}

QString Target::folder() const
{
    return QFileInfo(m_path).path();
}

bool Target::targetExists() const
{
    const QFileInfo info(m_path);
    // exists() follows links, so a dangling symlink would read as absent; isSymLink() counts it
    // too.
    return info.exists() || info.isSymLink();
}

bool Target::folderExists() const
{
    return QFileInfo(folder()).isDir();
}

bool Target::written() const
{
    const QFileInfo info(m_temporary);
    // Only a regular file counts: a symlink at the temporary name is not taken as gpg's output,
    // even when it points at a file.
    return info.isFile() && !info.isSymLink();
}

bool Target::install(QString* error)
{
    // The content is synced before the rename publishes it. If either step fails, the temporary
    // file is removed and false returned, with `error` passed on to the NativeFile calls.
    if (!NativeFile::syncFile(m_temporary, error) ||
        !NativeFile::renameOver(m_temporary, m_path, error)) {
        discard();
        return false;
    }
    // The rename itself reaches the disk with the folder.
    NativeFile::syncFolder(folder());
    // The folder sync's own result is not checked once the rename has succeeded.
    return true;
}

void Target::discard()
{
    QFile::remove(m_temporary);
}

Outcome classify(const RunResult& run, const QStringList& statusLines, const Files& files)
{
    if (!run.started())
        return Outcome::NotStarted;
    if (run.succeeded())
        return files.outputWritten ? Outcome::Decrypted : Outcome::Failed;
    // Ctrl+C at the passphrase prompt, or the terminal closed under gpg.
    if (run.end == RunResult::End::Crashed)
        return Outcome::Cancelled;
    // A vanished document outranks anything gpg reported.
    if (!files.documentExists)
        return Outcome::DocumentMissing;
    const bool decrypted = hasStatus(statusLines, QLatin1String("DECRYPTION_OKAY"));
    // A mistyped passphrase followed by the right one is no reason.
    if (!decrypted && hasStatus(statusLines, QLatin1String("BAD_PASSPHRASE")) &&
        !hasStatus(statusLines, QLatin1String("GOOD_PASSPHRASE")))
        return Outcome::BadPassphrase;
    // NO_SECKEY also comes for other recipients of a document gpg could read.
    if (!decrypted && hasStatus(statusLines, QLatin1String("NO_SECKEY")))
        return Outcome::NoSecretKey;
    // NODATA counts even when DECRYPTION_OKAY was seen; only a missing folder ranks below it.
    if (hasStatus(statusLines, QLatin1String("NODATA")))
        return Outcome::NotEncrypted;
    // A missing output folder is named only when no status line explained the failure.
    if (!files.folderExists)
        return Outcome::FolderMissing;
    return Outcome::Failed;
}

// Decrypted yields an empty string, and Failed falls through to the generic gpg-error text.
// `document` and `folder` are used only by DocumentMissing and FolderMissing.
QString failureMessage(Outcome outcome, const QString& document, const QString& folder)
{
    switch (outcome) {
    case Outcome::Decrypted:
        return QString();
    case Outcome::NotStarted:
        return notDecrypted(QStringLiteral("gpg konnte nicht gestartet werden."));
    case Outcome::Cancelled:
        return notDecrypted(QStringLiteral("Die Entschlüsselung wurde abgebrochen."));
    case Outcome::BadPassphrase:
        return notDecrypted(QStringLiteral("Die Passphrase war falsch."));
    case Outcome::NoSecretKey:
        return notDecrypted(QStringLiteral(
            "Das Dokument ist nicht für Ihren Schlüssel verschlüsselt: der geheime Schlüssel "
            "dazu fehlt."));
    case Outcome::NotEncrypted:
        return notDecrypted(QStringLiteral("Die Datei ist kein verschlüsseltes Dokument."));
    case Outcome::DocumentMissing:
        return notDecrypted(QStringLiteral("Das verschlüsselte Dokument wurde nicht gefunden:\n") +
                            QDir::toNativeSeparators(document));
    case Outcome::FolderMissing:
        return notDecrypted(QStringLiteral("Der Ordner existiert nicht:\n") +
                            QDir::toNativeSeparators(folder));
    case Outcome::Failed:
        break;
    }
    return notDecrypted(QStringLiteral("gpg hat die Entschlüsselung mit einem Fehler beendet."));
}

QString overwriteQuestion(const QString& path)
{
    // The path sits on a line of its own between the two sentences.
    return QStringLiteral("Die Datei\n") + QDir::toNativeSeparators(path) +
           QStringLiteral("\ngibt es schon. Soll sie überschrieben werden?");
}

QString notOpenedQuestion(const QString& path)
{
    return QStringLiteral("Datei kann nicht geöffnet werden!\n"
                          "Die entschlüsselte Datei wurde gespeichert unter:\n") +
           QDir::toNativeSeparators(path) + QStringLiteral("\nSoll der Ordner geöffnet werden?");
}

QString notInstalledMessage(const QString& path, const QString& reason)
{
    // The reason follows the path on its own line.
    return QStringLiteral("Die entschlüsselte Datei konnte nicht gespeichert werden:\n") +
           QDir::toNativeSeparators(path) + QLatin1Char('\n') + reason;
}

} // namespace Decryption
