#include "HttpKeyUploadService.h"

#include "Clock.h"
#include "KeyUploader.h"
#include "Scrambler.h"
#include "Settings.h"
#include "UploadResult.h"

#include <QMetaObject>

UploadRequest uploadRequestFromSettings(const QString& keyFile, const QString& uid)
{
    UploadRequest request;
    request.uploadUrl = Settings::uploadUrl();
    request.arz = Settings::officeCode();
    request.version = Settings::version();
    request.userId = uid;
    request.keyFilePath = keyFile;
    request.now = Clock::now();
    request.proxy.use = Settings::useProxy();
    if (request.proxy.use) {
        request.proxy.host = Settings::proxyServer();
        request.proxy.port = Settings::proxyPort();
        request.proxy.user = Settings::proxyUser();
        request.proxy.password = UEncrypt::unscrambleProxyPassword(Settings::proxyPassword());
    }
    return request;
}

HttpKeyUploadService::HttpKeyUploadService(QObject* parent)
    : KeyUploadService(parent), m_uploader(new KeyUploader(this))
{
    connect(m_uploader, &KeyUploader::finished, this, [this](const UploadResult& result) {
        Q_EMIT finished(result.ok, result.ok ? result.replyText() : uploadFailureText());
    });
}

void HttpKeyUploadService::send(const QString& keyFile, const QString& uid)
{
    UploadRequest request = uploadRequestFromSettings(keyFile, uid);
    request.caBundle = m_caBundle;
    if (!m_uploader->send(request)) {
        // Still busy with an earlier send: this one fails like any other.
        QMetaObject::invokeMethod(
            this, [this] { Q_EMIT finished(false, uploadFailureText()); }, Qt::QueuedConnection);
    }
}
