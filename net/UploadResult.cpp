#include "UploadResult.h"

#include <QStringDecoder>

QString UploadResult::replyText() const
{
    QStringDecoder decoder("windows-1252");
    return decoder(body);
}

QString uploadFailureText()
{
    return QStringLiteral("Beim Senden der Schlüsseldatei ist ein Fehler aufgetreten!\n\r"
                          "Versuchen Sie es später nocheinmal, oder geben Sie \n\r"
                          "die Datei auf Datenträger aus.");
}
