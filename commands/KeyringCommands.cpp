/*
 * Copies the keyring files between the home directory and a folder the user picks, as one chain of
 * asynchronous steps: begin() asks for the folder, checkNext() takes the queued file names one by
 * one, and for a restore each file goes through a gpg readability run and then checkPackets().
 * Each run's callback re-enters checkNext(), so only one gpg run is ever in flight. Every reason
 * found goes into m_unfit, which copy() hands to KeyringBackup::copyKeyrings once the queue is
 * empty. The scratch folder lives from a file's readability run until its packet listing has
 * answered.
 */
#include "KeyringCommands.h"

#include "Prompts.h"
#include "RegularFile.h"

#include <QFileInfo>
#include <QTemporaryDir>

KeyringCopyCommand::KeyringCopyCommand(Prompts& prompts, Runner& runner, CommandView& view,
                                       QString homeDir, QString gpgDir, QString prompt,
                                       bool intoChosen, Report report, QObject* parent)
    : CommandBase(prompts, runner, view, parent), m_homeDir(std::move(homeDir)),
      m_gpgDir(std::move(gpgDir)), m_prompt(std::move(prompt)), m_intoChosen(intoChosen),
      m_report(report)
{
}

KeyringCopyCommand::~KeyringCopyCommand() = default;

void KeyringCopyCommand::begin()
{
    // An empty answer means the user cancelled; the command ends without copying anything.
    m_chosen = prompts().chooseFolder(dialogParent(), m_prompt, QString());
    if (m_chosen.isEmpty()) {
        finish();
        return;
    }
    m_unfit.clear();
    // Only a restore fills the queue, so a backup goes straight through checkNext() to copy().
    m_unchecked = m_intoChosen ? QStringList() : KeyringBackup::fileNames();
    checkNext();
}

void KeyringCopyCommand::checkNext()
{
    while (!m_unchecked.isEmpty()) {
        const QString name = m_unchecked.takeFirst();
        const QString path = m_chosen + QLatin1Char('/') + name;
        const QFileInfo info(path);
        // A name missing from the folder is skipped unmarked, but a dangling link still reaches
        // the type check and is marked as not regular.
        if (!info.exists() && !info.isSymLink())
            continue;
        // Only the type is looked at: a pipe or a device is never opened.
        if (!info.isFile()) {
            m_unfit.insert(name, RegularFile::notRegularText(path));
            continue;
        }
        // What cannot be read at all stops the copy with the system's reason.
        if (!info.isReadable())
            continue;
        const QString problem = KeyringBackup::structureProblem(name, path);
        if (!problem.isEmpty()) {
            m_unfit.insert(name, problem);
            continue;
        }
        // Each file gets a fresh scratch folder; assigning it destroys the previous one, and the
        // folder is kept until checkPackets() answers because the listing reads from it.
        m_scratch = std::make_unique<QTemporaryDir>();
        const Command check =
            m_scratch->isValid()
                ? KeyringBackup::readabilityCheck(m_gpgDir, name, path, m_scratch->path())
                : Command();
        // An empty program means no check could be built, whether from an invalid scratch folder
        // or from readabilityCheck itself, and the file is marked unreadable instead of being let
        // through.
        if (check.program().isEmpty()) {
            m_unfit.insert(name, KeyringBackup::UnreadableReason);
            continue;
        }
        run(JobSpec::captured(check, {CommandRunner::QuickTimeoutMs, 0}),
            [this, name](const RunResult& result) {
                const QString unreadable = KeyringBackup::readabilityProblem(name, result);
                if (!unreadable.isEmpty()) {
                    m_scratch.reset();
                    m_unfit.insert(name, unreadable);
                    checkNext();
                    return;
                }
                checkPackets(name);
            });
        // The loop stops here and the callback resumes it, so the next name is checked only after
        // this run has answered.
        return;
    }
    copy();
}

void KeyringCopyCommand::checkPackets(const QString& name)
{
    const Command listing = KeyringBackup::packetListing(m_gpgDir, name, m_scratch->path());
    // When no listing can be built, the file is not marked and checking moves on.
    if (listing.program().isEmpty()) {
        m_scratch.reset();
        checkNext();
        return;
    }
    run(JobSpec::captured(listing), [this, name](const RunResult& result) {
        m_scratch.reset();
        const QString incomplete = KeyringBackup::completenessProblem(name, result);
        if (!incomplete.isEmpty())
            m_unfit.insert(name, incomplete);
        checkNext();
    });
}

void KeyringCopyCommand::copy()
{
    // The folder the result text names is the one copied into.
    const QString& from = m_intoChosen ? m_homeDir : m_chosen;
    const QString& to = m_intoChosen ? m_chosen : m_homeDir;
    // The replace question goes through the prompts for each name, and m_unfit lets copyKeyrings
    // act on the files found unfit.
    const KeyringBackup::Outcome outcome = KeyringBackup::copyKeyrings(
        from, to,
        [this](const QString& name) {
            return prompts().confirm(dialogParent(), KeyringBackup::replaceQuestion(name));
        },
        m_unfit);
    // A copy that skipped files shows its report in the error box, and only one with nothing
    // skipped shows it as a plain message.
    if (!outcome.error.isEmpty())
        prompts().error(dialogParent(), outcome.error);
    else if (outcome.skipped.isEmpty())
        prompts().message(dialogParent(), m_report(outcome, to));
    else
        prompts().error(dialogParent(), m_report(outcome, to));
    finish();
}

// An empty gpgDir and intoChosen set: the home keyrings go into the chosen folder with no gpg
// checks.
BackUpKeyringsCommand::BackUpKeyringsCommand(Prompts& prompts, Runner& runner, CommandView& view,
                                             QString homeDir, QObject* parent)
    : KeyringCopyCommand(prompts, runner, view, std::move(homeDir), QString(),
                         KeyringBackup::BackupPrompt, true, &KeyringBackup::backupReport, parent)
{
}

// intoChosen unset, so every known keyring file in the chosen folder is checked by this gpg before
// copy() runs.
RestoreKeyringsCommand::RestoreKeyringsCommand(Prompts& prompts, Runner& runner, CommandView& view,
                                               QString homeDir, QString gpgDir, QObject* parent)
    : KeyringCopyCommand(prompts, runner, view, std::move(homeDir), std::move(gpgDir),
                         KeyringBackup::RestorePrompt, false, &KeyringBackup::restoreReport, parent)
{
}
