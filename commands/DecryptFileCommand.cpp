#include "DecryptFileCommand.h"

#include "NameProposal.h"
#include "Prompts.h"
#include "Settings.h"
#include "SettingsError.h"

#include <QFile>
#include <QFileInfo>

const QString DecryptFileCommand::SameFileMessage =
    QStringLiteral("Die entschlüsselte Datei würde das verschlüsselte Dokument überschreiben.\n"
                   "Bitte wählen Sie einen anderen Dateinamen oder Ordner.");

const QString DecryptFileCommand::CannotOpenMessage =
    QStringLiteral("Datei kann nicht geöffnet werden!");

DecryptFileCommand::DecryptFileCommand(Prompts& prompts, Runner& runner, CommandView& view,
                                       GpgCommands gpg, DecryptRequest request, QObject* parent)
    : CommandBase(prompts, runner, view, parent), m_gpg(std::move(gpg)),
      m_request(std::move(request))
{
}

void DecryptFileCommand::begin()
{
    m_outputPath = NameProposal::outputPath(m_request.outputFolder, m_request.outputName);

    // gpg would ask whether to overwrite, and a "yes" there destroys the
    // received document itself.
    const QFileInfo target(m_outputPath);
    if (target.exists() &&
        target.canonicalFilePath() == QFileInfo(m_request.encryptedPath).canonicalFilePath()) {
        prompts().message(dialogParent(), SameFileMessage);
        finish();
        return;
    }
    const bool existedBefore = target.exists();
    m_closesWindow = true;

    // gpg asks for the passphrase in its own terminal; whatever went wrong
    // there, the user has read it before the window goes on.
    run(JobSpec::terminal(m_gpg.decrypt(m_request.encryptedPath, m_outputPath)),
        [this, existedBefore](const RunResult& result) {
            const bool decrypted = result.succeeded() && QFileInfo(m_outputPath).isFile();
            // A failed run may leave the start of a file (wrong passphrase,
            // full disk); a file that was there before is never ours to remove.
            if (!decrypted && !existedBefore && QFileInfo(m_outputPath).isFile())
                QFile::remove(m_outputPath);
            if (!m_request.openAfterwards) {
                finish();
            } else if (!decrypted) {
                prompts().message(dialogParent(), CannotOpenMessage);
                finish();
            } else {
                openResult();
            }
        });
}

void DecryptFileCommand::openResult()
{
    run(JobSpec::open(m_outputPath), [this](const RunResult& opened) {
        if (opened.succeeded()) {
            // The document is open; a refused write must not keep the window.
            try {
                Settings::setLastDecryptDir(m_request.outputFolder);
            } catch (const SettingsError& error) {
                prompts().error(dialogParent(), error.message());
            }
        } else {
            prompts().message(dialogParent(), CannotOpenMessage);
        }
        finish();
    });
}
