#include "KeyManagerDialog.h"
#include "ui_KeyManagerDialog.h"

#include "AppWindows.h"
#include "AtomicFile.h"
#include "CapturedRun.h"
#include "CommandRunner.h"
#include "ConsoleColors.h"
#include "DesktopOpener.h"
#include "FingerprintFormPrinter.h"
#include "KeyExport.h"
#include "KeyListModel.h"
#include "KeyListing.h"
#include "NetworkState.h"
#include "NewKeyDialog.h"
#include "OpaqueViewport.h"
#include "PassphraseHelpDialog.h"
#include "Prompts.h"
#include "PublicKeyDeliveryDialog.h"
#include "Resources.h"
#include "Settings.h"
#include "UserCommand.h"
#include "WindowPlacement.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>

namespace {
constexpr int RowHeight = 16;
constexpr int IconColumnWidth = 25;
constexpr int LineColumnWidth = 628;

const QString PublicCaption = QStringLiteral(" Schlüsselliste - Öffentliche Schlüssel ");
const QString SecretCaption = QStringLiteral(" Schlüsselliste - Private Schlüssel ");
} // namespace

KeyManagerDialog::KeyManagerDialog(AppWindows& windows)
    : ui(new Ui::KeyManagerDialog), m_windows(windows), m_model(new KeyListModel(this))
{
    // The window is built only to be shown: gpg lists the keys meanwhile.
    startListingForShowing();

    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    const struct
    {
        QAction* action;
        int image;
        void (KeyManagerDialog::*handler)();
    } commands[] = {
        {ui->acNewKey, 0, &KeyManagerDialog::createNewKey},
        {ui->acPrivateKey, 1, &KeyManagerDialog::showSecretKeys},
        {ui->acPublicKey, 2, &KeyManagerDialog::showPublicKeys},
        {ui->acKeyImport, 3, &KeyManagerDialog::importKeys},
        {ui->acKeyExport, 4, &KeyManagerDialog::openExportFolder},
        {ui->acClose, 6, &KeyManagerDialog::closeWindow},
        {ui->acChangePwd, 7, &KeyManagerDialog::changePassphrase},
        {ui->acDeleteKey, 8, &KeyManagerDialog::deleteKeyPair},
        {ui->acPublicKeyExport, 9, &KeyManagerDialog::exportPublicKey},
        {ui->acPrivateKeyExport, 9, &KeyManagerDialog::exportSecretKey},
        {ui->acFingerabdruckdrucken, 10, &KeyManagerDialog::printFingerprintForm},
    };
    for (const auto& command : commands) {
        command.action->setIcon(keyListImage(command.image));
        // Bar buttons show the icon text: keeping the "&" keeps the access key.
        command.action->setIconText(command.action->text());
        connect(command.action, &QAction::triggered, this,
                UserCommand::guarded(this, command.handler));
    }
    // Tool buttons and item views may carry a font of their class; the bars
    // and the grid speak in the window's font.
    for (QToolBar* bar : {ui->ActionMainMenuBar1, ui->ActionMainMenuBar2}) {
        const QList<QAction*> actions = bar->actions();
        for (QAction* action : actions)
            bar->widgetForAction(action)->setFont(font());
    }
    ui->StringGrid1->setFont(font());
    // The lower bar's command has no hint of its own.
    if (auto* closeButton =
            qobject_cast<QToolButton*>(ui->ActionMainMenuBar2->widgetForAction(ui->acClose)))
        closeButton->setToolTip(QString());

    m_popupMenu = new QMenu(this);
    m_popupMenu->setObjectName(QStringLiteral("PopupMenu1"));
    const struct
    {
        const char* name;
        QAction* action;
    } entries[] = {
        {"ChangePasswort", ui->acChangePwd},
        {"Schlsselloeschen", ui->acDeleteKey},
        {"PublicKeyExport", ui->acPublicKeyExport},
        {"PrivateKeyExport", ui->acPrivateKeyExport},
        {"Fingerabdruckdrucken", ui->acFingerabdruckdrucken},
    };
    for (const auto& entry : entries) {
        QAction* item = m_popupMenu->addAction(entry.action->icon(), entry.action->text());
        item->setObjectName(QLatin1String(entry.name));
        connect(item, &QAction::triggered, entry.action, &QAction::trigger);
    }

    QTableView* view = ui->StringGrid1;
    view->setModel(m_model);
    view->setItemDelegate(new KeyGridDelegate(view));
    QHeaderView* rows = view->verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setMinimumSectionSize(RowHeight);
    rows->setDefaultSectionSize(RowHeight);
    QHeaderView* columns = view->horizontalHeader();
    columns->setMinimumSectionSize(IconColumnWidth);
    columns->setSectionResizeMode(QHeaderView::Fixed);
    const auto sizeColumns = [columns] {
        columns->resizeSection(KeyListModel::IconColumn, IconColumnWidth);
        columns->resizeSection(KeyListModel::LineColumn, LineColumnWidth);
    };
    sizeColumns();
    connect(m_model, &QAbstractItemModel::modelReset, this, sizeColumns);

    view->setMouseTracking(true);
    view->viewport()->setMouseTracking(true);
    view->viewport()->installEventFilter(this);
    view->installEventFilter(this);
    // A new listing or a key pointed at changes the grid or the memo and
    // nothing around them.
    OpaqueViewport::keep(view);
    OpaqueViewport::keep(ui->Memo1);
}

KeyManagerDialog::~KeyManagerDialog()
{
    delete ui;
}

QTableView* KeyManagerDialog::grid() const
{
    return ui->StringGrid1;
}

QPlainTextEdit* KeyManagerDialog::memo() const
{
    return ui->Memo1;
}

GpgCommands KeyManagerDialog::gpg() const
{
    return GpgCommands(m_gpgDir, m_homeDir);
}

QString KeyManagerDialog::selectedKey() const
{
    return KeyListing::keyId(m_model->line(m_selectedRow), m_keyIdColumn);
}

void KeyManagerDialog::setVisible(bool visible)
{
    // gpg lists while the window is being mapped.
    if (visible && !isVisible())
        startListingForShowing();
    QDialog::setVisible(visible);
}

void KeyManagerDialog::startListingForShowing()
{
    // The showing asks for the same listing and takes this run over.
    readSettings();
    startListing(false);
}

void KeyManagerDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    WindowPlacement::centreOnScreen(this);
    loadSettings();
}

void KeyManagerDialog::hideEvent(QHideEvent* event)
{
    // A listing nobody will see is dropped with its result.
    delete m_listingRun;
    m_listingRun = nullptr;
    showListingPending(false);
    QDialog::hideEvent(event);
}

void KeyManagerDialog::readSettings()
{
    m_gpgDir = Settings::gpgDir();
    m_homeDir = Settings::homeDir();
    m_keyIdColumn = Settings::keyIdColumn();
    m_officeCode = Settings::officeCode();
    m_openExport = Settings::openExport();
    m_onlineEnabled = Settings::onlineEnabled();
}

void KeyManagerDialog::loadSettings()
{
    readSettings();
    showPublicKeys();
    ui->Memo1->clear();

    if (!KeyListing::keyringFilesPresent(m_homeDir)) {
        Prompts::current().message(this, QStringLiteral("Bitte erstellen Sie einen Schlüssel!"));
        createNewKey();
    }
}

bool KeyManagerDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->StringGrid1->viewport()) {
        switch (event->type()) {
        case QEvent::MouseMove: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            pointAtRow(rowAt(mouse->position().toPoint()));
            // The grid draws no hover state; left to the view, a bare move
            // would repaint the rows it leaves and enters. Only the memo
            // changes.
            if (mouse->buttons() == Qt::NoButton)
                return true;
            break;
        }
        case QEvent::Leave:
            pointAtRow(-1);
            break;
        case QEvent::MouseButtonRelease: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            releaseOnGrid(mouse->button(), mouse->globalPosition().toPoint());
            break;
        }
        default:
            break;
        }
    } else if (watched == ui->StringGrid1) {
        // Shift+F10 and the menu key open the menu of the current row, as
        // everywhere on the desktop.
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
            if ((key->key() == Qt::Key_Menu && modifiers == Qt::NoModifier) ||
                (key->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier)) {
                openMenuForCurrentRow();
                return true;
            }
        } else if (event->type() == QEvent::ContextMenu &&
                   static_cast<QContextMenuEvent*>(event)->reason() ==
                       QContextMenuEvent::Keyboard) {
            openMenuForCurrentRow();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void KeyManagerDialog::keyPressEvent(QKeyEvent* event)
{
    // The window closes only through its own command: Escape meant for a
    // menu that did not open (or has just closed) must not take the whole
    // window with it.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

int KeyManagerDialog::rowAt(const QPoint& viewportPos) const
{
    const int row = ui->StringGrid1->rowAt(viewportPos.y());
    if (row < 0 || ui->StringGrid1->columnAt(viewportPos.x()) < 0)
        return -1;
    return row;
}

void KeyManagerDialog::runListing(bool secret)
{
    ui->GroupBox1->setTitle(secret ? SecretCaption : PublicCaption);
    ui->acPublicKey->setEnabled(secret);
    ui->acPrivateKey->setEnabled(!secret);
    startListing(secret);
    showListingPending(listingPending());
}

void KeyManagerDialog::showListingPending(bool pending)
{
    // The rows follow when gpg is through; the pointer says so meanwhile.
    QWidget* rows = ui->StringGrid1->viewport();
    if (pending)
        rows->setCursor(Qt::BusyCursor);
    else
        rows->unsetCursor();
}

void KeyManagerDialog::startListing(bool secret)
{
    const Command command = secret ? gpg().listSecretKeys() : gpg().listPublicKeys();
    // The same listing already under way answers this request too.
    if (listingPending() && m_listingCommand == command.text())
        return;
    delete m_listingRun;
    m_listingRun = nullptr;
    if (!KeyListing::keyringFilesPresent(m_homeDir))
        return;
    m_listingRun = new CapturedRun(this);
    m_listingCommand = command.text();
    connect(m_listingRun, &CapturedRun::finished, this,
            [this, secret](const RunResult& listing) { showListing(secret, listing); });
    m_listingRun->start(command, {CommandRunner::QuickTimeoutMs, 0});
}

void KeyManagerDialog::showListing(bool secret, const RunResult& listing)
{
    m_listingRun->deleteLater();
    m_listingRun = nullptr;
    showListingPending(false);
    if (listing.started()) {
        m_model->setLines(KeyListing::listingRows(m_model->lines(), listing.lines, secret));
        // Laid out now rather than after the next drawing: the first listing
        // brings the scroll bar, which would draw the rows a second time.
        ui->StringGrid1->doItemsLayout();
        m_listingSucceeded = true;
        m_model->setSucceed(true);
    }
    Q_EMIT listingFinished();
}

bool KeyManagerDialog::listingPending() const
{
    return m_listingRun && m_listingRun->isRunning();
}

void KeyManagerDialog::showPublicKeys()
{
    runListing(false);
}

void KeyManagerDialog::showSecretKeys()
{
    runListing(true);
}

void KeyManagerDialog::setMemoLines(const QStringList& lines)
{
    ui->Memo1->setPlainText(KeyListing::visibleText(lines.join(QLatin1Char('\n'))));
}

void KeyManagerDialog::pointAtRow(int row)
{
    // A fingerprint run per change of row, not per movement.
    if (row == m_hoveredRow)
        return;
    m_hoveredRow = row;
    // A run for a row the pointer has left is dropped with its result.
    delete m_fingerprintRun;
    m_fingerprintRun = nullptr;
    if (row < 0 || row >= m_model->rowCount())
        return;
    const QString line = m_model->line(row);
    if (!KeyListing::isKeyRow(line)) {
        ui->Memo1->clear();
        return;
    }
    m_fingerprintRun = new CapturedRun(this);
    // The memo shows the output as it comes rather than once gpg has gone.
    connect(m_fingerprintRun, &CapturedRun::outputArrived, this, &KeyManagerDialog::setMemoLines);
    connect(m_fingerprintRun, &CapturedRun::finished, this, &KeyManagerDialog::showFingerprint);
    m_fingerprintRun->start(
        gpg().fingerprint(KeyListing::keyId(line, m_keyIdColumn)),
        {CommandRunner::QuickTimeoutMs, CommandRunner::FingerprintMaxOutputBytes});
}

bool KeyManagerDialog::fingerprintPending() const
{
    return m_fingerprintRun && m_fingerprintRun->isRunning();
}

void KeyManagerDialog::showFingerprint(const RunResult& result)
{
    // Usually the memo holds it all already; a time-out adds its line.
    if (result.started() &&
        KeyListing::visibleText(result.lines.join(QLatin1Char('\n'))) != ui->Memo1->toPlainText())
        setMemoLines(result.lines);
}

void KeyManagerDialog::releaseOnGrid(Qt::MouseButton button, const QPoint& globalPos)
{
    // The key's commands work on the fingerprint in the memo.
    if (fingerprintPending())
        m_fingerprintRun->waitForEnd();
    m_selectedRow = m_hoveredRow;
    if (button == Qt::RightButton)
        openMenu(m_selectedRow, globalPos);
}

// From the keyboard the current row is the one pointed at and released on:
// the memo shows its fingerprint and the menu's commands act on it.
void KeyManagerDialog::openMenuForCurrentRow()
{
    QTableView* view = ui->StringGrid1;
    const QModelIndex current = view->currentIndex();
    if (!current.isValid() || m_popupMenu->isVisible())
        return;
    const int row = current.row();
    pointAtRow(row);
    if (fingerprintPending())
        m_fingerprintRun->waitForEnd();
    m_selectedRow = row;
    view->scrollTo(current);
    const QRect cell = view->visualRect(m_model->index(row, KeyListModel::LineColumn));
    openMenu(row, view->viewport()->mapToGlobal(cell.bottomLeft()));
}

void KeyManagerDialog::openMenu(int row, const QPoint& globalPos)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    const KeyListing::MenuState menu = KeyListing::contextMenu(m_model->line(row), m_keyIdColumn);
    if (!menu.opens)
        return;
    const QList<QAction*> items = m_popupMenu->actions();
    items.at(0)->setEnabled(menu.changePwd);
    items.at(1)->setEnabled(menu.deleteKey);
    items.at(2)->setEnabled(menu.publicKeyExport);
    items.at(3)->setEnabled(menu.privateKeyExport);
    items.at(4)->setEnabled(menu.fingerprint);
    m_popupMenu->popup(globalPos);
}

void KeyManagerDialog::createNewKey()
{
    if (Prompts::current().execModal(&m_windows.newKey()) == 1)
        showPublicKeys();
}

void KeyManagerDialog::closeWindow()
{
    close();
}

void KeyManagerDialog::deleteKeyPair()
{
    if (!Prompts::current().confirm(
            this, QStringLiteral("Soll dieser Schlüssel wirklich gelöscht werden?")))
        return;
    WindowPlacement::setStaysOnTop(window(), false);
    const QString key = selectedKey();
    const ConsoleColors::Override colors(m_gpgDir, ConsoleColors::GpgConsoleScheme);
    ui->Memo1->clear();

    // gpg1 also ends with 0 when the user declines, so the keyring has the
    // last word on whether the secret key went.
    const RunResult secretRun = UserCommand::runInTerminal(gpg().deleteSecretKey(key));
    if (secretRun.succeeded() && !KeyListing::secretKeyListed(gpg(), key)) {
        const RunResult publicRun = UserCommand::runInTerminal(gpg().deletePublicKey(key));
        if (publicRun.succeeded()) {
            setMemoLines({KeyListing::deletedLine(key)});
            showPublicKeys();
        } else {
            setMemoLines({KeyListing::DeletePublicFailedLine});
        }
    } else {
        setMemoLines({KeyListing::DeletePrivateFailedLine});
    }
    showSecretKeys();
}

void KeyManagerDialog::changePassphrase()
{
    if (!Prompts::current().confirm(
            this,
            QStringLiteral("Soll das Passwort für diesen Schlüssel wirklich geändert werden?")))
        return;
    WindowPlacement::setStaysOnTop(window(), false);

    const QString helpFile = m_gpgDir + QStringLiteral("/passwort.rtf");
    if (QFile::exists(helpFile)) {
        PassphraseHelpDialog& help = m_windows.passphraseHelp();
        help.loadFromFile(helpFile);
        QCoreApplication::processEvents();
        Prompts::current().execModal(&help);
        ui->StringGrid1->viewport()->update();
    }

    const ConsoleColors::Override colors(m_gpgDir, ConsoleColors::GpgConsoleScheme);
    ui->Memo1->clear();
    const QString line = m_model->line(m_selectedRow);
    if (KeyListing::rowKind(line) != KeyListing::RowKind::Secret)
        return;
    const QString key = KeyListing::keyId(line, m_keyIdColumn);
    // A wrong passphrase, or leaving without "save", also ends with 0; only
    // a rewritten secret keyring shows that the passphrase changed.
    const QByteArray before = KeyListing::secretKeyringDigest(m_homeDir);
    const RunResult run = UserCommand::runInTerminal(gpg().changePassphrase(key));
    if (run.succeeded() && KeyListing::secretKeyringDigest(m_homeDir) != before)
        setMemoLines({KeyListing::passwordChangedLine(key)});
    else
        setMemoLines({KeyListing::ChangePasswordFailedLine});
}

void KeyManagerDialog::importKeys()
{
    const QString file = Prompts::current().chooseOpenFile(
        this, m_homeDir + QStringLiteral("/export"), QStringLiteral("(*.asc)"));
    if (file.isEmpty())
        return;
    const RunResult report = runCaptured(gpg().importKeys(file));
    if (!report.started())
        return;
    showPublicKeys();
    setMemoLines(report.lines);
}

QStringList KeyManagerDialog::memoLines() const
{
    const QString text = ui->Memo1->toPlainText();
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

void KeyManagerDialog::appendMemoLine(const QString& line)
{
    ui->Memo1->appendPlainText(line);
}

void KeyManagerDialog::openExportFolder()
{
    if (!DesktopOpener::open(KeyExport::exportDir(m_homeDir)))
        Prompts::current().message(this, KeyExport::OpenFailedMessage);
}

// Runs one export and shows its result; true when the file is there.
bool KeyManagerDialog::runExport(KeyExport::Kind kind, const QString& key, QString* file)
{
    const KeyExport::Outcome outcome = KeyExport::run(kind, gpg(), key);
    if (outcome.status == KeyExport::Outcome::Status::FolderMissing) {
        Prompts::current().error(this, outcome.error);
        return false;
    }
    setMemoLines(KeyExport::memoLines(outcome, memoLines()));
    *file = outcome.file;
    return outcome.exported();
}

// Copies an export into a folder the user chooses. Empty when the user
// cancelled or the copy failed (the failure is shown).
QString KeyManagerDialog::copyToChosenFolder(KeyExport::Kind kind, const QString& key,
                                             const QString& file, bool* cancelled)
{
    const QString folder =
        Prompts::current().chooseFolder(this, KeyExport::FolderPrompt, QString());
    *cancelled = folder.isEmpty();
    if (folder.isEmpty())
        return QString();
    const QString target = folder + QLatin1Char('/') + KeyExport::fileName(kind, key);
    QString error;
    const std::optional<unsigned> mode = kind == KeyExport::Kind::Secret
                                             ? std::optional<unsigned>(KeyExport::SecretFileMode)
                                             : std::nullopt;
    if (!copyFileAtomically(file, target, &error, mode)) {
        Prompts::current().error(this, error);
        return QString();
    }
    return QFileInfo::exists(target) ? folder : QString();
}

void KeyManagerDialog::exportPublicKey()
{
    using KeyExport::Kind;
    WindowPlacement::setStaysOnTop(window(), false);
    const QStringList memoSave = memoLines();
    const QString key = selectedKey();
    const QString uid = KeyExport::userIdFromRow(m_model->line(m_selectedRow + 1));

    QString file;
    if (!runExport(Kind::Public, key, &file))
        return;
    if (m_openExport <= 0) {
        appendMemoLine(KeyExport::writtenLine(Kind::Public, m_homeDir, key));
    } else {
        PublicKeyDeliveryDialog& delivery = m_windows.keyDelivery();
        delivery.setKeyFile(file);
        delivery.setUid(uid);
        delivery.setOnlineAllowed(m_onlineEnabled && NetworkState::isOnline());
        m_keyExported = false;
        if (Prompts::current().execModal(&delivery) == PublicKeyDeliveryDialog::Saved) {
            m_keyExported = true;
            if (delivery.exportWay() == QLatin1String("local")) {
                bool cancelled = false;
                const QString folder = copyToChosenFolder(Kind::Public, key, file, &cancelled);
                if (cancelled) {
                    m_keyExported = false;
                } else if (folder.isEmpty()) {
                    return; // the copy failed and said so
                } else {
                    appendMemoLine(KeyExport::savedLine(Kind::Public, folder, key));
                    Prompts::current().message(this, KeyExport::savedMessage(folder, key));
                }
            }
        }
    }
    if (!m_keyExported)
        return;
    // The form takes the fingerprint listing from the memo.
    setMemoLines(memoSave);
    m_formPrinted = false;
    printFingerprintForm();
    if (m_formPrinted)
        setMemoLines(KeyExport::formPrintedLines());
}

void KeyManagerDialog::exportSecretKey()
{
    using KeyExport::Kind;
    const QString key = selectedKey();
    QString file;
    if (!runExport(Kind::Secret, key, &file))
        return;
    if (m_openExport <= 0) {
        appendMemoLine(KeyExport::writtenLine(Kind::Secret, m_homeDir, key));
        return;
    }
    bool cancelled = false;
    const QString folder = copyToChosenFolder(Kind::Secret, key, file, &cancelled);
    if (!folder.isEmpty())
        appendMemoLine(KeyExport::savedLine(Kind::Secret, folder, key));
}

void KeyManagerDialog::printFingerprintForm()
{
    m_formPrinted = false;
    if (!m_keyExported) {
        // The office can only compare the fingerprint with a key it has.
        if (!Prompts::current().confirm(
                this, QStringLiteral("Wurde der öffentliche Schlüssel schon exportiert?"))) {
            exportPublicKey();
            return;
        }
        m_keyExported = true;
    }
    m_formPrinted = showFingerprintForm();
}

bool KeyManagerDialog::showFingerprintForm()
{
    const FingerprintForm form = FingerprintForm::fill(memoLines(), m_officeCode);
    FingerprintFormPrinter printer(this, form,
                                   FingerprintFormPrinter::pdfProposal(m_homeDir, selectedKey()));
    return printer.exec() != FingerprintFormPrinter::Outcome::NothingOut;
}
