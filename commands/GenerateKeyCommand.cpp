/*
 * Generates a key pair as a chain of gpg runs, each continued from the event loop: a public key
 * listing for the entries' check, the generation from a parameter file, the office key's import
 * when its file exists, and a last listing. Each stage moves the progress bar; on the full path
 * begin, the check, the generation, the file's removal, the import's start and result, the listing
 * and the two closing lines make nine steps. Every path after the parameter file was written ends
 * in end, which re-enables the commands that generate disabled.
 */
#include "GenerateKeyCommand.h"

#include "Prompts.h"

#include <QFile>
#include <QFileInfo>

using namespace NewKeyLogic;

GenerateKeyCommand::GenerateKeyCommand(Prompts& prompts, Runner& runner, NewKeyView& view,
                                       GpgCommands gpg, QObject* parent)
    : CommandBase(prompts, runner, view, parent), m_view(view), m_gpg(std::move(gpg))
{
}

GenerateKeyCommand::~GenerateKeyCommand() = default;

void GenerateKeyCommand::begin()
{
    m_view.clearLog();
    m_parameterFile = createFilePath(m_gpg.homeDir());
    m_view.resetProgress();
    m_view.step();
    // A listing that cannot be run leaves only the duplicate test without data.
    run(JobSpec::captured(m_gpg.listPublicKeys(), {CommandRunner::QuickTimeoutMs, 0}),
        [this](const RunResult& listing) {
            // check compares the entries with the listing's lines; a failure focuses the field it
            // names and ends the command before any file is written.
            const CheckResult result = check(m_view.entries(), listing.lines);
            if (!result.ok()) {
                prompts().message(dialogParent(), result.message);
                m_view.showCheckFailure(result.focus);
                finish();
                return;
            }
            m_view.step();
            generate();
        });
}

void GenerateKeyCommand::generate()
{
    m_remover = std::make_unique<FileRemover>(m_parameterFile);
    // If the file cannot be written the command ends without end: the commands were never
    // disabled, and the entries stay for another try.
    if (!writePrivateFile(m_parameterFile, createFileContent(m_view.entries()))) {
        prompts().message(dialogParent(),
                          QStringLiteral("----> Fehler beim erstellen der Eingabedatei"));
        m_view.step();
        m_remover.reset();
        finish();
        return;
    }
    m_view.setCommandsEnabled(false);
    m_view.showLog();
    m_view.clearLog();
    m_view.log(openingLine());
    m_view.log(QString());
    run(JobSpec::captured(m_gpg.generateKey(m_parameterFile)), [this](const RunResult& generation) {
        if (generation.started()) {
            m_view.step();
            logLines(generation.lines);
            m_generated = generation.succeeded();
        }
        // The parameter file is removed as soon as gpg returns, whether or not gpg started, and
        // before the import and listing run.
        if (QFileInfo::exists(m_parameterFile)) {
            QFile::remove(m_parameterFile);
            m_view.step();
        }
        // A run that never started logs neither gpg's lines nor the failure line.
        if (!generation.started()) {
            end();
            return;
        }
        if (!m_generated) {
            m_view.log(QString());
            m_view.log(notGeneratedLine());
            end();
            return;
        }
        m_view.log(QString());
        m_view.log(generatedLine());
        importOfficeKey();
    });
}

void GenerateKeyCommand::importOfficeKey()
{
    const QString keyFile = signKeyPath(m_gpg.gpgDir());
    // Without the office key file the import is skipped, m_imported stays false and the listing
    // still runs.
    if (!QFileInfo::exists(keyFile)) {
        listKeys();
        return;
    }
    m_view.log(QString());
    m_view.log(importLine());
    m_view.log(QString());
    m_view.step();
    run(JobSpec::captured(m_gpg.importKeys(keyFile)), [this](const RunResult& import) {
        if (import.started()) {
            m_view.step();
            logLines(import.lines);
            m_imported = import.succeeded();
            if (!m_imported) {
                m_view.log(QString());
                m_view.log(notImportedLine());
            }
        }
        listKeys();
    });
}

void GenerateKeyCommand::listKeys()
{
    m_view.log(QString());
    m_view.log(listingLine());
    m_view.log(QString());
    run(JobSpec::captured(m_gpg.listKeysAfterGeneration()), [this](const RunResult& listing) {
        if (listing.started()) {
            m_view.step();
            logLines(listing.lines);
        }
        // The closing lines are logged even when the listing did not start.
        m_view.log(finishedLine());
        m_view.step();
        m_view.log(QString());
        m_view.log(successLine());
        m_view.step();
        end();
    });
}

void GenerateKeyCommand::logLines(const QStringList& lines)
{
    for (const QString& line : lines)
        m_view.log(line);
}

void GenerateKeyCommand::end()
{
    m_remover.reset();
    m_view.clearEntries();
    m_view.setCommandsEnabled(true);
    finish();
}
