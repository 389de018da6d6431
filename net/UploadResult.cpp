/*
 * Turns a finished send's reply into text for the user. decodeReply picks a charset, replyText
 * applies it to the body, and replyExcerpt trims that text for a message box. failureReason and
 * uploadFailureText build the German failure message from the result.
 */
#include "UploadResult.h"

#include "Windows1252.h"

#include <QList>
#include <QStringDecoder>

#include <algorithm>

QString decodeReply(const QByteArray& body, const QByteArray& contentType)
{
    // The media type comes first, so the search starts at index 1; for "text/plain;
    // charset=\"utf-8\"" the second part yields utf-8 once its quotes are stripped.
    const QList<QByteArray> parameters = contentType.split(';');
    for (qsizetype i = 1; i < parameters.size(); ++i) {
        const QByteArray parameter = parameters.at(i).trimmed();
        const qsizetype equals = parameter.indexOf('=');
        if (equals < 0 || parameter.left(equals).trimmed().toLower() != "charset")
            continue;
        QByteArray name = parameter.mid(equals + 1).trimmed();
        // The size check keeps a lone quote from counting as both the opening and the closing one.
        if (name.size() >= 2 && name.startsWith('"') && name.endsWith('"'))
            name = name.mid(1, name.size() - 2);
        QStringDecoder decoder(name.constData());
        // A charset unknown here reads like none.
        if (decoder.isValid())
            return decoder.decode(body);
        // Only the first charset parameter is tried; an unknown one falls through to the guessing
        // below.
        break;
    }
    // Without a charset, bytes that are valid UTF-8 and not plain ASCII are
    // almost never meant as Windows-1252: servers of today send UTF-8.
    const bool ascii = std::all_of(body.begin(), body.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!ascii) {
        // Decoded in one call, so an invalid sequence shows in hasError and the text falls back to
        // Windows-1252.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = utf8.decode(body);
        if (!utf8.hasError())
            return text;
    }
    return Windows1252::decode(body);
}

QString UploadResult::replyText() const
{
    return decodeReply(body, contentType);
}

QString UploadResult::replyExcerpt() const
{
    QString text = replyText();
    bool cut = bodyCut;
    qsizetype lineEnds = 0;
    // Newlines count only within the first MaxShownCharacters; at the 20th the text is cut just
    // before it, so at most 20 lines remain.
    for (qsizetype i = 0; i < text.size() && i < MaxShownCharacters; ++i) {
        if (text.at(i) == QLatin1Char('\n') && ++lineEnds == MaxShownLines) {
            text.truncate(i);
            cut = true;
            break;
        }
    }
    if (text.size() > MaxShownCharacters) {
        text.truncate(MaxShownCharacters);
        cut = true;
    }
    // bodyCut carries over, so a reply cut at MaxReplyBytes is marked even when it fits these
    // limits.
    if (cut)
        text += QStringLiteral("\n\r[Antwort gekürzt]");
    return text;
}

QString UploadResult::failureReason() const
{
    switch (failure) {
    case Failure::None:
    case Failure::Other:
        return QString();
    case Failure::NoConnection:
        return QStringLiteral("Keine Verbindung zum Server.");
    case Failure::NoProxyConnection:
        return QStringLiteral("Keine Verbindung zum Proxy-Server.");
    case Failure::ProxyRefusedLogin:
        return QStringLiteral("Der Proxy-Server hat die Anmeldung abgelehnt.");
    case Failure::NoAnswer:
        return QStringLiteral("Der Server hat nicht vollständig geantwortet.");
    case Failure::NotTrusted:
        return QStringLiteral("Das Zertifikat des Servers wurde nicht anerkannt.");
    case Failure::BadAddress:
        return QStringLiteral("Die Adresse des Servers ist ungültig.");
    case Failure::ServerAnswered: {
        // The server's own words, as far as they are plain and short.
        QString text = QString::fromLatin1(statusText).simplified().left(60);
        text.removeIf([](QChar c) { return !c.isPrint(); });
        // trimmed() drops the trailing blank left when the status text is empty.
        return QStringLiteral("Der Server antwortete: %1 %2")
            .arg(QString::number(httpStatus), text)
            .trimmed();
    }
    }
    return QString();
}

QString uploadFailureText(const QString& reason)
{
    QString text = QStringLiteral("Beim Senden der Schlüsseldatei ist ein Fehler aufgetreten!\n\r"
                                  "Versuchen Sie es später nocheinmal, oder geben Sie \n\r"
                                  "die Datei auf Datenträger aus.");
    if (!reason.isEmpty())
        text += QStringLiteral("\n\r\n\r") + reason;
    return text;
}
