#pragma once

#include <QPageLayout>
#include <QRectF>

struct FingerprintForm;
class QPagedPaintDevice;
class QPainter;

// The fingerprint form as one A4 sheet. Every item stands at a fixed place
// given in millimetres from the sheet's top-left corner, whatever margins the
// device keeps, so the office finds the fields where it expects them.
class FingerprintPage
{
public:
    // A4 portrait with 10 mm margins on all sides.
    static QPageLayout pageLayout();

    // Paints the whole form; `sheet` is the A4 sheet in the painter's
    // coordinates (its width stands for 210 mm).
    static void paint(QPainter& painter, const QRectF& sheet, const FingerprintForm& form);

    // Paints the form as the single page of a printer, PDF writer or preview;
    // false when the device could not be painted on or not be finished.
    static bool print(QPagedPaintDevice& device, const FingerprintForm& form);

    // The sheet of `device` in the coordinates its painter starts with: the
    // painter's origin sits at the corner of the printable area, so the
    // sheet begins above and left of it by the margins (none in full-page
    // mode).
    static QRectF sheetRect(const QPagedPaintDevice& device);
};
