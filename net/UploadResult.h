#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>

// Outcome of one send. Only a reply with a 2xx status counts as delivered;
// redirects, other statuses and every transport error are failures.
struct UploadResult
{
    bool ok = false;
    long httpStatus = 0;  // 0 when no reply arrived
    QByteArray body;      // the reply body as received, at most MaxReplyBytes
    bool bodyCut = false; // the reply went on past MaxReplyBytes; its rest was not read
    QString error;        // technical detail for diagnostics, never shown

    // The reply body as the office writes it (Windows-1252).
    QString replyText() const;
    // replyText() cut to what a message box can show at once.
    QString replyExcerpt() const;

    // The office answers in a line or two; anything beyond this is not kept.
    static constexpr qsizetype MaxReplyBytes = 64 * 1024;
    static constexpr qsizetype MaxShownLines = 20;
    static constexpr qsizetype MaxShownCharacters = 2000;
};

Q_DECLARE_METATYPE(UploadResult)

// The message box text after any failed send.
QString uploadFailureText();
