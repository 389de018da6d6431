/*
 * Runs keyring backup and restore as one routine that differs only in copy direction, prompt and
 * report. The user picks a folder. For a restore, the files in that folder are first checked
 * against gpg. The keyring files are then copied with a replace question per file, and the outcome
 * is shown as a message, or as an error when files were skipped or the copy failed.
 */
#include "KeyringBackupFlow.h"

#include "KeyringBackup.h"
#include "Prompts.h"
#include "Settings.h"

namespace KeyringBackupFlow {

namespace {

using Report = QString (*)(const KeyringBackup::Outcome&, const QString&);

// `reportDir` is the folder the result text names.
void run(QWidget* parent, const QString& prompt, bool intoChosen, const QString& homeDir,
         Report report)
{
    Prompts& prompts = Prompts::current();
    const QString chosen = prompts.chooseFolder(parent, prompt, QString());
    // A cancelled folder dialog gives an empty path and ends the flow before anything is copied.
    if (chosen.isEmpty())
        return;
    const QString& from = intoChosen ? homeDir : chosen;
    const QString& to = intoChosen ? chosen : homeDir;
    // A backup that gpg cannot read must never replace a working keyring.
    const QHash<QString, QString> unfit =
        intoChosen ? QHash<QString, QString>()
                   : KeyringBackup::unfitFiles(Settings::gpgDir(), chosen);
    const KeyringBackup::Outcome outcome = KeyringBackup::copyKeyrings(
        from, to,
        [&](const QString& name) {
            return prompts.confirm(parent, KeyringBackup::replaceQuestion(name));
        },
        unfit);
    if (!outcome.error.isEmpty()) {
        prompts.error(parent, outcome.error);
        return;
    }
    if (outcome.skipped.isEmpty())
        prompts.message(parent, report(outcome, to));
    else
        prompts.error(parent, report(outcome, to));
}

} // namespace

void backUp(QWidget* parent, const QString& homeDir)
{
    run(parent, KeyringBackup::BackupPrompt, true, homeDir, &KeyringBackup::backupReport);
}

void restore(QWidget* parent, const QString& homeDir)
{
    run(parent, KeyringBackup::RestorePrompt, false, homeDir, &KeyringBackup::restoreReport);
}

} // namespace KeyringBackupFlow
