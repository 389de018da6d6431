#pragma once

#include "CommandRunner.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>

// Copies the classic keyring files between the GnuPG home and a folder the
// user chose, in either direction. Each target is replaced as a whole or
// not at all; the secret keyring stays readable by its owner only.
namespace KeyringBackup {

// Far above any practice's keyring (a few KiB a key): a source larger
// than this is no keyring, and no copy ever takes more.
inline constexpr qint64 MaxKeyringBytes = 64 * 1024 * 1024;

// The files, in the order they are copied; their number is the total the
// result texts report.
const QStringList& fileNames();

struct Skipped
{
    QString fileName;
    QString reason; // a German sentence
};

struct Outcome
{
    int copied = 0;
    int total = 0;
    QStringList copiedNames;
    QList<Skipped> skipped; // sources that were not fit to replace a target
    QString error;          // set when a file stopped the run; files copied before stay
};

// Asked for each target that exists already; false skips that file.
using ReplaceQuestion = std::function<bool(const QString& fileName)>;

// Copies every file of the list that exists in `fromDir` into `toDir`, in
// bounded pieces. `rejected` maps file names to the reason they must not
// replace their target: those are left out without a question.
Outcome copyKeyrings(const QString& fromDir, const QString& toDir,
                     const ReplaceQuestion& replaceExisting,
                     const QHash<QString, QString>& rejected = {});

// Whether a backed-up keyring file is fit to replace the one in the home.
// gpg1 lists a cut-off keyring, an empty one and a trust database cut at
// a record without complaint, so the file's own structure is checked
// first: OpenPGP packets that end exactly at the end of the file and begin
// with a key, or whole trust records behind the trust database's version
// record. Then gpg1 has to read a copy of it in a home of its own.
// Empty when fit, otherwise the reason as a German sentence.
QString structureProblem(const QString& fileName, const QString& path);
// The gpg run that reads `path` as `fileName` in `scratchHome` (an empty
// folder that gets a copy of the file), or an empty command when the copy
// could not be made.
Command readabilityCheck(const QString& gpgDir, const QString& fileName, const QString& path,
                         const QString& scratchHome);
QString readabilityProblem(const QString& fileName, const RunResult& run);
// gpg1 lists a key whatever it lacks. So the packets gpg parses in the
// scratch copy (`path` there) must make whole keys: each with a user ID,
// each user ID and subkey with a signature by its own key, each secret key
// with a secret subkey (the one that decrypts), and nothing after the last
// key. An empty command for the trust database, which holds no keys.
Command packetListing(const QString& gpgDir, const QString& fileName, const QString& scratchHome);
QString completenessProblem(const QString& fileName, const RunResult& run);

QString replaceQuestion(const QString& fileName);
QString backupReport(const Outcome& outcome, const QString& backupDir);
QString restoreReport(const Outcome& outcome, const QString& homeDir);

inline const QString BackupPrompt = QStringLiteral("Sicherungsverzeicnis wählen...");
inline const QString RestorePrompt = QStringLiteral("Sicherungsverzeichnis wählen...");

inline const QString EmptyReason = QStringLiteral("Die gesicherte Datei ist leer.");
inline const QString DamagedReason =
    QStringLiteral("Die gesicherte Datei ist unvollständig oder beschädigt.");
inline const QString UnreadableReason =
    QStringLiteral("GnuPG kann die gesicherte Datei nicht lesen.");
inline const QString NoSecretKeyReason =
    QStringLiteral("Die gesicherte Datei enthält keinen privaten Schlüssel.");
inline const QString NoPublicKeyReason =
    QStringLiteral("Die gesicherte Datei enthält keinen öffentlichen Schlüssel.");
inline const QString NoUserIdReason =
    QStringLiteral("Ein Schlüssel der gesicherten Datei hat keine Benutzerkennung.");
inline const QString NoSecretSubkeyReason =
    QStringLiteral("Einem privaten Schlüssel der gesicherten Datei fehlt der Unterschlüssel "
                   "zum Entschlüsseln.");
// "Datei <name> wurde nicht wiederhergestellt: <reason>"
QString skippedLine(const Skipped& skipped);
inline const QString PassphraseNote =
    QStringLiteral("Für die privaten Schlüssel gilt wieder die Passphrase, die sie zur Zeit "
                   "der Sicherung hatten.");

} // namespace KeyringBackup
