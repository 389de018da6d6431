#include "DecryptFileCommand.h"

#include "Log.h"
#include "NameProposal.h"
#include "OpenFailure.h"
#include "Prompts.h"
#include "Settings.h"
#include "SettingsError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

const QString DecryptFileCommand::SameFileMessage =
    QStringLiteral("Die entschlüsselte Datei würde das verschlüsselte Dokument überschreiben.\n"
                   "Bitte wählen Sie einen anderen Dateinamen oder Ordner.");

DecryptFileCommand::DecryptFileCommand(Prompts& prompts, Runner& runner, CommandView& view,
                                       GpgCommands gpg, DecryptRequest request, QObject* parent)
    : CommandBase(prompts, runner, view, parent), m_gpg(std::move(gpg)),
      m_request(std::move(request))
{
}

DecryptFileCommand::~DecryptFileCommand() = default;

void DecryptFileCommand::begin()
{
    const QString outputPath =
        NameProposal::outputPath(m_request.outputFolder, m_request.outputName);

    // A "yes" to replacing the received document would destroy it.
    const QFileInfo target(outputPath);
    if (target.exists() &&
        target.canonicalFilePath() == QFileInfo(m_request.encryptedPath).canonicalFilePath()) {
        prompts().message(dialogParent(), SameFileMessage);
        finish();
        return;
    }

    m_plan = std::make_unique<Decryption::Target>(outputPath);
    // Said before gpg asks for the passphrase, which would be typed in vain.
    if (!m_plan->folderExists()) {
        prompts().message(dialogParent(),
                          Decryption::failureMessage(Decryption::Outcome::FolderMissing,
                                                     m_request.encryptedPath, m_plan->folder()));
        finish();
        return;
    }
    // Asked here, so gpg never meets an existing file: it writes beside it,
    // and an older file gives way only to a complete new one.
    if (m_plan->targetExists() &&
        !prompts().confirm(dialogParent(), Decryption::overwriteQuestion(outputPath),
                           Prompts::Preset::No)) {
        finish();
        return;
    }

    m_statusDir = std::make_unique<QTemporaryDir>();
    const QString statusFile =
        m_statusDir->isValid() ? m_statusDir->filePath(QStringLiteral("status")) : QString();
    // gpg asks for the passphrase in its own terminal. The practice's
    // documents are its user's alone, wherever the output folder is.
    run(JobSpec::terminal(
            m_gpg.decrypt(m_request.encryptedPath, m_plan->temporaryPath(), statusFile))
            .withOwnerOnlyFiles(),
        [this](const RunResult& result) { decrypted(result); });
}

QStringList DecryptFileCommand::statusLines() const
{
    if (!m_statusDir || !m_statusDir->isValid())
        return {};
    QFile file(m_statusDir->filePath(QStringLiteral("status")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void DecryptFileCommand::decrypted(const RunResult& gpgRun)
{
    const Decryption::Outcome outcome = Decryption::classify(
        gpgRun, statusLines(),
        {m_plan->written(), QFileInfo(m_request.encryptedPath).isFile(), m_plan->folderExists()});
    if (outcome != Decryption::Outcome::Decrypted) {
        // Nothing was saved; the window stays for another try.
        m_plan->discard();
        prompts().message(dialogParent(), Decryption::failureMessage(
                                              outcome, m_request.encryptedPath, m_plan->folder()));
        finish();
        return;
    }
    QString error;
    if (!m_plan->install(&error)) {
        prompts().message(dialogParent(), Decryption::notInstalledMessage(m_plan->path(), error));
        finish();
        return;
    }
    m_closesWindow = true;
    m_decryptedPath = m_plan->path();
    qCInfo(lcFiles).noquote() << "decrypted" << QDir::toNativeSeparators(m_request.encryptedPath)
                              << "to" << QDir::toNativeSeparators(m_decryptedPath);
    if (!m_request.openAfterwards) {
        finish();
        return;
    }
    run(JobSpec::open(m_plan->path()), [this](const RunResult& result) { opened(result); });
}

void DecryptFileCommand::opened(const RunResult& opening)
{
    if (opening.succeeded()) {
        // The document is open; a refused write must not keep the window.
        try {
            Settings::setLastDecryptDir(m_request.outputFolder);
        } catch (const SettingsError& settingsError) {
            prompts().error(dialogParent(), settingsError.message());
        }
        finish();
        return;
    }
    if (!prompts().confirm(dialogParent(), Decryption::notOpenedQuestion(m_plan->path()))) {
        finish();
        return;
    }
    run(JobSpec::open(m_plan->folder()), [this](const RunResult& folder) {
        if (!folder.succeeded())
            prompts().message(
                dialogParent(),
                OpenFailure::message(m_plan->folder(), OpenFailure::Target::Folder, folder));
        finish();
    });
}
