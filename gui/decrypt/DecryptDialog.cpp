#include "DecryptDialog.h"
#include "ui_DecryptDialog.h"

#include "Clock.h"
#include "DecryptFileCommand.h"
#include "GpgCommands.h"
#include "NameProposal.h"
#include "Prompts.h"
#include "Resources.h"
#include "Settings.h"
#include "UserCommand.h"
#include "WindowPlacement.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFocusEvent>
#include <QLayout>
#include <QLineEdit>
#include <QTimer>

DecryptDialog::DecryptDialog() : CommandWindow(this), ui(new Ui::DecryptDialog)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    ui->documentTypeCombo->addItems(NameProposal::documentTypes());
    // Typed text only deselects the entry; completing it into an entry would
    // give the typing a meaning it does not have.
    ui->documentTypeCombo->setCompleter(nullptr);
    connect(ui->documentTypeCombo, &QComboBox::activated, this, [this] { applyDocumentType(); });
    connect(ui->documentTypeCombo->lineEdit(), &QLineEdit::textEdited, this,
            [this] { applyDocumentType(); });

    ui->fileNameEdit->installEventFilter(this);

    ui->chooseOutputFolderAction->setIcon(toolIcon(QStringLiteral("folder_open")));
    ui->chooseOutputFolderButton->setDefaultAction(ui->chooseOutputFolderAction);
    connect(ui->chooseOutputFolderAction, &QAction::triggered, this,
            UserCommand::guarded(this, &DecryptDialog::chooseOutputFolder));
    connect(ui->decryptAction, &QAction::triggered, this,
            UserCommand::guarded(this, &DecryptDialog::startDecryption));
    connect(ui->cancelAction, &QAction::triggered, this,
            UserCommand::guarded(this, &DecryptDialog::cancel));
    connect(ui->chooseDocumentButton, &QPushButton::clicked, this,
            [this] { UserCommand::run(this, [this] { chooseDocument(); }); });
    connect(ui->decryptButton, &QPushButton::clicked, ui->decryptAction, &QAction::trigger);
    connect(ui->cancelButton, &QPushButton::clicked, ui->cancelAction, &QAction::trigger);
}

DecryptDialog::~DecryptDialog()
{
    delete ui;
}

void DecryptDialog::prepare(const QString& encryptedPath)
{
    m_encryptedPath = encryptedPath;
    m_proposedName = NameProposal::proposedName(encryptedPath, Clock::now());
    ui->fileNameEdit->setText(m_proposedName);
    showDocument();
}

// The window always names what it will decrypt, and says so when that
// document was decrypted already: Return would only ask to replace the
// result.
void DecryptDialog::showDocument()
{
    const QString decrypted = m_decrypted.value(m_encryptedPath);
    if (m_encryptedPath.isEmpty()) {
        ui->documentLabel->setText(QStringLiteral("Noch kein Dokument gewählt"));
    } else {
        const QFileInfo document(m_encryptedPath);
        ui->documentLabel->setText(document.fileName() + QStringLiteral("\nim Ordner ") +
                                   QDir::toNativeSeparators(document.absolutePath()));
    }
    ui->decryptedLabel->setText(
        decrypted.isEmpty() ? QString()
                            : QStringLiteral("Dieses Dokument wurde bereits entschlüsselt: ") +
                                  QDir::toNativeSeparators(decrypted));
    ui->decryptedLabel->setToolTip(QDir::toNativeSeparators(decrypted));
    ui->decryptedLabel->setVisible(!decrypted.isEmpty());
    // Long names wrap: the window grows rather than cut them off.
    QLayout* all = layout();
    all->activate();
    const int needed = all->hasHeightForWidth() ? all->totalHeightForWidth(width())
                                                : all->totalSizeHint().height();
    if (needed > height())
        resize(width(), needed);
}

void DecryptDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    loadSettings();
    m_lastDecrypted.clear();
    showDocument();
    WindowPlacement::centreOnScreen(this);
    // The name is what one may change; Return there decrypts, where the
    // editable type list would keep the key for itself.
    ui->fileNameEdit->setFocus(Qt::OtherFocusReason);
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
    ui->outputFolderEdit->setText(Settings::outputDir());
    m_gpgDir = Settings::gpgDir();
    m_homeDir = Settings::homeDir();
    // Programmatic: the type rule runs on the user's choices only, so the
    // name field keeps what prepare() or the user put there.
    ui->documentTypeCombo->setCurrentIndex(0);
    ui->documentTypeCombo->setEditText(ui->documentTypeCombo->itemText(0));
}

int DecryptDialog::selectedPosition() const
{
    const int index = ui->documentTypeCombo->currentIndex();
    if (index >= 0 &&
        ui->documentTypeCombo->currentText() != ui->documentTypeCombo->itemText(index))
        return -1;
    return index;
}

void DecryptDialog::applyDocumentType()
{
    ui->fileNameEdit->setText(NameProposal::withTypeCode(selectedPosition(), m_proposedName));
}

void DecryptDialog::takeTypedName()
{
    m_proposedName = ui->fileNameEdit->text();
}

bool DecryptDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->fileNameEdit && event->type() == QEvent::FocusOut) {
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
        ui->outputFolderEdit->setText(folder);
}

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
    if (commandRunning())
        return;
    if (m_encryptedPath.isEmpty() && !chooseDocument())
        return;
    DecryptRequest request{m_encryptedPath, ui->outputFolderEdit->text().trimmed(),
                           ui->fileNameEdit->text(), ui->showAfterSavingCheck->isChecked()};
    auto* decryption = makeCommand<DecryptFileCommand>(GpgCommands(m_gpgDir, m_homeDir), request);
    runCommand(decryption, [this, decryption] {
        if (!decryption->decryptedPath().isEmpty()) {
            m_lastDecrypted = decryption->decryptedPath();
            m_decrypted.insert(m_encryptedPath, m_lastDecrypted);
            showDocument();
        }
        if (decryption->closesWindow())
            done(1);
    });
}

void DecryptDialog::cancel()
{
    done(1);
}

void DecryptDialog::reject()
{
    // While gpg waits in its terminal, the run decides how this window ends.
    if (!commandRunning())
        done(1);
}

void DecryptDialog::closeEvent(QCloseEvent* event)
{
    if (commandRunning()) {
        event->ignore();
        return;
    }
    done(1);
    event->accept();
}
