/*
 * Runs pdftotext with -bbox-layout and walks its XHTML output with a stream reader. Each line
 * element becomes a box in millimetres, and the word elements inside it become one string joined
 * by blanks.
 */
#include "PdfText.h"

#include <QProcess>
#include <QXmlStreamReader>

namespace {
// A point is 1/72 inch, so 72 points make 25.4 mm.
constexpr qreal MmPerPoint = 25.4 / 72.0;

QRectF boxOf(const QXmlStreamAttributes& attributes)
{
    const auto value = [&](const char* name) {
        return attributes.value(QLatin1String(name)).toDouble() * MmPerPoint;
    };
    return QRectF(QPointF(value("xMin"), value("yMin")), QPointF(value("xMax"), value("yMax")));
}
} // namespace

QList<PdfLine> pdfLines(const QString& pdfPath)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"),
                  {QStringLiteral("-bbox-layout"), pdfPath, QStringLiteral("-")});
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return {};

    QList<PdfLine> lines;
    QXmlStreamReader xml(process.readAllStandardOutput());
    QStringList words;
    while (!xml.atEnd()) {
        xml.readNext();
        // Each line entry is added with empty text at its start tag and gets its words at its end
        // tag.
        if (xml.isStartElement() && xml.name() == QLatin1String("line")) {
            lines.append({boxOf(xml.attributes()), QString()});
            words.clear();
        } else if (xml.isStartElement() && xml.name() == QLatin1String("word")) {
            words.append(xml.readElementText());
        } else if (xml.isEndElement() && xml.name() == QLatin1String("line")) {
            lines.last().text = words.join(QLatin1Char(' '));
        }
    }
    // Malformed output returns no lines at all, rather than the ones read before the error.
    return xml.hasError() ? QList<PdfLine>() : lines;
}
