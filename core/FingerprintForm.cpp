/*
 * Assembles the printed fingerprint form: a fixed instruction text, an address chosen by the
 * installation code and the cleaned-up fingerprint listing, which fill() returns together.
 */
#include "FingerprintForm.h"

#include "KeyListing.h"
#include "TextTrim.h"

FingerprintForm FingerprintForm::fill(const QStringList& fingerprint, const QString& arz)
{
    return {instructionText(), addressLines(arz), fingerprintLines(fingerprint)};
}

QString FingerprintForm::instructionText()
{
    return QStringLiteral(
        "Zur Authentifizierung des Schlüsselabsenders senden Sie bitte dieses Formular "
        "unterschrieben und mit Praxisstempel versehen an die unten stehende Adresse oder per "
        "Fax an 0999 / 1234-567.");
}

QStringList FingerprintForm::fingerprintLines(const QStringList& fingerprint)
{
    QStringList lines;
    for (const QString& line : fingerprint) {
        // Only a line starting with "sub" is dropped. Other lines, empty ones included, are made
        // visible by KeyListing and trimmed at both ends.
        if (!line.startsWith(QLatin1String("sub")))
            lines.append(trimmedBlanksAndControls(KeyListing::visibleText(line)));
    }
    return lines;
}

QStringList FingerprintForm::addressLines(const QString& arz)
{
    // No code gives no address. One exact code gets the six-line address and any other non-empty
    // code the five-line one, each with an empty line before the postal line.
    if (arz.isEmpty())
        return {};
    if (arz == QLatin1String("qor")) {
        return {QStringLiteral("Abrechnungsstelle Varnholt"),
                QStringLiteral("Varnholt eG"),
                QStringLiteral("IT Abteilung"),
                QStringLiteral("Lindenallee 7"),
                QString(),
                QStringLiteral("99999 Varnholt")};
    }
    return {QStringLiteral("QOR Dienste GmbH"), QStringLiteral("IT Abteilung"),
            QStringLiteral("Lindenallee 7"), QString(), QStringLiteral("99999 Varnholt")};
}
