#include "PublicKeyDeliveryDialog.h"
#include "ui_PublicKeyDeliveryDialog.h"

#include "KeyUploadService.h"
#include "Prompts.h"
#include "UserCommand.h"
#include "WindowPlacement.h"

#include <QApplication>
#include <QFileInfo>
#include <QToolBar>

PublicKeyDeliveryDialog::PublicKeyDeliveryDialog()
    : CommandWindow(this), ui(new Ui::PublicKeyDeliveryDialog)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(352, 81);
    const struct
    {
        QAction* action;
        void (PublicKeyDeliveryDialog::*handler)();
    } commands[] = {
        {ui->sendOnlineAction, &PublicKeyDeliveryDialog::sendOnline},
        {ui->saveLocallyAction, &PublicKeyDeliveryDialog::saveLocally},
        {ui->cancelAction, &PublicKeyDeliveryDialog::cancel},
    };
    for (const auto& command : commands) {
        command.action->setIconText(command.action->text());
        connect(command.action, &QAction::triggered, this,
                UserCommand::guarded(this, command.handler));
    }
    // A bar gives its buttons no focus; here Tab goes from one to the next.
    for (QAction* action : ui->deliveryBar->actions()) {
        QWidget* button = ui->deliveryBar->widgetForAction(action);
        button->setFont(font());
        button->setFocusPolicy(Qt::TabFocus);
    }
    // The bar's fixed width clips "Auf Datenträger speichern" in wider fonts;
    // the window grows to the right instead.
    QToolBar* bar = ui->deliveryBar;
    const int barWidth = qMax(bar->width(), bar->sizeHint().width());
    bar->resize(barWidth, bar->height());
    setFixedSize(qMax(352, bar->x() + barWidth), 81);
    setOnlineAllowed(false);
}

PublicKeyDeliveryDialog::~PublicKeyDeliveryDialog()
{
    delete ui;
}

QAction* PublicKeyDeliveryDialog::onlineAction() const
{
    return ui->sendOnlineAction;
}

QAction* PublicKeyDeliveryDialog::localAction() const
{
    return ui->saveLocallyAction;
}

QAction* PublicKeyDeliveryDialog::cancelAction() const
{
    return ui->cancelAction;
}

void PublicKeyDeliveryDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    WindowPlacement::centreOnScreen(this);
    // libcurl loads while the user chooses, not after the click.
    if (m_onlineAllowed) {
        if (KeyUploadService* service = KeyUploadService::current())
            service->prepare();
    }
}

void PublicKeyDeliveryDialog::setKeyFile(const QString& path)
{
    m_keyFile = path;
    ui->keyFileLabel->setText(QFileInfo(path).fileName());
}

void PublicKeyDeliveryDialog::setOnlineAllowed(bool allowed)
{
    m_onlineAllowed = allowed;
    ui->sendOnlineAction->setEnabled(allowed && !m_sending);
}

void PublicKeyDeliveryDialog::saveLocally()
{
    if (m_sending)
        return;
    m_exportWay = QStringLiteral("local");
    done(Saved);
}

void PublicKeyDeliveryDialog::cancel()
{
    // A send that is still waiting for its answer is dropped: the key counts
    // as not sent, whatever the office may have received.
    if (auto* upload = qobject_cast<UploadKeyCommand*>(runningCommand()))
        upload->cancel();
    done(Cancelled);
}

void PublicKeyDeliveryDialog::reject()
{
    // The close box and Escape count as cancelled, also halfway through a send.
    cancel();
}

void PublicKeyDeliveryDialog::sendOnline()
{
    if (m_sending || commandRunning() || !m_onlineAllowed)
        return;
    runCommand(makeCommand<UploadKeyCommand>(KeyUploadService::current(), m_keyFile, m_uid));
}

void PublicKeyDeliveryDialog::delivered()
{
    m_exportWay = QStringLiteral("online");
    done(Saved);
}

void PublicKeyDeliveryDialog::setSending(bool sending)
{
    if (sending == m_sending)
        return;
    m_sending = sending;
    // The upload runs in the event loop; the window keeps painting, and
    // only cancelling is open while the answer is awaited.
    ui->sendOnlineAction->setEnabled(m_onlineAllowed && !sending);
    ui->saveLocallyAction->setEnabled(!sending);
    if (sending)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}
