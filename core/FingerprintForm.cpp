#include "FingerprintForm.h"

namespace {
// Blanks and control characters, the characters a trim of the listing drops.
bool isTrimmed(QChar c)
{
    return c.unicode() <= 0x20 || c.category() == QChar::Other_Control;
}

QString trimBlanksAndControls(const QString& line)
{
    qsizetype begin = 0;
    qsizetype end = line.size();
    while (begin < end && isTrimmed(line.at(begin)))
        ++begin;
    while (end > begin && isTrimmed(line.at(end - 1)))
        --end;
    return line.mid(begin, end - begin);
}
} // namespace

FingerprintForm FingerprintForm::fill(const QStringList& memoLines, const QString& arz)
{
    return {instructionText(), addressLines(arz), fingerprintLines(memoLines)};
}

QString FingerprintForm::instructionText()
{
    return QStringLiteral(
        "Zur Authentifizierung des Schlüsselabsenders senden Sie bitte dieses Formular "
        "unterschrieben und mit Praxisstempel versehen an die unten stehende Adresse oder per "
        "Fax an 0999 / 1234-567.");
}

QStringList FingerprintForm::fingerprintLines(const QStringList& memoLines)
{
    QStringList lines;
    for (const QString& line : memoLines) {
        if (!line.startsWith(QLatin1String("sub")))
            lines.append(trimBlanksAndControls(line));
    }
    return lines;
}

QStringList FingerprintForm::addressLines(const QString& arz)
{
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
