#pragma once

#include "CommandBase.h"
#include "KeyringBackup.h"

#include <QHash>
#include <QStringList>
#include <memory>

class QTemporaryDir;

// The keyring files copied between the home directory and a chosen folder:
// folder choice, a question per file that would be replaced, the result.
class KeyringCopyCommand : public CommandBase
{
    Q_OBJECT
public:
    using Report = QString (*)(const KeyringBackup::Outcome&, const QString&);
    ~KeyringCopyCommand() override;

protected:
    // `intoChosen`: from the home directory into the chosen folder. A
    // restore (`gpgDir` set) first checks that gpg can use each file.
    KeyringCopyCommand(Prompts& prompts, Runner& runner, CommandView& view, QString homeDir,
                       QString gpgDir, QString prompt, bool intoChosen, Report report,
                       QObject* parent);

private:
    void begin() override;
    // Checks the next backed-up file; copies when all are checked.
    void checkNext();
    void checkPackets(const QString& name);
    void copy();

    QString m_homeDir;
    QString m_gpgDir;
    QString m_prompt;
    bool m_intoChosen = false;
    Report m_report = nullptr;
    QString m_chosen;
    QStringList m_unchecked;
    // A backup that gpg cannot read must never replace a working keyring.
    QHash<QString, QString> m_unfit;
    std::unique_ptr<QTemporaryDir> m_scratch;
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
    // `gpgDir`: the gpg that reads each backed-up file before it may
    // replace a working one.
    RestoreKeyringsCommand(Prompts& prompts, Runner& runner, CommandView& view, QString homeDir,
                           QString gpgDir, QObject* parent = nullptr);
};
