#pragma once

#include "CommandRunner.h"
#include "GpgCommands.h"

#include <QString>
#include <QStringList>

// Exporting a key of the list into <home>/export and the texts the key
// manager writes about it.
namespace KeyExport {

enum class Kind
{
    Public,
    Secret
};

QString exportDir(const QString& homeDir);
// "<key>_pubkey.asc" or "<key>_sec_key.asc".
QString fileName(Kind kind, const QString& key);
QString exportedFile(Kind kind, const QString& homeDir, const QString& key);

// The user ID of the row below a key's row: its line without the "uid" tag,
// leading blanks kept.
QString userIdFromRow(const QString& rowBelow);

struct Outcome
{
    enum class Status
    {
        Exported,      // gpg ended with 0 and the file is there
        FolderMissing, // the export folder could not be created
        Failed         // gpg could not run, failed, or left no file
    };
    Status status = Status::Failed;
    Command command; // the export's gpg run
    RunResult run;
    QString file;
    QString error; // the message box text for FolderMissing
    bool exported() const { return status == Status::Exported; }
};

// Creates the export folder when missing and removes an earlier export of
// the key so gpg never meets its output file; the outcome names the file
// and the run that writes it (or says FolderMissing). A secret key's run is
// to make its file owner-only (JobSpec::withOwnerOnlyFiles).
Outcome prepare(Kind kind, const GpgCommands& gpg, const QString& key);

// After the run: exported when gpg ended with 0 and left the file; a secret
// key's file is made owner-only before it counts as exported.
void conclude(Kind kind, Outcome& outcome, const RunResult& run);

// The memo after a run: gpg's lines (or `before` when gpg did not start),
// then, for a failed export, the line saying so.
QStringList memoLines(const Outcome& outcome, const QStringList& before);

inline const QString NotExportedLine =
    QStringLiteral("----> Schlüssel konnte nicht exportiert werden!");

// Memo line of an export left in the export folder.
QString writtenLine(Kind kind, const QString& homeDir, const QString& key);
// Memo line of a copy into a chosen folder.
QString savedLine(Kind kind, const QString& folder, const QString& key);
// Message box after the public key was saved to a chosen folder.
QString savedMessage(const QString& folder, const QString& key);
// The closing lines after the fingerprint form of an exported key.
QStringList formPrintedLines();

inline const QString FolderPrompt = QStringLiteral("Verzeicnis wählen...");

// Owner-only permissions of a secret key's file.
inline constexpr unsigned SecretFileMode = 0600;

} // namespace KeyExport
