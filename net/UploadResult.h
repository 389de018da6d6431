#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>

// Outcome of one send. Only a reply with a 2xx status counts as delivered;
// redirects, other statuses and every transport error are failures.
struct UploadResult
{
    bool ok = false;
    long httpStatus = 0; // 0 when no reply arrived
    QByteArray body;     // the reply body as received
    QString error;       // technical detail for diagnostics, never shown

    // The reply body as the office writes it (Windows-1252).
    QString replyText() const;
};

Q_DECLARE_METATYPE(UploadResult)

// The message box text after any failed send.
QString uploadFailureText();
