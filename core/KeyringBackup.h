#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// Copies the classic keyring files between the GnuPG home and a folder the
// user chose, in either direction. Each target is replaced as a whole or
// not at all; the secret keyring stays readable by its owner only.
namespace KeyringBackup {

// The files, in the order they are copied; their number is the total the
// result texts report.
const QStringList& fileNames();

struct Outcome
{
    int copied = 0;
    int total = 0;
    QString error; // set when a file stopped the run; files copied before stay
};

// Asked for each target that exists already; false skips that file.
using ReplaceQuestion = std::function<bool(const QString& fileName)>;

// Copies every file of the list that exists in `fromDir` into `toDir`.
Outcome copyKeyrings(const QString& fromDir, const QString& toDir,
                     const ReplaceQuestion& replaceExisting);

QString replaceQuestion(const QString& fileName);
QString backupReport(const Outcome& outcome, const QString& backupDir);
QString restoreReport(const Outcome& outcome, const QString& homeDir);

inline const QString BackupPrompt = QStringLiteral("Sicherungsverzeicnis wählen...");
inline const QString RestorePrompt = QStringLiteral("Sicherungsverzeichnis wählen...");

} // namespace KeyringBackup
