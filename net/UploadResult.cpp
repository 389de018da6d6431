#include "UploadResult.h"

#include <QStringDecoder>

QString UploadResult::replyText() const
{
    QStringDecoder decoder("windows-1252");
    return decoder(body);
}

QString UploadResult::replyExcerpt() const
{
    QString text = replyText();
    bool cut = bodyCut;
    qsizetype lineEnds = 0;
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
    if (cut)
        text += QStringLiteral("\n\r[Antwort gekürzt]");
    return text;
}

QString uploadFailureText()
{
    return QStringLiteral("Beim Senden der Schlüsseldatei ist ein Fehler aufgetreten!\n\r"
                          "Versuchen Sie es später nocheinmal, oder geben Sie \n\r"
                          "die Datei auf Datenträger aus.");
}
