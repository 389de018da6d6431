#pragma once

#include "CommandWindow.h"
#include "UploadKeyCommand.h"

#include <QDialog>
#include <QString>

namespace Ui {
class PublicKeyDeliveryDialog;
}

class QAction;

// Asks how the exported public key reaches the office: sent online, or
// saved to a data carrier (the key manager then asks for the folder).
// Results: 1 after a local choice or a delivered upload, 2 when cancelled.
class PublicKeyDeliveryDialog : public QDialog, private CommandWindow<DeliveryView>
{
    Q_OBJECT

public:
    PublicKeyDeliveryDialog();
    ~PublicKeyDeliveryDialog() override;

    // Full path of the exported key file, and its name on the label.
    void setKeyFile(const QString& path);
    QString keyFile() const { return m_keyFile; }
    // The key's user ID as the list shows it; trimmed when sent.
    void setUid(const QString& uid) { m_uid = uid; }
    QString uid() const { return m_uid; }
    // "local" or "online"; kept between showings, never cleared.
    QString exportWay() const { return m_exportWay; }
    void setExportWay(const QString& way) { m_exportWay = way; }

    void setOnlineAllowed(bool allowed);
    bool isSending() const { return m_sending; }

    QAction* onlineAction() const;
    QAction* localAction() const;
    QAction* cancelAction() const;

    static constexpr int Saved = 1;
    static constexpr int Cancelled = 2;

public Q_SLOTS:
    void sendOnline();
    void saveLocally();
    void cancel();
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // DeliveryView
    void setSending(bool sending) override;
    void delivered() override;

    Ui::PublicKeyDeliveryDialog* ui;
    QString m_keyFile;
    QString m_uid;
    QString m_exportWay;
    bool m_onlineAllowed = false;
    bool m_sending = false;
};
