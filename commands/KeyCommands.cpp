/*
 * Implements the key window's commands; each asks through the prompts, hands gpg runs to run() and
 * reports into the view's memo lines before finishing. Deleting a pair chains three gpg runs,
 * secret key, secret listing, public key, and ends in one place that resets the console colors and
 * refreshes the listing. The public export and the fingerprint form share a KeyExportState whose
 * exported flag decides whether the form follows, and the form command can start an export as its
 * child. Both exports copy through copyExportToChosenFolder.
 */
#include "KeyCommands.h"

#include "AtomicFile.h"
#include "KeyListing.h"
#include "KeyringBackup.h"
#include "NetworkState.h"
#include "Prompts.h"

#include <QFile>
#include <QFileInfo>

namespace {
const QString DeleteQuestion = QStringLiteral("Soll dieser Schlüssel wirklich gelöscht werden?");
const QString PassphraseQuestion =
    QStringLiteral("Soll das Passwort für diesen Schlüssel wirklich geändert werden?");
const QString ExportedQuestion =
    QStringLiteral("Wurde der öffentliche Schlüssel schon exportiert?");
} // namespace

// Returns the chosen folder once the copy lies there, else an empty string; *cancelled tells a
// closed chooser (true) from a copy that did not arrive (false), and only the latter can have
// shown an error box.
QString copyExportToChosenFolder(Prompts& prompts, QWidget* parent, KeyExport::Kind kind,
                                 const QString& key, const QString& file, bool* cancelled)
{
    const QString folder = prompts.chooseFolder(parent, KeyExport::FolderPrompt, QString());
    *cancelled = folder.isEmpty();
    if (folder.isEmpty())
        return QString();
    const QString target = folder + QLatin1Char('/') + KeyExport::fileName(kind, key);
    QString error;
    // Only a secret key's copy is given KeyExport::SecretFileMode; a public copy passes no mode.
    const std::optional<unsigned> mode = kind == KeyExport::Kind::Secret
                                             ? std::optional<unsigned>(KeyExport::SecretFileMode)
                                             : std::nullopt;
    if (!copyFileAtomically(file, target, KeyringBackup::MaxKeyringBytes, &error, mode)) {
        prompts.error(parent, error);
        return QString();
    }
    // Even a copy reported as done yields a folder only if the target file now exists.
    return QFileInfo::exists(target) ? folder : QString();
}

DeleteKeyPairCommand::DeleteKeyPairCommand(Prompts& prompts, Runner& runner, KeyView& view,
                                           KeySettings settings, QString key, QString userId,
                                           QObject* parent)
    : CommandBase(prompts, runner, view, parent), m_view(view), m_settings(std::move(settings)),
      m_key(std::move(key)), m_userId(std::move(userId))
{
}

void DeleteKeyPairCommand::begin()
{
    // The question names the key, and Return keeps it: nothing brings a
    // deleted key back.
    const QString userId = m_userId.trimmed();
    // Trimmed first, so a user ID of spaces counts as empty: key ABCD with user ID "  " gives
    // "Schlüssel-ID ABCD", with "Praxis" it gives "Praxis (Schlüssel-ID ABCD)".
    const QString named = userId.isEmpty()
                              ? QStringLiteral("Schlüssel-ID %1").arg(m_key)
                              : QStringLiteral("%1 (Schlüssel-ID %2)").arg(userId, m_key);
    if (!prompts().confirm(dialogParent(), DeleteQuestion + QLatin1Char('\n') + named,
                           Prompts::Preset::No)) {
        finish();
        return;
    }
    m_view.stepBack();
    // The colors are held from here until end resets them, across every gpg run of the deletion; a
    // declined question never sets them.
    m_colors.emplace(m_settings.gpgDir, ConsoleColors::GpgConsoleScheme);
    m_view.setMemoLines({});
    const GpgCommands gpg = m_settings.gpg();
    // The secret key goes first and the public key only once the keyring no longer lists the
    // secret one; gpg is captured by value because the nested run fires after begin has returned.
    run(JobSpec::terminal(gpg.deleteSecretKey(m_key)), [this, gpg](const RunResult& secretRun) {
        if (!secretRun.succeeded()) {
            end({KeyListing::DeletePrivateFailedLine});
            return;
        }
        // gpg1 also ends with 0 when the user declines, so the keyring has
        // the last word on whether the secret key went.
        run(JobSpec::captured(gpg.listSecretKey(m_key), {CommandRunner::QuickTimeoutMs, 0}),
            [this](const RunResult& listed) {
                // A listing that succeeds means the secret key is still there, so the deletion
                // counts as failed; an unsuccessful listing is taken as the key being gone.
                if (listed.succeeded())
                    end({KeyListing::DeletePrivateFailedLine});
                else
                    deletePublicKey();
            });
    });
}

void DeleteKeyPairCommand::deletePublicKey()
{
    run(JobSpec::terminal(m_settings.gpg().deletePublicKey(m_key)),
        [this](const RunResult& publicRun) {
            if (!publicRun.succeeded()) {
                end({KeyListing::DeletePublicFailedLine});
                return;
            }
            // The window ends on the secret listing either way; a public
            // listing started here would only run beside it, unseen.
            end({KeyListing::deletedLine(m_key)});
        });
}

// Every path past the confirmation ends here, so the colors are reset and the listing refreshed
// whatever the memo says.
void DeleteKeyPairCommand::end(const QStringList& memo)
{
    m_colors.reset();
    m_view.setMemoLines(memo);
    m_view.refreshListing(true);
    finish();
}

ChangePassphraseCommand::ChangePassphraseCommand(Prompts& prompts, Runner& runner, KeyView& view,
                                                 KeySettings settings, QString key, bool secretRow,
                                                 QObject* parent)
    : CommandBase(prompts, runner, view, parent), m_view(view), m_settings(std::move(settings)),
      m_key(std::move(key)), m_secretRow(secretRow)
{
}

void ChangePassphraseCommand::begin()
{
    if (!prompts().confirm(dialogParent(), PassphraseQuestion)) {
        finish();
        return;
    }
    m_view.stepBack();
    const QString helpFile = m_settings.gpgDir + QStringLiteral("/passwort.rtf");
    if (QFile::exists(helpFile))
        m_view.showPassphraseHelp(helpFile);

    m_colors.emplace(m_settings.gpgDir, ConsoleColors::GpgConsoleScheme);
    m_view.setMemoLines({});
    // A row that is not a secret key stops here, after the help and the emptied memo, without
    // running gpg.
    if (!m_secretRow) {
        m_colors.reset();
        finish();
        return;
    }
    // A wrong passphrase, or leaving without "save", also ends with 0; only
    // a rewritten secret keyring shows that the passphrase changed.
    const QByteArray before = KeyListing::secretKeyringDigest(m_settings.homeDir);
    run(JobSpec::terminal(m_settings.gpg().changePassphrase(m_key)),
        [this, before](const RunResult& result) {
            m_colors.reset();
            if (result.succeeded() && KeyListing::secretKeyringDigest(m_settings.homeDir) != before)
                m_view.setMemoLines({KeyListing::passwordChangedLine(m_key)});
            else
                m_view.setMemoLines({KeyListing::ChangePasswordFailedLine});
            finish();
        });
}

ImportKeysCommand::ImportKeysCommand(Prompts& prompts, Runner& runner, KeyView& view,
                                     KeySettings settings, QObject* parent)
    : CommandBase(prompts, runner, view, parent), m_view(view), m_settings(std::move(settings))
{
}

void ImportKeysCommand::begin()
{
    // The chooser starts in the export folder below the home folder and offers .asc files; an
    // empty path means the user cancelled, and the command ends without a run.
    const QString file = prompts().chooseOpenFile(
        dialogParent(), m_settings.homeDir + QStringLiteral("/export"), QStringLiteral("(*.asc)"));
    if (file.isEmpty()) {
        finish();
        return;
    }
    run(JobSpec::captured(m_settings.gpg().importKeys(file)), [this](const RunResult& report) {
        // Only a started import refreshes the listing and replaces the memo with gpg's report;
        // otherwise the memo stays as it was.
        if (report.started()) {
            m_view.refreshListing(false);
            m_view.setMemoLines(report.lines);
        }
        finish();
    });
}

ExportPublicKeyCommand::ExportPublicKeyCommand(Prompts& prompts, Runner& runner, KeyView& view,
                                               KeySettings settings, KeyExportState& state,
                                               QString key, QString uid, QStringList fingerprint,
                                               QObject* parent)
    : CommandBase(prompts, runner, view, parent), m_view(view), m_settings(std::move(settings)),
      m_state(state), m_key(std::move(key)), m_uid(std::move(uid)),
      m_fingerprint(std::move(fingerprint))
{
}

void ExportPublicKeyCommand::begin()
{
    m_view.stepBack();
    // Saved before the export's lines replace the memo, for deliver to put back when the form is
    // shown.
    m_memoBefore = m_view.memoLines();
    m_outcome = KeyExport::prepare(KeyExport::Kind::Public, m_settings.gpg(), m_key);
    if (m_outcome.status == KeyExport::Outcome::Status::FolderMissing) {
        prompts().error(dialogParent(), m_outcome.error);
        finish();
        return;
    }
    run(JobSpec::captured(m_outcome.command), [this](const RunResult& result) {
        KeyExport::conclude(KeyExport::Kind::Public, m_outcome, result);
        m_view.setMemoLines(KeyExport::memoLines(m_outcome, m_view.memoLines()));
        if (m_outcome.exported())
            deliver();
        else
            finish();
    });
}

void ExportPublicKeyCommand::deliver()
{
    using KeyExport::Kind;
    // With openExport at zero or below only the written line is added and m_state.exported keeps
    // its earlier value, so the form follows only if an earlier export set it.
    if (m_settings.openExport <= 0) {
        m_view.appendMemoLine(KeyExport::writtenLine(Kind::Public, m_settings.homeDir, m_key));
    } else {
        // Cleared first: only an accepted delivery sets it again and a cancelled folder chooser
        // clears it, so no form follows a delivery the user backed out of.
        m_state.exported = false;
        QString way;
        if (m_view.askDelivery(m_outcome.file, m_uid,
                               m_settings.onlineEnabled && NetworkState::isOnline(), &way)) {
            m_state.exported = true;
            if (way == QLatin1String("local")) {
                bool cancelled = false;
                const QString folder = copyExportToChosenFolder(
                    prompts(), dialogParent(), Kind::Public, m_key, m_outcome.file, &cancelled);
                if (cancelled) {
                    m_state.exported = false;
                } else if (folder.isEmpty()) {
                    finish(); // the copy failed and said so
                    return;
                } else {
                    m_view.appendMemoLine(KeyExport::savedLine(Kind::Public, folder, m_key));
                    prompts().message(dialogParent(), KeyExport::savedMessage(folder, m_key));
                }
            }
        }
    }
    if (m_state.exported) {
        // While the form is out the memo shows again what it showed before
        // the export: the key's fingerprint.
        m_view.setMemoLines(m_memoBefore);
        // If the form reports true the memo switches to the printed lines; otherwise it stays on
        // the lines restored above.
        if (m_view.showFingerprintForm(m_fingerprint))
            m_view.setMemoLines(KeyExport::formPrintedLines());
    }
    finish();
}

ExportSecretKeyCommand::ExportSecretKeyCommand(Prompts& prompts, Runner& runner, KeyView& view,
                                               KeySettings settings, QString key, QObject* parent)
    : CommandBase(prompts, runner, view, parent), m_view(view), m_settings(std::move(settings)),
      m_key(std::move(key))
{
}

// Unlike the public export this neither steps back nor touches KeyExportState, so it never leads
// to the fingerprint form.
void ExportSecretKeyCommand::begin()
{
    using KeyExport::Kind;
    m_outcome = KeyExport::prepare(Kind::Secret, m_settings.gpg(), m_key);
    if (m_outcome.status == KeyExport::Outcome::Status::FolderMissing) {
        prompts().error(dialogParent(), m_outcome.error);
        finish();
        return;
    }
    run(JobSpec::captured(m_outcome.command).withOwnerOnlyFiles(), [this](const RunResult& result) {
        KeyExport::conclude(Kind::Secret, m_outcome, result);
        m_view.setMemoLines(KeyExport::memoLines(m_outcome, m_view.memoLines()));
        if (m_outcome.exported()) {
            if (m_settings.openExport <= 0) {
                m_view.appendMemoLine(
                    KeyExport::writtenLine(Kind::Secret, m_settings.homeDir, m_key));
            } else {
                bool cancelled = false;
                const QString folder = copyExportToChosenFolder(
                    prompts(), dialogParent(), Kind::Secret, m_key, m_outcome.file, &cancelled);
                // A cancelled or failed copy adds no memo line, and the command ends all the same.
                if (!folder.isEmpty())
                    m_view.appendMemoLine(KeyExport::savedLine(Kind::Secret, folder, m_key));
            }
        }
        finish();
    });
}

PrintFingerprintFormCommand::PrintFingerprintFormCommand(Prompts& prompts, Runner& runner,
                                                         KeyView& view, KeySettings settings,
                                                         KeyExportState& state, QString key,
                                                         QString uid, QStringList fingerprint,
                                                         QObject* parent)
    : CommandBase(prompts, runner, view, parent), m_view(view), m_settings(std::move(settings)),
      m_state(state), m_key(std::move(key)), m_uid(std::move(uid)),
      m_fingerprint(std::move(fingerprint))
{
}

void PrintFingerprintFormCommand::begin()
{
    if (!m_state.exported) {
        // The office can only compare the fingerprint with a key it has.
        if (!prompts().confirm(dialogParent(), ExportedQuestion)) {
            // Answering no starts a public export as a child of this command; the form then comes
            // only from the export's delivery, and this command ends when the export does.
            auto* exporting =
                new ExportPublicKeyCommand(prompts(), runner(), m_view, m_settings, m_state, m_key,
                                           m_uid, m_fingerprint, this);
            // Connected before start because finished() can come before start() returns.
            connect(exporting, &CommandBase::finished, this, &PrintFingerprintFormCommand::finish);
            exporting->start();
            return;
        }
        // A yes is remembered in the shared state, so later prints with the same state skip the
        // question.
        m_state.exported = true;
    }
    m_view.showFingerprintForm(m_fingerprint);
    finish();
}

OpenWithDesktopCommand::OpenWithDesktopCommand(Prompts& prompts, Runner& runner, CommandView& view,
                                               QString path, OpenFailure::Target target,
                                               QObject* parent)
    : CommandBase(prompts, runner, view, parent), m_path(std::move(path)), m_target(target)
{
}

void OpenWithDesktopCommand::begin()
{
    // Only a failed open shows a message, built from the path, m_target and the run's result;
    // either way the command ends.
    run(JobSpec::open(m_path), [this](const RunResult& result) {
        if (!result.succeeded())
            prompts().message(dialogParent(), OpenFailure::message(m_path, m_target, result));
        finish();
    });
}
