#include "KeyManagerDialog.h"
#include "ui_KeyManagerDialog.h"

#include "FingerprintFormPrinter.h"
#include "FirstShowing.h"
#include "KeptListings.h"
#include "KeyCommands.h"
#include "KeyExport.h"
#include "KeyListModel.h"
#include "KeyListing.h"
#include "NewKeyDialog.h"
#include "OpaqueViewport.h"
#include "PassphraseHelpDialog.h"
#include "Prompts.h"
#include "PublicKeyDeliveryDialog.h"
#include "Resources.h"
#include "Settings.h"
#include "UserCommand.h"
#include "WindowPlacement.h"

#include <QCloseEvent>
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

KeyManagerDialog::KeyManagerDialog(Openers openers)
    : CommandWindow(this), ui(new Ui::KeyManagerDialog), m_openers(std::move(openers)),
      m_model(new KeyListModel(this)), m_listing(new KeyListingSource(this))
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    const struct
    {
        QAction* action;
        int image;
        void (KeyManagerDialog::*handler)();
    } commands[] = {
        {ui->newKeyAction, 0, &KeyManagerDialog::createNewKey},
        {ui->showSecretKeysAction, 1, &KeyManagerDialog::showSecretKeys},
        {ui->showPublicKeysAction, 2, &KeyManagerDialog::showPublicKeys},
        {ui->importKeysAction, 3, &KeyManagerDialog::importKeys},
        {ui->openExportFolderAction, 4, &KeyManagerDialog::openExportFolder},
        {ui->closeAction, 6, &KeyManagerDialog::closeWindow},
        {ui->changePassphraseAction, 7, &KeyManagerDialog::changePassphrase},
        {ui->deleteKeyPairAction, 8, &KeyManagerDialog::deleteKeyPair},
        {ui->exportPublicKeyAction, 9, &KeyManagerDialog::exportPublicKey},
        {ui->exportSecretKeyAction, 9, &KeyManagerDialog::exportSecretKey},
        {ui->printFingerprintFormAction, 10, &KeyManagerDialog::printFingerprintForm},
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
    // A bar gives its buttons no focus; here Tab reaches them as any button,
    // and Alt+S, the access key of both "Schlüssel importieren" and
    // "Schließen", moves between the two. Tab goes from the commands to
    // the grid, the memo and "Schließen".
    QWidget* previous = nullptr;
    const auto chain = [&previous](QWidget* next) {
        if (previous)
            setTabOrder(previous, next);
        previous = next;
    };
    for (QToolBar* bar : {ui->commandBar, ui->closeBar}) {
        const QList<QAction*> actions = bar->actions();
        for (QAction* action : actions) {
            QWidget* button = bar->widgetForAction(action);
            button->setFont(font());
            button->setFocusPolicy(Qt::TabFocus);
            if (bar == ui->closeBar) {
                chain(ui->keyTable);
                chain(ui->infoMemo);
            }
            chain(button);
        }
    }
    ui->keyTable->setFont(font());
    ui->keyTable->setFocus();
    // The lower bar's command has no hint of its own.
    if (auto* closeButton =
            qobject_cast<QToolButton*>(ui->closeBar->widgetForAction(ui->closeAction)))
        closeButton->setToolTip(QString());

    m_popupMenu = new QMenu(this);
    m_popupMenu->setObjectName(QStringLiteral("PopupMenu1"));
    const struct
    {
        const char* name;
        QAction* action;
    } entries[] = {
        {"ChangePasswort", ui->changePassphraseAction},
        {"Schlsselloeschen", ui->deleteKeyPairAction},
        {"PublicKeyExport", ui->exportPublicKeyAction},
        {"PrivateKeyExport", ui->exportSecretKeyAction},
        {"Fingerabdruckdrucken", ui->printFingerprintFormAction},
    };
    for (const auto& entry : entries) {
        QAction* item = m_popupMenu->addAction(entry.action->icon(), entry.action->text());
        item->setObjectName(QLatin1String(entry.name));
        connect(item, &QAction::triggered, entry.action, &QAction::trigger);
    }

    QTableView* view = ui->keyTable;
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
    OpaqueViewport::keep(ui->infoMemo);

    connect(m_listing, &KeyListingSource::listed, this, &KeyManagerDialog::takeListing);
    connect(m_listing, &KeyListingSource::pendingChanged, this,
            &KeyManagerDialog::showListingPending);
}

KeyManagerDialog::~KeyManagerDialog()
{
    delete ui;
}

QTableView* KeyManagerDialog::grid() const
{
    return ui->keyTable;
}

QPlainTextEdit* KeyManagerDialog::memo() const
{
    return ui->infoMemo;
}

GpgCommands KeyManagerDialog::gpg() const
{
    return GpgCommands(m_gpgDir, m_homeDir);
}

QString KeyManagerDialog::selectedKey() const
{
    return KeyListing::keyId(m_model->line(m_selectedRow), m_keyIdColumn);
}

QString KeyManagerDialog::selectedUserId() const
{
    const QString below = m_model->line(m_selectedRow + 1);
    return below.startsWith(QLatin1String("uid")) ? KeyExport::userIdFromRow(below).trimmed()
                                                  : QString();
}

void KeyManagerDialog::setVisible(bool visible)
{
    // gpg lists while the window is being mapped.
    if (visible && !isVisible()) {
        readSettings();
        refreshListing(false);
    }
    QDialog::setVisible(visible);
}

void KeyManagerDialog::prepareKeptRows()
{
    KeptListings* kept = KeptListings::instance();
    if (isVisible() || !kept)
        return;
    const SettingsSnapshot settings;
    const std::optional<QStringList> lines =
        KeyListingSource::keptRows(GpgCommands(settings.gpgDir(), settings.homeDir()), false);
    if (!lines)
        return;
    const QStringList shown = m_model->lines();
    m_model->setLines(*lines);
    ui->keyTable->doItemsLayout();
    prepareFirstShowing(*this);
    m_model->setLines(shown);
}

void KeyManagerDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    WindowPlacement::centreOnScreen(this);
    ui->infoMemo->clear();
    askForKeyWhenKeyringMissing();
}

void KeyManagerDialog::hideEvent(QHideEvent* event)
{
    // A listing nobody will see is dropped with its result.
    m_listing->stop();
    QDialog::hideEvent(event);
}

void KeyManagerDialog::closeEvent(QCloseEvent* event)
{
    QDialog::closeEvent(event);
    // Hidden, not closed: an accepted close takes the native window with it,
    // and every later opening would have to make and map a new one.
    if (isHidden())
        event->ignore();
}

void KeyManagerDialog::readSettings()
{
    const SettingsSnapshot settings;
    m_gpgDir = settings.gpgDir();
    m_homeDir = settings.homeDir();
    m_keyIdColumn = settings.keyIdColumn();
    m_officeCode = settings.officeCode();
    m_openExport = settings.openExport();
    m_onlineEnabled = settings.onlineEnabled();
}

void KeyManagerDialog::askForKeyWhenKeyringMissing()
{
    if (KeyListing::keyringFilesPresent(m_homeDir))
        return;
    // gpg puts a rewritten keyring in place by two renames: while it lists
    // in the background, a file may be missing for a moment.
    KeptListings* kept = KeptListings::instance();
    if (kept && kept->isListing()) {
        connect(
            kept, &KeptListings::listed, this,
            [this] {
                if (!isVisible())
                    return;
                if (KeyListing::keyringFilesPresent(m_homeDir))
                    showPublicKeys();
                else
                    askForKeyWhenKeyringMissing();
            },
            Qt::SingleShotConnection);
        return;
    }
    Prompts::current().message(this, QStringLiteral("Bitte erstellen Sie einen Schlüssel!"));
    createNewKey();
}

bool KeyManagerDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->keyTable->viewport()) {
        switch (event->type()) {
        case QEvent::MouseMove: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // A menu waiting for its row's fingerprint keeps that row.
            if (!m_menuWaiting)
                pointAtRow(rowAt(mouse->position().toPoint()));
            // The grid draws no hover state; left to the view, a bare move
            // would repaint the rows it leaves and enters. Only the memo
            // changes.
            if (mouse->buttons() == Qt::NoButton)
                return true;
            break;
        }
        case QEvent::Leave:
            if (!m_menuWaiting)
                pointAtRow(-1);
            break;
        case QEvent::MouseButtonRelease: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // The row under the pointer, also where no move has said so: a
            // menu closed with Escape leaves the pointer where it was.
            if (!m_menuWaiting)
                pointAtRow(rowAt(mouse->position().toPoint()));
            releaseOnGrid(mouse->button(), mouse->globalPosition().toPoint());
            break;
        }
        default:
            break;
        }
    } else if (watched == ui->keyTable) {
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
    // A menu still waiting for its key's fingerprint is what Escape ends;
    // otherwise Escape closes the window, as every dialog.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && m_menuWaiting) {
        m_menuWaiting.reset();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

int KeyManagerDialog::rowAt(const QPoint& viewportPos) const
{
    const int row = ui->keyTable->rowAt(viewportPos.y());
    if (row < 0 || ui->keyTable->columnAt(viewportPos.x()) < 0)
        return -1;
    return row;
}

void KeyManagerDialog::refreshListing(bool secret)
{
    ui->keyListGroup->setTitle(secret ? SecretCaption : PublicCaption);
    ui->keyTable->setAccessibleName(ui->keyListGroup->title().trimmed());
    ui->showPublicKeysAction->setEnabled(secret);
    ui->showSecretKeysAction->setEnabled(!secret);
    m_listing->list(gpg(), secret);
}

void KeyManagerDialog::showListingPending(bool pending)
{
    // The rows follow when gpg is through; the pointer says so meanwhile.
    QWidget* rows = ui->keyTable->viewport();
    if (pending)
        rows->setCursor(Qt::BusyCursor);
    else
        rows->unsetCursor();
}

void KeyManagerDialog::takeListing(const KeyListingSource::Listing& listing)
{
    if (listing.result.started()) {
        // A key listed anew may have changed: its fingerprint is fetched again.
        m_fingerprintKey.clear();
        m_fingerprint.clear();
        const QStringList rows =
            KeyListing::listingRows(m_model->lines(), listing.result.lines, listing.secret);
        if (listing.afterChange)
            showRowsInPlace(rows);
        else
            m_model->setLines(rows);
        // Laid out now rather than after the next drawing: the first listing
        // brings the scroll bar, which would draw the rows a second time.
        ui->keyTable->doItemsLayout();
        m_listingSucceeded = true;
        m_model->setSucceed(true);
    }
    // Rows told at once may come before the window is there to be drawn.
    if (listing.atOnce)
        QMetaObject::invokeMethod(this, &KeyManagerDialog::listingFinished, Qt::QueuedConnection);
    else
        Q_EMIT listingFinished();
}

void KeyManagerDialog::showRowsInPlace(const QStringList& rows)
{
    const QStringList before = m_model->lines();
    const auto moved = [&](int row) {
        return KeyListing::rowAfterChange(before, row, rows, m_keyIdColumn);
    };
    QTableView* view = ui->keyTable;
    const int current = moved(view->currentIndex().row());
    QList<int> selected;
    const QModelIndexList selectedRows = view->selectionModel()->selectedRows();
    for (const QModelIndex& index : selectedRows) {
        if (const int row = moved(index.row()); row >= 0)
            selected.append(row);
    }
    const int hovered = moved(m_hoveredRow);
    if (hovered < 0 && m_hoveredRow >= 0) {
        // The key pointed at is gone; so is what was coming for it.
        delete m_fingerprintRun;
        m_fingerprintRun = nullptr;
        m_menuWaiting.reset();
    }
    m_hoveredRow = hovered;
    m_selectedRow = moved(m_selectedRow);
    // A menu open on a key that is gone would act on another.
    if (m_selectedRow < 0)
        m_popupMenu->close();

    m_model->setLines(rows);
    QItemSelectionModel* selection = view->selectionModel();
    for (const int row : std::as_const(selected))
        selection->select(m_model->index(row, 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    if (current >= 0)
        selection->setCurrentIndex(m_model->index(current, KeyListModel::LineColumn),
                                   QItemSelectionModel::NoUpdate);
}

bool KeyManagerDialog::listingPending() const
{
    return m_listing->isPending();
}

void KeyManagerDialog::showPublicKeys()
{
    refreshListing(false);
}

void KeyManagerDialog::showSecretKeys()
{
    refreshListing(true);
}

void KeyManagerDialog::setMemoLines(const QStringList& lines)
{
    ui->infoMemo->setPlainText(KeyListing::visibleText(lines.join(QLatin1Char('\n'))));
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
    m_menuWaiting.reset();
    if (row < 0 || row >= m_model->rowCount())
        return;
    const QString line = m_model->line(row);
    if (!KeyListing::isKeyRow(line)) {
        ui->infoMemo->clear();
        return;
    }
    fetchFingerprint(KeyListing::keyId(line, m_keyIdColumn));
}

void KeyManagerDialog::fetchFingerprint(const QString& key)
{
    delete m_fingerprintRun;
    m_fingerprintRun = nullptr;
    if (KeptListings* kept = KeptListings::instance()) {
        if (const std::optional<QStringList> fingerprint = kept->fingerprint(gpg(), key)) {
            m_fingerprintKey = key;
            m_fingerprint = *fingerprint;
            setMemoLines(m_fingerprint);
            return;
        }
    }
    m_fingerprintRun = Runner::current().start(
        JobSpec::captured(gpg().fingerprint(key), {CommandRunner::QuickTimeoutMs,
                                                   CommandRunner::FingerprintMaxOutputBytes}),
        this);
    // The memo shows the output as it comes rather than once gpg has gone.
    connect(m_fingerprintRun, &Job::outputArrived, this, &KeyManagerDialog::setMemoLines);
    connect(m_fingerprintRun, &Job::finished, this,
            [this, key](const RunResult& result) { showFingerprint(key, result); });
}

bool KeyManagerDialog::fingerprintPending() const
{
    return m_fingerprintRun && m_fingerprintRun->isRunning();
}

void KeyManagerDialog::showFingerprint(const QString& key, const RunResult& result)
{
    m_fingerprintRun->deleteLater();
    m_fingerprintRun = nullptr;
    if (result.started()) {
        m_fingerprintKey = key;
        m_fingerprint = result.lines;
    }
    // Usually the memo holds it all already; a time-out adds its line.
    if (result.started() && KeyListing::visibleText(result.lines.join(QLatin1Char('\n'))) !=
                                ui->infoMemo->toPlainText())
        setMemoLines(result.lines);
    if (m_menuWaiting) {
        const QPoint globalPos = *m_menuWaiting;
        m_menuWaiting.reset();
        openMenu(m_selectedRow, globalPos);
    }
}

void KeyManagerDialog::releaseOnGrid(Qt::MouseButton button, const QPoint& globalPos)
{
    m_selectedRow = m_hoveredRow;
    m_menuWaiting.reset();
    const bool pending = fingerprintOfSelectionPending();
    if (button != Qt::RightButton || m_selectedRow < 0 || m_selectedRow >= m_model->rowCount())
        return;
    if (pending)
        m_menuWaiting = globalPos;
    else
        openMenu(m_selectedRow, globalPos);
}

// From the keyboard the current row is the one pointed at and released on:
// the memo shows its fingerprint and the menu's commands act on it.
void KeyManagerDialog::openMenuForCurrentRow()
{
    QTableView* view = ui->keyTable;
    const QModelIndex current = view->currentIndex();
    if (!current.isValid() || m_popupMenu->isVisible())
        return;
    const int row = current.row();
    pointAtRow(row);
    m_selectedRow = row;
    view->scrollTo(current);
    const QRect cell = view->visualRect(m_model->index(row, KeyListModel::LineColumn));
    const QPoint globalPos = view->viewport()->mapToGlobal(cell.bottomLeft());
    if (fingerprintOfSelectionPending())
        m_menuWaiting = globalPos;
    else
        openMenu(row, globalPos);
}

bool KeyManagerDialog::fingerprintOfSelectionPending()
{
    if (fingerprintPending())
        return true;
    if (m_selectedRow < 0 || m_selectedRow >= m_model->rowCount())
        return false;
    const QString line = m_model->line(m_selectedRow);
    if (!KeyListing::isKeyRow(line))
        return false;
    // Held unless the rows changed under a pointer that stayed where it was.
    const QString key = KeyListing::keyId(line, m_keyIdColumn);
    if (key != m_fingerprintKey)
        fetchFingerprint(key);
    return fingerprintPending();
}

QStringList KeyManagerDialog::selectedFingerprint() const
{
    return selectedKey() == m_fingerprintKey ? m_fingerprint : QStringList();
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
    if (Prompts::current().execModal(&m_openers.newKey()) == 1)
        refreshListing(false);
}

void KeyManagerDialog::closeWindow()
{
    close();
}

KeySettings KeyManagerDialog::settings() const
{
    return {m_gpgDir, m_homeDir, m_openExport, m_onlineEnabled};
}

void KeyManagerDialog::deleteKeyPair()
{
    runCommand(makeCommand<DeleteKeyPairCommand>(settings(), selectedKey(), selectedUserId()));
}

void KeyManagerDialog::changePassphrase()
{
    const QString line = m_model->line(m_selectedRow);
    runCommand(makeCommand<ChangePassphraseCommand>(
        settings(), KeyListing::keyId(line, m_keyIdColumn),
        KeyListing::rowKind(line) == KeyListing::RowKind::Secret));
}

void KeyManagerDialog::importKeys()
{
    runCommand(makeCommand<ImportKeysCommand>(settings()));
}

void KeyManagerDialog::openExportFolder()
{
    runCommand(makeCommand<OpenWithDesktopCommand>(KeyExport::exportDir(m_homeDir),
                                                   OpenFailure::Target::Folder));
}

void KeyManagerDialog::exportPublicKey()
{
    runCommand(makeCommand<ExportPublicKeyCommand>(
        settings(), m_exportState, selectedKey(),
        KeyExport::userIdFromRow(m_model->line(m_selectedRow + 1)), selectedFingerprint()));
}

void KeyManagerDialog::exportSecretKey()
{
    runCommand(makeCommand<ExportSecretKeyCommand>(settings(), selectedKey()));
}

void KeyManagerDialog::printFingerprintForm()
{
    runCommand(makeCommand<PrintFingerprintFormCommand>(
        settings(), m_exportState, selectedKey(),
        KeyExport::userIdFromRow(m_model->line(m_selectedRow + 1)), selectedFingerprint()));
}

QStringList KeyManagerDialog::memoLines() const
{
    const QString text = ui->infoMemo->toPlainText();
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

void KeyManagerDialog::appendMemoLine(const QString& line)
{
    ui->infoMemo->appendPlainText(line);
}

void KeyManagerDialog::stepBack()
{
    WindowPlacement::setStaysOnTop(window(), false);
}

void KeyManagerDialog::showPassphraseHelp(const QString& file)
{
    PassphraseHelpDialog& help = m_openers.passphraseHelp();
    help.loadFromFile(file);
    QCoreApplication::processEvents();
    Prompts::current().execModal(&help);
    ui->keyTable->viewport()->update();
}

bool KeyManagerDialog::askDelivery(const QString& file, const QString& uid, bool onlineAllowed,
                                   QString* way)
{
    PublicKeyDeliveryDialog& delivery = m_openers.keyDelivery();
    delivery.setKeyFile(file);
    delivery.setUid(uid);
    delivery.setOnlineAllowed(onlineAllowed);
    if (Prompts::current().execModal(&delivery) != PublicKeyDeliveryDialog::Saved)
        return false;
    *way = delivery.exportWay();
    return true;
}

bool KeyManagerDialog::showFingerprintForm(const QStringList& fingerprint)
{
    const FingerprintForm form = FingerprintForm::fill(fingerprint, m_officeCode);
    FingerprintFormPrinter printer(this, form,
                                   FingerprintFormPrinter::pdfProposal(m_homeDir, selectedKey()));
    return printer.exec() != FingerprintFormPrinter::Outcome::NothingOut;
}
