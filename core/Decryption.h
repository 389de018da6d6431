#pragma once

#include "CommandRunner.h"

#include <QString>
#include <QStringList>

// The decisions around one decryption run that need no window and do not care
// how gpg is run: where gpg writes, how its end is read, and how the new file
// takes the place of the one the user named.
namespace Decryption {

// gpg writes into a new file beside the target; only a run that ended well
// puts it in place, so an older file of that name survives any failure.
class Target
{
public:
    // Picks a name beside `path` that does not exist yet.
    explicit Target(QString path);

    const QString& path() const { return m_path; }
    const QString& temporaryPath() const { return m_temporary; }
    QString folder() const;

    // A file (or anything else) already stands under the target's name.
    bool targetExists() const;
    bool folderExists() const;
    // gpg has written the new file.
    bool written() const;

    // Flushes the new file to disk and renames it over the target; on
    // failure the target is untouched, the new file gone and `error` says why.
    bool install(QString* error = nullptr);
    // Removes whatever a failed run left under the temporary name.
    void discard();

private:
    QString m_path;
    QString m_temporary;
};

enum class Outcome
{
    Decrypted,
    NotStarted,
    Cancelled,
    BadPassphrase,
    NoSecretKey,
    NotEncrypted,
    DocumentMissing,
    FolderMissing,
    Failed
};

// What the files looked like after the run.
struct Files
{
    bool outputWritten = false;
    bool documentExists = true;
    bool folderExists = true;
};

// Reads gpg's end: its exit, the lines of its status file ("[GNUPG:] ...")
// and the files. A run counts only when gpg exited 0 and wrote the output:
// gpg1 also exits 0 when it wrote nothing.
Outcome classify(const RunResult& run, const QStringList& statusLines, const Files& files);

// The message for a run that did not decrypt; empty for Decrypted.
QString failureMessage(Outcome outcome, const QString& document, const QString& folder);

// Asked before gpg starts when the target exists.
QString overwriteQuestion(const QString& path);
// The decrypted file stands, but the desktop could not open it.
QString notOpenedQuestion(const QString& path);
QString notInstalledMessage(const QString& path, const QString& reason);

} // namespace Decryption
