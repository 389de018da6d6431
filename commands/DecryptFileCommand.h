#pragma once

#include "CommandBase.h"
#include "Decryption.h"
#include "GpgCommands.h"

#include <memory>

class QTemporaryDir;

// A received document to decrypt, as the decrypt window gives it.
struct DecryptRequest
{
    QString encryptedPath;
    QString outputFolder;
    QString outputName;
    bool openAfterwards = false;
};

// Decrypts in gpg's terminal, where gpg asks for the passphrase, into a new
// file beside the target that takes its place only after a run that ended
// well; then opens it with the desktop's program and remembers its folder.
class DecryptFileCommand final : public CommandBase
{
    Q_OBJECT
public:
    DecryptFileCommand(Prompts& prompts, Runner& runner, CommandView& view, GpgCommands gpg,
                       DecryptRequest request, QObject* parent = nullptr);
    ~DecryptFileCommand() override;

    // Whether the window closes now: the file is decrypted and in place.
    // A refused or failed run keeps the window for another try.
    bool closesWindow() const { return m_closesWindow; }
    // Where the decrypted document now lies; empty until it is in place.
    QString decryptedPath() const { return m_decryptedPath; }

    // Shown instead of a run whose output would replace the encrypted file.
    static const QString SameFileMessage;

private:
    void begin() override;
    void decrypted(const RunResult& gpgRun);
    void opened(const RunResult& opening);
    QStringList statusLines() const;

    GpgCommands m_gpg;
    DecryptRequest m_request;
    std::unique_ptr<Decryption::Target> m_plan;
    std::unique_ptr<QTemporaryDir> m_statusDir;
    bool m_closesWindow = false;
    QString m_decryptedPath;
};
