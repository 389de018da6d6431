#include "KeyringCommands.h"

#include "Prompts.h"

KeyringCopyCommand::KeyringCopyCommand(Prompts& prompts, Runner& runner, CommandView& view,
                                       QString homeDir, QString prompt, bool intoChosen,
                                       Report report, QObject* parent)
    : CommandBase(prompts, runner, view, parent), m_homeDir(std::move(homeDir)),
      m_prompt(std::move(prompt)), m_intoChosen(intoChosen), m_report(report)
{
}

void KeyringCopyCommand::begin()
{
    const QString chosen = prompts().chooseFolder(dialogParent(), m_prompt, QString());
    if (chosen.isEmpty()) {
        finish();
        return;
    }
    // The folder the result text names is the one copied into.
    const QString& from = m_intoChosen ? m_homeDir : chosen;
    const QString& to = m_intoChosen ? chosen : m_homeDir;
    const KeyringBackup::Outcome outcome =
        KeyringBackup::copyKeyrings(from, to, [this](const QString& name) {
            return prompts().confirm(dialogParent(), KeyringBackup::replaceQuestion(name));
        });
    if (!outcome.error.isEmpty())
        prompts().error(dialogParent(), outcome.error);
    else
        prompts().message(dialogParent(), m_report(outcome, to));
    finish();
}

BackUpKeyringsCommand::BackUpKeyringsCommand(Prompts& prompts, Runner& runner, CommandView& view,
                                             QString homeDir, QObject* parent)
    : KeyringCopyCommand(prompts, runner, view, std::move(homeDir), KeyringBackup::BackupPrompt,
                         true, &KeyringBackup::backupReport, parent)
{
}

RestoreKeyringsCommand::RestoreKeyringsCommand(Prompts& prompts, Runner& runner, CommandView& view,
                                               QString homeDir, QObject* parent)
    : KeyringCopyCommand(prompts, runner, view, std::move(homeDir), KeyringBackup::RestorePrompt,
                         false, &KeyringBackup::restoreReport, parent)
{
}
