#pragma once

#include "CommandBase.h"

class KeyUploadService;

// The save-or-send dialog as the upload sees it.
class DeliveryView : public CommandView
{
public:
    // While the send is under way the dialog's commands wait for its answer.
    virtual void setSending(bool sending) = 0;
    // The office has the key: the dialog closes as saved, the way "online".
    virtual void delivered() = 0;
};

// Sends the exported public key to the office and shows its answer.
class UploadKeyCommand final : public CommandBase
{
    Q_OBJECT
public:
    // `service`: the installed upload, or nullptr when the program has none.
    UploadKeyCommand(Prompts& prompts, Runner& runner, DeliveryView& view,
                     KeyUploadService* service, QString keyFile, QString uid,
                     QObject* parent = nullptr);

    // Drops a send still waiting for its answer: the key counts as not
    // sent, whatever the office may have received. Nothing is shown.
    void cancel();

    // The same text as any failed send, for a program without an uploader.
    static const QString NoUploaderText;

private:
    void begin() override;
    void answered(bool ok, const QString& text);

    DeliveryView& m_view;
    KeyUploadService* m_service = nullptr;
    QString m_keyFile;
    QString m_uid;
};
