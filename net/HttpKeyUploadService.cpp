/*
 * Turns the current settings into an upload request, hands it to the one KeyUploader the service
 * owns, and logs where it goes and how it ended. The uploader's result is passed on as
 * finished(ok, text): a reply excerpt on success, a failure text otherwise. A send made while the
 * uploader is still busy fails through the same signal, delivered later from the event loop.
 */
#include "HttpKeyUploadService.h"

#include "Clock.h"
#include "KeyUploader.h"
#include "Log.h"
#include "Scrambler.h"
#include "Settings.h"
#include "UploadResult.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QUrl>

namespace {

// Enough of a failed reply for support to see what the server meant.
constexpr int LoggedReplyCharacters = 500;

// The address without any user name or password written into it.
QString shownAddress(const QString& url)
{
    return QUrl(url).toDisplayString(QUrl::RemoveUserInfo);
}

QString route(const ProxySettings& proxy)
{
    // The same test the uploader applies: a proxy switched on without a host means a direct
    // connection.
    if (!proxy.use || proxy.host.isEmpty())
        return QStringLiteral("no proxy");
    QString text = QStringLiteral("proxy %1:%2").arg(proxy.host).arg(proxy.port);
    // Only the user name goes into the log, never the password.
    if (!proxy.user.isEmpty())
        text += QStringLiteral(" as user ") + proxy.user;
    return text;
}

} // namespace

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
    // Host, port, user and password are read only when the proxy is on; otherwise they keep their
    // defaults.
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
        if (result.ok) {
            qCInfo(lcUpload).noquote()
                << "delivered, HTTP status" << result.httpStatus << "reply of" << result.body.size()
                << "bytes" << (result.bodyCut ? "(cut, more followed)" : "");
        } else if (result.body.isEmpty()) {
            qCWarning(lcUpload).noquote() << "failed:" << result.error;
        } else {
            // What the server said about it, on one line and bounded.
            qCWarning(lcUpload).noquote()
                << "failed:" << result.error
                << "- reply:" << result.replyText().simplified().left(LoggedReplyCharacters);
        }
        // Success carries an excerpt of the reply, failure a text picked from the failure reason.
        Q_EMIT finished(result.ok, result.ok ? result.replyExcerpt()
                                             : uploadFailureText(result.failureReason()));
    });
}

void HttpKeyUploadService::prepare()
{
    KeyUploader::loadLibraryAhead();
}

void HttpKeyUploadService::cancel()
{
    // Logged only when a transfer is running, but the uploader is cancelled either way.
    if (m_uploader->isBusy())
        qCInfo(lcUpload) << "cancelled by the user";
    m_uploader->cancel();
}

void HttpKeyUploadService::send(const QString& keyFile, const QString& uid)
{
    UploadRequest request = uploadRequestFromSettings(keyFile, uid);
    qCInfo(lcUpload).noquote() << "sending" << QFileInfo(keyFile).fileName() << "to"
                               << shownAddress(uploadEndpoint(request.uploadUrl)) << "with"
                               << route(request.proxy);
    // Queued, so the caller's send returns before finished fires, as when a real transfer ends.
    if (!m_uploader->send(request)) {
        // Still busy with an earlier send: this one fails like any other.
        QMetaObject::invokeMethod(
            this, [this] { Q_EMIT finished(false, uploadFailureText()); }, Qt::QueuedConnection);
    }
}
