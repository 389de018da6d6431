#pragma once

#include "CommandBase.h"
#include "KeyringBackup.h"

// The keyring files copied between the home directory and a chosen folder:
// folder choice, a question per file that would be replaced, the result.
class KeyringCopyCommand : public CommandBase
{
    Q_OBJECT
public:
    using Report = QString (*)(const KeyringBackup::Outcome&, const QString&);

protected:
    // `intoChosen`: from the home directory into the chosen folder.
    KeyringCopyCommand(Prompts& prompts, Runner& runner, CommandView& view, QString homeDir,
                       QString prompt, bool intoChosen, Report report, QObject* parent);

private:
    void begin() override;

    QString m_homeDir;
    QString m_prompt;
    bool m_intoChosen = false;
    Report m_report = nullptr;
};

class BackUpKeyringsCommand final : public KeyringCopyCommand
{
    Q_OBJECT
public:
    BackUpKeyringsCommand(Prompts& prompts, Runner& runner, CommandView& view, QString homeDir,
                          QObject* parent = nullptr);
};

class RestoreKeyringsCommand final : public KeyringCopyCommand
{
    Q_OBJECT
public:
    RestoreKeyringsCommand(Prompts& prompts, Runner& runner, CommandView& view, QString homeDir,
                           QObject* parent = nullptr);
};
