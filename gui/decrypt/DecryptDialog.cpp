#include "DecryptDialog.h"
#include "ui_DecryptDialog.h"

#include "Clock.h"
#include "Decryption.h"
#include "DesktopOpener.h"
#include "GpgCommands.h"
#include "NameProposal.h"
#include "Prompts.h"
#include "Resources.h"
#include "Settings.h"
#include "SettingsError.h"
#include "TerminalRun.h"
#include "UserCommand.h"
#include "WindowPlacement.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFocusEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

DecryptDialog::DecryptDialog(AppWindows& /*windows*/) : ui(new Ui::DecryptDialog)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    ui->ComboBox1->addItems(NameProposal::documentTypes());
    // Typed text only deselects the entry; completing it into an entry would
    // give the typing a meaning it does not have.
    ui->ComboBox1->setCompleter(nullptr);
    connect(ui->ComboBox1, &QComboBox::activated, this, [this] { applyDocumentType(); });
    connect(ui->ComboBox1->lineEdit(), &QLineEdit::textEdited, this,
            [this] { applyDocumentType(); });

    ui->Edit1->installEventFilter(this);

    ui->acOpenPath->setIcon(toolIcon(QStringLiteral("folder_open")));
    ui->Button1->setDefaultAction(ui->acOpenPath);
    connect(ui->acOpenPath, &QAction::triggered, this,
            UserCommand::guarded(this, &DecryptDialog::chooseOutputFolder));
    connect(ui->acEntschluesseln, &QAction::triggered, this,
            UserCommand::guarded(this, &DecryptDialog::startDecryption));
    connect(ui->acAbbrechen, &QAction::triggered, this,
            UserCommand::guarded(this, &DecryptDialog::cancel));
    connect(ui->ButtonEntschluesseln, &QPushButton::clicked, ui->acEntschluesseln,
            &QAction::trigger);
    connect(ui->ButtonAbbrechen, &QPushButton::clicked, ui->acAbbrechen, &QAction::trigger);
}

DecryptDialog::~DecryptDialog()
{
    delete ui;
}

void DecryptDialog::prepare(const QString& encryptedPath)
{
    m_encryptedPath = encryptedPath;
    m_proposedName = NameProposal::proposedName(encryptedPath, Clock::now());
    ui->Edit1->setText(m_proposedName);
}

void DecryptDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    WindowPlacement::centreOnScreen(this);
    loadSettings();
    // Nothing was dropped: the document is chosen here instead.
    if (m_encryptedPath.isEmpty()) {
        QTimer::singleShot(0, this, [this] {
            if (isVisible() && m_encryptedPath.isEmpty())
                UserCommand::run(this, [this] { chooseDocument(); });
        });
    }
}

void DecryptDialog::loadSettings()
{
    ui->Edit2->setText(Settings::outputDir());
    m_gpgDir = Settings::gpgDir();
    m_homeDir = Settings::homeDir();
    // Programmatic: the type rule runs on the user's choices only, so the
    // name field keeps what prepare() or the user put there.
    ui->ComboBox1->setCurrentIndex(0);
    ui->ComboBox1->setEditText(ui->ComboBox1->itemText(0));
}

int DecryptDialog::selectedPosition() const
{
    const int index = ui->ComboBox1->currentIndex();
    if (index >= 0 && ui->ComboBox1->currentText() != ui->ComboBox1->itemText(index))
        return -1;
    return index;
}

void DecryptDialog::applyDocumentType()
{
    ui->Edit1->setText(NameProposal::withTypeCode(selectedPosition(), m_proposedName));
}

void DecryptDialog::takeTypedName()
{
    m_proposedName = ui->Edit1->text();
}

bool DecryptDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->Edit1 && event->type() == QEvent::FocusOut) {
        // Only a move to another control of this window counts as leaving the
        // field; its own context menu or a switch to another window does not.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
            takeTypedName();
    }
    return QDialog::eventFilter(watched, event);
}

void DecryptDialog::chooseOutputFolder()
{
    const QString folder =
        Prompts::current().chooseFolder(this, QStringLiteral("Entschlüsseln nach..."), QString());
    if (!folder.isEmpty())
        ui->Edit2->setText(folder);
}

const QString DecryptDialog::SameFileMessage =
    QStringLiteral("Die entschlüsselte Datei würde das verschlüsselte Dokument überschreiben.\n"
                   "Bitte wählen Sie einen anderen Dateinamen oder Ordner.");

const QString DecryptDialog::OpenFailedMessage =
    QStringLiteral("Beim öffnen ist ein Fehler aufgetreten");

const QString DecryptDialog::DocumentFilter =
    QStringLiteral("Verschlüsselte Dokumente (*.gpg *.pgp *.asc);;Alle Dateien (*)");

bool DecryptDialog::chooseDocument()
{
    const QString path = Prompts::current().chooseOpenFile(this, QDir::homePath(), DocumentFilter);
    if (path.isEmpty())
        return false;
    prepare(QFileInfo(path).absoluteFilePath());
    return true;
}

void DecryptDialog::startDecryption()
{
    if (m_encryptedPath.isEmpty() && !chooseDocument())
        return;
    const QString outputFolder = ui->Edit2->text().trimmed();
    const QString outputPath = NameProposal::outputPath(outputFolder, ui->Edit1->text());

    // A "yes" to replacing the received document would destroy it.
    const QFileInfo target(outputPath);
    if (target.exists() &&
        target.canonicalFilePath() == QFileInfo(m_encryptedPath).canonicalFilePath()) {
        Prompts::current().message(this, SameFileMessage);
        return;
    }

    // Asked here, so gpg never meets an existing file: it writes beside it,
    // and an older file gives way only to a complete new one.
    Decryption::Target plan(outputPath);
    if (plan.targetExists() &&
        !Prompts::current().confirm(this, Decryption::overwriteQuestion(outputPath)))
        return;

    QTemporaryDir statusDir;
    const QString statusFile =
        statusDir.isValid() ? statusDir.filePath(QStringLiteral("status")) : QString();
    // gpg asks for the passphrase in its own terminal.
    const RunResult run =
        UserCommand::runInTerminal(GpgCommands(m_gpgDir, m_homeDir)
                                       .decrypt(m_encryptedPath, plan.temporaryPath(), statusFile));
    finishDecryption(run, plan, readStatusLines(statusFile), outputFolder);
}

QStringList DecryptDialog::readStatusLines(const QString& statusFile)
{
    QFile file(statusFile);
    if (statusFile.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void DecryptDialog::finishDecryption(const RunResult& run, Decryption::Target& plan,
                                     const QStringList& statusLines, const QString& outputFolder)
{
    const Decryption::Outcome outcome = Decryption::classify(
        run, statusLines,
        {plan.written(), QFileInfo(m_encryptedPath).isFile(), plan.folderExists()});
    if (outcome != Decryption::Outcome::Decrypted) {
        // Nothing was saved; the window stays for another try.
        plan.discard();
        Prompts::current().message(
            this, Decryption::failureMessage(outcome, m_encryptedPath, plan.folder()));
        return;
    }
    QString error;
    if (!plan.install(&error)) {
        Prompts::current().message(this, Decryption::notInstalledMessage(plan.path(), error));
        return;
    }

    if (ui->CheckBox1->isChecked()) {
        if (DesktopOpener::open(plan.path())) {
            // The document is open; a refused write must not keep the window.
            try {
                Settings::setLastDecryptDir(outputFolder);
            } catch (const SettingsError& settingsError) {
                Prompts::current().error(this, settingsError.message());
            }
        } else if (Prompts::current().confirm(this, Decryption::notOpenedQuestion(plan.path())) &&
                   !DesktopOpener::open(plan.folder())) {
            Prompts::current().message(this, OpenFailedMessage);
        }
    }
    done(1);
}

void DecryptDialog::cancel()
{
    done(1);
}

void DecryptDialog::reject()
{
    // While gpg waits in its terminal, the run decides how this window ends.
    if (!TerminalRun::isWaiting())
        done(1);
}

void DecryptDialog::closeEvent(QCloseEvent* event)
{
    if (TerminalRun::isWaiting()) {
        event->ignore();
        return;
    }
    done(1);
    event->accept();
}
