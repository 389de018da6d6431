#pragma once

#include "CommandBase.h"
#include "GpgCommands.h"
#include "NewKeyLogic.h"

#include <memory>

// The new-key window as the generation sees it.
class NewKeyView : public CommandView
{
public:
    virtual NewKeyLogic::Entries entries() const = 0;
    virtual void clearLog() = 0;
    virtual void log(const QString& line) = 0;
    // The progress bar: back to the start of its nine steps, one step on.
    virtual void resetProgress() = 0;
    virtual void step() = 0;
    // After a failed check: the field concerned gets the focus, the
    // progress goes back to nothing.
    virtual void showCheckFailure(NewKeyLogic::Field field) = 0;
    virtual void showLog() = 0;
    virtual void setCommandsEnabled(bool enabled) = 0;
    // Empties the entries and puts the focus on the first.
    virtual void clearEntries() = 0;
};

// Checks the entries against the keyring, writes the parameter file, has
// gpg generate the pair, removes the file, imports the office key beside gpg
// and lists the keyring, logging each step.
class GenerateKeyCommand final : public CommandBase
{
    Q_OBJECT
public:
    GenerateKeyCommand(Prompts& prompts, Runner& runner, NewKeyView& view, GpgCommands gpg,
                       QObject* parent = nullptr);
    ~GenerateKeyCommand() override;

    // A key pair was made and the office key imported without complaint.
    bool imported() const { return m_imported; }
    bool generated() const { return m_generated; }

private:
    void begin() override;
    void generate();
    void importOfficeKey();
    void listKeys();
    void logLines(const QStringList& lines);
    void end();

    NewKeyView& m_view;
    GpgCommands m_gpg;
    QString m_parameterFile;
    // The file holds the passphrase: it goes, however the command ends.
    std::unique_ptr<NewKeyLogic::FileRemover> m_remover;
    bool m_generated = false;
    bool m_imported = false;
};
