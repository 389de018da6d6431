#pragma once

#include "CommandBase.h"
#include "GpgCommands.h"

// A received document to decrypt, as the decrypt window gives it.
struct DecryptRequest
{
    QString encryptedPath;
    QString outputFolder;
    QString outputName;
    bool openAfterwards = false;
};

// Decrypts in gpg's terminal, where gpg asks for the passphrase, opens the
// result with the desktop's program and remembers its folder.
class DecryptFileCommand final : public CommandBase
{
    Q_OBJECT
public:
    DecryptFileCommand(Prompts& prompts, Runner& runner, CommandView& view, GpgCommands gpg,
                       DecryptRequest request, QObject* parent = nullptr);

    // Whether the window closes now; not when the run was refused.
    bool closesWindow() const { return m_closesWindow; }

    static const QString SameFileMessage;
    static const QString CannotOpenMessage;

private:
    void begin() override;
    void openResult();

    GpgCommands m_gpg;
    DecryptRequest m_request;
    QString m_outputPath;
    bool m_closesWindow = false;
};
