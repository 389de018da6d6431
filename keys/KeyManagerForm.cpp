/*
 * Key manager dialog. Each showing re-reads the settings, lists the public keys through gpg into
 * KeyListModel and checks that the keyring files exist. An event filter on the grid's viewport
 * turns pointer moves into fingerprint runs shown in the memo, and button releases into the
 * selected row and the context menu. The popup entries only trigger the matching actions, so the
 * toolbar and the menu share the same handlers. Deleting a key and changing a password run gpg in
 * its console, then judge success from the keyrings.
 */
#include "KeyManagerForm.h"
#include "ui_KeyManagerForm.h"

#include "CallCmd.h"
#include "Dialogs.h"
#include "KeyListModel.h"
#include "KeyListing.h"
#include "NewKeyForm.h"
#include "Resources.h"
#include "Settings.h"
#include "TippForm.h"
#include "platform/ConsoleColors.h"
#include "platform/System.h"

#include <QCoreApplication>
#include <QFile>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>

// Starts null; nothing in this file sets it.
TfKeyManager* fKeyManager = nullptr;

namespace {
// Pixel sizes applied to every row and to the two grid columns.
constexpr int RowHeight = 16;
constexpr int IconColumnWidth = 25;
constexpr int LineColumnWidth = 628;

const QString PublicCaption = QStringLiteral(" Schlüsselliste - Öffentliche Schlüssel ");
const QString SecretCaption = QStringLiteral(" Schlüsselliste - Private Schlüssel ");
} // namespace

TfKeyManager::TfKeyManager(QWidget* parent)
    : QDialog(parent), ui(new Ui::TfKeyManager), m_model(new KeyListModel(this))
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    Memo1 = ui->Memo1;

    // Each action gets its icon by index from keyListImage and its handler. The two export actions
    // share image 9.
    const struct
    {
        QAction* action;
        int image;
        void (TfKeyManager::*handler)();
    } commands[] = {
        {ui->acNewKey, 0, &TfKeyManager::acNewKeyExecute},
        {ui->acPrivateKey, 1, &TfKeyManager::acPrivateKeyExecute},
        {ui->acPublicKey, 2, &TfKeyManager::acPublicKeyExecute},
        {ui->acKeyImport, 3, &TfKeyManager::acKeyImportExecute},
        {ui->acKeyExport, 4, &TfKeyManager::acKeyExportExecute},
        {ui->acClose, 6, &TfKeyManager::acCloseExecute},
        {ui->acChangePwd, 7, &TfKeyManager::acChangePwdExecute},
        {ui->acDeleteKey, 8, &TfKeyManager::acDeleteKeyExecute},
        {ui->acPublicKeyExport, 9, &TfKeyManager::acPublicKeyExportExecute},
        {ui->acPrivateKeyExport, 9, &TfKeyManager::acPrivateKeyExportExecute},
        {ui->acFingerabdruckdrucken, 10, &TfKeyManager::acFingerabdruckdruckenExecute},
    };
    for (const auto& command : commands) {
        command.action->setIcon(keyListImage(command.image));
        // Bar buttons show the icon text: keeping the "&" keeps the access key.
        command.action->setIconText(command.action->text());
        connect(command.action, &QAction::triggered, this, command.handler);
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

    // The order of these entries matters: StringGrid1MouseUp enables the items by index 0 to 4, in
    // exactly this order.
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
        // The menu item only triggers the action, so the handler runs once, through the action's
        // own connection.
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
    // A model reset makes the header lay out its sections again, so the widths are set anew after
    // each new listing.
    connect(m_model, &QAbstractItemModel::modelReset, this, sizeColumns);

    // Tracking must be on for the viewport to send MouseMove with no button held. The filter sits
    // on the viewport because the mouse events land there, not on the view.
    view->setMouseTracking(true);
    view->viewport()->setMouseTracking(true);
    view->viewport()->installEventFilter(this);
}

TfKeyManager::~TfKeyManager()
{
    delete ui;
}

QTableView* TfKeyManager::grid() const
{
    return ui->StringGrid1;
}

bool TfKeyManager::IsOnline()
{
    return System::IsOnline();
}

QString TfKeyManager::selectedKey() const
{
    // Uses the row a button was last released over, not the hovered row, with sKey as the 1-based
    // column where the ID starts.
    return KeyListing::keyId(m_model->line(currentPubSecRow), sKey);
}

void TfKeyManager::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // FormShow runs on every showing, so the settings changed in between take effect.
    System::centreOnScreen(this);
    FormShow();
}

void TfKeyManager::FormShow()
{
    const TRegieWert settings;
    GpgDir = settings.getGpgDir();
    HomeDir = settings.getHomeDir();
    sKey = settings.getSKey();
    arz = settings.getArz();
    ExpKey = settings.getExpKey();
    online = settings.isOnline();

    // The dialog always opens on the public list.
    acPublicKeyExecute();
    Memo1->clear();

    // Without all three keyring files the user is told to make a key, and the new-key dialog
    // follows at once.
    if (!KeyListing::keyringFilesPresent(HomeDir)) {
        Dialogs::current().message(this, QStringLiteral("Bitte erstellen Sie einen Schlüssel!"));
        acNewKeyExecute();
    }
}

bool TfKeyManager::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->StringGrid1->viewport()) {
        switch (event->type()) {
        case QEvent::MouseMove:
            // The row is -1 when the pointer is outside any cell, which StringGrid1MouseMove
            // treats as "over no row".
            StringGrid1MouseMove(rowAt(static_cast<QMouseEvent*>(event)->position().toPoint()));
            break;
        case QEvent::Leave:
            StringGrid1MouseMove(-1);
            break;
        case QEvent::MouseButtonRelease: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            StringGrid1MouseUp(mouse->button(), mouse->globalPosition().toPoint());
            break;
        }
        default:
            break;
        }
    }
    // The filter never swallows an event; the view still gets every one.
    return QDialog::eventFilter(watched, event);
}

int TfKeyManager::rowAt(const QPoint& viewportPos) const
{
    const int row = ui->StringGrid1->rowAt(viewportPos.y());
    // A point below the last row or right of the last column counts as over no cell.
    if (row < 0 || ui->StringGrid1->columnAt(viewportPos.x()) < 0)
        return -1;
    return row;
}

void TfKeyManager::runListing(bool secret)
{
    ui->GroupBox1->setTitle(secret ? SecretCaption : PublicCaption);
    // The listing runs only when the keyring files exist. When gpg cannot be run, the model keeps
    // its old lines, and succeed is never set back to false.
    if (KeyListing::keyringFilesPresent(HomeDir)) {
        output = QStringList();
        errors = QStringList();
        if (GetDosOutput(KeyListing::listCommand(GpgDir, HomeDir, secret), output, errors)) {
            m_model->setLines(KeyListing::listingRows(m_model->lines(), output, secret));
            succeed = true;
            m_model->setSucceed(true);
        }
    }
    // The button for the list just shown is disabled and the other is enabled, whether or not the
    // listing ran.
    ui->acPublicKey->setEnabled(secret);
    ui->acPrivateKey->setEnabled(!secret);
}

void TfKeyManager::acPublicKeyExecute()
{
    runListing(false);
}

void TfKeyManager::acPrivateKeyExecute()
{
    runListing(true);
}

void TfKeyManager::setMemoLines(const QStringList& lines)
{
    Memo1->setPlainText(lines.join(QLatin1Char('\n')));
}

void TfKeyManager::StringGrid1MouseMove(int row)
{
    currentRowBefore = currentRow;
    currentRow = row;
    // A fingerprint run per change of row, not per movement.
    if (currentRow == currentRowBefore)
        return;
    // For -1 or a row past the end, the memo keeps its last fingerprint. Because Leave sets -1,
    // coming back onto the same row fetches the fingerprint again.
    if (currentRow < 0 || currentRow >= m_model->rowCount())
        return;
    const QString line = m_model->line(currentRow);
    // A non-key row clears the memo, so no fingerprint of another row stays next to it.
    if (!KeyListing::isKeyRow(line)) {
        Memo1->clear();
        return;
    }
    QStringList fingerprint;
    QStringList fingerprintErrors;
    if (GetDosOutput(KeyListing::fingerprintCommand(GpgDir, HomeDir, KeyListing::keyId(line, sKey)),
                     fingerprint, fingerprintErrors))
        setMemoLines(fingerprint);
}

void TfKeyManager::StringGrid1MouseUp(Qt::MouseButton button, const QPoint& globalPos)
{
    // Any button's release sets the selection, even over no cell (-1). Later handlers read this
    // row.
    currentPubSecRow = currentRow;
    if (button != Qt::RightButton || currentRow < 0 || currentRow >= m_model->rowCount())
        return;
    // For example, a right release on a "pub" row enables only the public export and the
    // fingerprint items.
    const KeyListing::MenuState menu = KeyListing::contextMenu(m_model->line(currentRow), sKey);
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

void TfKeyManager::acNewKeyExecute()
{
    if (!fNewKey)
        return;
    // The public list is refreshed only when the new-key dialog returns 1.
    if (Dialogs::current().execModal(fNewKey) == 1)
        acPublicKeyExecute();
}

void TfKeyManager::acCloseExecute()
{
    close();
}

void TfKeyManager::acDeleteKeyExecute()
{
    if (!Dialogs::current().confirm(
            this, QStringLiteral("Soll dieser Schlüssel wirklich gelöscht werden?")))
        return;
    // The window stops staying on top before gpg runs in its console.
    System::setStaysOnTop(window(), false);
    const QString key = selectedKey();
    // The console colours are overridden for as long as this object lives, which is up to the end
    // of the handler.
    const ConsoleColors::Override colors(GpgDir, ConsoleColors::GpgConsoleScheme);
    Memo1->clear();

    // gpg1 also ends with 0 when the user declines, so the keyring has the
    // last word on whether the secret key went.
    RunStatus secretRun;
    // The secret key goes first, because gpg will not delete a public key while its secret key
    // exists. The public deletion runs with --batch --yes and asks nothing more.
    StartAndWait(KeyListing::deleteSecretKeyCommand(GpgDir, HomeDir, key), this, &secretRun);
    if (secretRun.succeeded() && !KeyListing::secretKeyListed(GpgDir, HomeDir, key)) {
        RunStatus publicRun;
        StartAndWait(KeyListing::deletePublicKeyCommand(GpgDir, HomeDir, key), this, &publicRun);
        if (publicRun.succeeded()) {
            setMemoLines({KeyListing::deletedLine(key)});
            acPublicKeyExecute();
        } else {
            setMemoLines({KeyListing::DeletePublicFailedLine});
        }
    } else {
        setMemoLines({KeyListing::DeletePrivateFailedLine});
    }
    // The handler always ends on the secret list. After a successful delete, the public list is
    // shown only in passing.
    acPrivateKeyExecute();
}

void TfKeyManager::acChangePwdExecute()
{
    if (!Dialogs::current().confirm(
            this,
            QStringLiteral("Soll das Passwort für diesen Schlüssel wirklich geändert werden?")))
        return;
    System::setStaysOnTop(window(), false);

    const QString helpFile = GpgDir + QStringLiteral("/passwort.rtf");
    // The help file is shown only when both the form and the file exist. The grid's viewport is
    // repainted after the modal window closes.
    if (fTipp && QFile::exists(helpFile)) {
        fTipp->LoadFromFile(helpFile);
        QCoreApplication::processEvents();
        Dialogs::current().execModal(fTipp);
        ui->StringGrid1->viewport()->update();
    }

    const ConsoleColors::Override colors(GpgDir, ConsoleColors::GpgConsoleScheme);
    Memo1->clear();
    const QString line = m_model->line(currentPubSecRow);
    // For a row that is not secret, the handler returns silently, with the memo already cleared.
    if (KeyListing::rowKind(line) != KeyListing::RowKind::Secret)
        return;
    const QString key = KeyListing::keyId(line, sKey);
    // A wrong passphrase, or leaving without "save", also ends with 0; only
    // a rewritten secret keyring shows that the passphrase changed.
    const QByteArray before = KeyListing::secretKeyringDigest(HomeDir);
    RunStatus run;
    StartAndWait(KeyListing::changePasswordCommand(GpgDir, HomeDir, key), this, &run);
    if (run.succeeded() && KeyListing::secretKeyringDigest(HomeDir) != before)
        setMemoLines({KeyListing::passwordChangedLine(key)});
    else
        setMemoLines({KeyListing::ChangePasswordFailedLine});
}

void TfKeyManager::acKeyImportExecute()
{
    // The file dialog starts in the home directory's export folder and filters for *.asc files. An
    // empty name means the user cancelled.
    const QString file = Dialogs::current().chooseOpenFile(
        this, HomeDir + QStringLiteral("/export"), QStringLiteral("(*.asc)"));
    if (file.isEmpty())
        return;
    QStringList report;
    QStringList reportErrors;
    // If the import cannot be run, neither the list nor the memo changes.
    if (!GetDosOutput(KeyListing::importCommand(GpgDir, HomeDir, file), report, reportErrors))
        return;
    // The list is refreshed first, so gpg's import report is what stays in the memo.
    acPublicKeyExecute();
    setMemoLines(report);
}

// The export commands and the fingerprint form are not available yet.
void TfKeyManager::acKeyExportExecute() {}
void TfKeyManager::acPublicKeyExportExecute() {}
void TfKeyManager::acPrivateKeyExportExecute() {}
void TfKeyManager::acFingerabdruckdruckenExecute() {}
