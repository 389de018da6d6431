#include "FingerprintPage.h"

#include "FingerprintForm.h"

#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>

namespace {

constexpr qreal SheetWidthMm = 210.0;
constexpr qreal MmPerPoint = 25.4 / 72.0;

struct Item
{
    qreal left;
    qreal top;
    qreal width;
    qreal height;
    qreal points;
    bool italic;
    bool bold;
    bool underline;
};

// Positions and sizes in millimetres from the sheet's top-left corner.
constexpr Item Instruction{19.05, 12.70, 175.95, 19.31, 10, true, false, false};
constexpr Item Address{29.63, 55.03, 59.53, 27.78, 10, false, false, false};
// The short rule at the left edge.
constexpr Item Mark{6.35, 95.25, 3.97, 6.61, 10, false, false, false};
constexpr Item Heading{19.05, 129.12, 36.25, 6.35, 14, true, false, true};
constexpr Item Fingerprint{19.05, 141.82, 178.06, 27.78, 9, false, false, false};
constexpr Item Signature{124.88, 186.27, 55.30, 6.61, 11, true, true, true};

// Breaks `text` only at blanks, as the form's labels do; blanks inside a
// part stay. A single word wider than the box stays whole and is clipped.
QStringList wrapAtBlanks(const QString& text, const QFontMetricsF& metrics, qreal width)
{
    QStringList parts;
    qsizetype start = 0;
    while (metrics.horizontalAdvance(text.mid(start)) > width) {
        qsizetype cut = -1;
        for (qsizetype blank = text.indexOf(QLatin1Char(' '), start); blank >= 0;
             blank = text.indexOf(QLatin1Char(' '), blank + 1)) {
            if (blank == start)
                continue;
            if (metrics.horizontalAdvance(text.mid(start, blank - start)) > width)
                break;
            cut = blank;
        }
        if (cut < 0)
            break;
        parts.append(text.mid(start, cut - start));
        start = cut;
        while (start < text.size() && text.at(start) == QLatin1Char(' '))
            ++start;
    }
    parts.append(text.mid(start));
    return parts;
}

void paintItem(QPainter& painter, const QRectF& sheet, qreal unit, const Item& item,
               const QStringList& lines)
{
    const QRectF box(sheet.left() + item.left * unit, sheet.top() + item.top * unit,
                     item.width * unit, item.height * unit);

    QFont font(QStringLiteral("Liberation Sans"));
    font.setStyleHint(QFont::SansSerif);
    // Unhinted metrics make the preview, the printout and the PDF break the
    // lines at the same places.
    font.setHintingPreference(QFont::PreferNoHinting);
    // Qt turns points into pixels with the device's resolution; the sheet
    // may be scaled differently, so the size is given relative to it.
    const qreal dpi = painter.device() ? painter.device()->logicalDpiY() : 72;
    font.setPointSizeF(item.points * MmPerPoint * unit * 72.0 / dpi);
    font.setItalic(item.italic);
    font.setBold(item.bold);
    font.setUnderline(item.underline);

    painter.save();
    painter.fillRect(box, Qt::white);
    painter.setClipRect(box, Qt::IntersectClip);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const QFontMetricsF metrics(font, painter.device());
    qreal top = box.top();
    for (const QString& line : lines) {
        for (const QString& part : wrapAtBlanks(line, metrics, box.width())) {
            if (top >= box.bottom())
                break;
            painter.drawText(QPointF(box.left(), top + metrics.ascent()), part);
            top += metrics.lineSpacing();
        }
    }
    painter.restore();
}

} // namespace

QPageLayout FingerprintPage::pageLayout()
{
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10),
                       QPageLayout::Millimeter);
}

void FingerprintPage::paint(QPainter& painter, const QRectF& sheet, const FingerprintForm& form)
{
    const qreal unit = sheet.width() / SheetWidthMm;
    paintItem(painter, sheet, unit, Instruction, {form.instruction});
    paintItem(painter, sheet, unit, Address, form.address);
    paintItem(painter, sheet, unit, Mark, {QStringLiteral("__")});
    paintItem(painter, sheet, unit, Heading, {QStringLiteral("Fingerabdruck")});
    paintItem(painter, sheet, unit, Fingerprint, form.fingerprint);
    paintItem(painter, sheet, unit, Signature, {QStringLiteral("Praxisstempel / Unterschrift")});
}

bool FingerprintPage::print(QPagedPaintDevice& device, const FingerprintForm& form)
{
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    paint(painter, sheetRect(device), form);
    return painter.end();
}

QRectF FingerprintPage::sheetRect(const QPagedPaintDevice& device)
{
    const int dpi = device.logicalDpiX();
    // The engines place the painter's origin at the printable corner rounded
    // to whole device pixels (the margins even to whole points first), so
    // the offset has to be the one they use, not the exact margin.
    const QPoint printableCorner = device.pageLayout().paintRectPixels(dpi).topLeft();
    const QSizeF sheet = QPageSize(QPageSize::A4).size(QPageSize::Millimeter) * (dpi / 25.4);
    return QRectF(-QPointF(printableCorner), sheet);
}
