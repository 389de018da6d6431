#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>

// Outcome of one send. Only a reply with a 2xx status counts as delivered;
// redirects, other statuses and every transport error are failures.
struct UploadResult
{
    bool ok = false;
    long httpStatus = 0;    // 0 when no reply arrived
    QByteArray body;        // the reply body as received, at most MaxReplyBytes
    bool bodyCut = false;   // the reply went on past MaxReplyBytes; its rest was not read
    QByteArray contentType; // the reply's Content-Type header, if any
    QString error;          // technical detail for the log, never shown

    // Why a send failed, as far as the user can act on it.
    enum class Failure
    {
        None,
        NoConnection,      // the office's server could not be reached
        NoProxyConnection, // nor the proxy
        ProxyRefusedLogin, // the proxy turned the user name or password down
        NoAnswer,          // connected, but no whole reply came
        NotTrusted,        // the server's certificate was not accepted
        BadAddress,        // the upload address is not one to send to
        ServerAnswered,    // the server replied with a status other than 2xx
        Other
    };
    Failure failure = Failure::None;
    QByteArray statusText; // the short text after the server's status code

    // One plain German line for `failure`; empty when there is none to tell.
    QString failureReason() const;

    // The reply body in the charset its Content-Type names; Windows-1252,
    // in which the office writes, when it names none.
    QString replyText() const;
    // replyText() cut to what a message box can show at once.
    QString replyExcerpt() const;

    // The office answers in a line or two; anything beyond this is not kept.
    static constexpr qsizetype MaxReplyBytes = 64 * 1024;
    static constexpr qsizetype MaxShownLines = 20;
    static constexpr qsizetype MaxShownCharacters = 2000;
};

// `body` decoded by the charset parameter of `contentType`.
QString decodeReply(const QByteArray& body, const QByteArray& contentType);

Q_DECLARE_METATYPE(UploadResult)

// The message box text after any failed send, with `reason` (when given)
// as a line of its own below the three that always stand there.
QString uploadFailureText(const QString& reason = QString());
