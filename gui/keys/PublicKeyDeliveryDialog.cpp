#include "PublicKeyDeliveryDialog.h"
#include "ui_PublicKeyDeliveryDialog.h"

#include "KeyUploadService.h"
#include "Prompts.h"
#include "UserCommand.h"
#include "WindowPlacement.h"

#include <QApplication>
#include <QFileInfo>
#include <QToolBar>

namespace {
// The same text as any failed send, for a program without an uploader.
const QString NoUploaderText =
    QStringLiteral("Beim Senden der Schlüsseldatei ist ein Fehler aufgetreten!\n\r"
                   "Versuchen Sie es später nocheinmal, oder geben Sie \n\r"
                   "die Datei auf Datenträger aus.");
} // namespace

PublicKeyDeliveryDialog::PublicKeyDeliveryDialog(AppWindows& /*windows*/)
    : ui(new Ui::PublicKeyDeliveryDialog)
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
        {ui->acOnlineSenden, &PublicKeyDeliveryDialog::sendOnline},
        {ui->acLokalSpeichern, &PublicKeyDeliveryDialog::saveLocally},
        {ui->acCancel, &PublicKeyDeliveryDialog::cancel},
    };
    for (const auto& command : commands) {
        command.action->setIconText(command.action->text());
        connect(command.action, &QAction::triggered, this,
                UserCommand::guarded(this, command.handler));
    }
    for (QAction* action : ui->ActionToolBar1->actions())
        ui->ActionToolBar1->widgetForAction(action)->setFont(font());
    // The bar's fixed width clips "Auf Datenträger speichern" in wider fonts;
    // the window grows to the right instead.
    QToolBar* bar = ui->ActionToolBar1;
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
    return ui->acOnlineSenden;
}

QAction* PublicKeyDeliveryDialog::localAction() const
{
    return ui->acLokalSpeichern;
}

QAction* PublicKeyDeliveryDialog::cancelAction() const
{
    return ui->acCancel;
}

void PublicKeyDeliveryDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    WindowPlacement::centreOnScreen(this);
}

void PublicKeyDeliveryDialog::setKeyFile(const QString& path)
{
    m_keyFile = path;
    ui->lbPublicKey->setText(QFileInfo(path).fileName());
}

void PublicKeyDeliveryDialog::setOnlineAllowed(bool allowed)
{
    m_onlineAllowed = allowed;
    ui->acOnlineSenden->setEnabled(allowed && !m_sending);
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
    if (m_sending) {
        if (m_service) {
            disconnect(m_service, &KeyUploadService::finished, this,
                       &PublicKeyDeliveryDialog::sendFinished);
            m_service->cancel();
        }
        setSending(false);
    }
    done(Cancelled);
}

void PublicKeyDeliveryDialog::reject()
{
    // The close box and Escape count as cancelled, also halfway through a send.
    cancel();
}

void PublicKeyDeliveryDialog::sendOnline()
{
    if (m_sending || !m_onlineAllowed)
        return;
    KeyUploadService* service = KeyUploadService::current();
    if (!service) {
        Prompts::current().message(this, NoUploaderText);
        return;
    }
    setSending(true);
    m_service = service;
    connect(service, &KeyUploadService::finished, this, &PublicKeyDeliveryDialog::sendFinished,
            Qt::SingleShotConnection);
    service->send(m_keyFile, m_uid);
}

void PublicKeyDeliveryDialog::sendFinished(bool ok, const QString& text)
{
    setSending(false);
    m_service = nullptr;
    Prompts::current().message(this, text);
    if (ok) {
        m_exportWay = QStringLiteral("online");
        done(Saved);
    }
}

void PublicKeyDeliveryDialog::setSending(bool sending)
{
    if (sending == m_sending)
        return;
    m_sending = sending;
    // The upload runs in the event loop; the window keeps painting, and
    // only cancelling is open while the answer is awaited.
    ui->acOnlineSenden->setEnabled(m_onlineAllowed && !sending);
    ui->acLokalSpeichern->setEnabled(!sending);
    if (sending)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}
