#pragma once

#include "KeyUploadService.h"
#include "UploadRequest.h"

class KeyUploader;

// The request of one send, from the settings as they are now.
UploadRequest uploadRequestFromSettings(const QString& keyFile, const QString& uid);

// The upload over HTTP(S): one uploader that lives as long as the service.
class HttpKeyUploadService final : public KeyUploadService
{
    Q_OBJECT

public:
    explicit HttpKeyUploadService(QObject* parent = nullptr);

    void send(const QString& keyFile, const QString& uid) override;
    void prepare() override;
    void cancel() override;

private:
    KeyUploader* m_uploader;
};
