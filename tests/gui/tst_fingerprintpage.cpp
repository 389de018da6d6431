/*
 * Renders a filled fingerprint form along three paths (a printer that paints on the whole sheet, a
 * printer that keeps the margins, and the direct PDF writer) and reads the result back as
 * positioned text. render picks the path, pdfLines gives each line with a box in millimetres, and
 * linesIn collects the lines that start inside one item's box. linesIn also rejoins pieces that
 * pdftotext split and marks skipped lines with empty entries. Each data row pairs a box with a
 * device, a code and the expected lines. The test checks the text, then the first corner to 0.1
 * mm, then that no line runs more than 0.5 mm past its box.
 */
#include "FingerprintForm.h"
#include "FingerprintFormPrinter.h"
#include "FingerprintPage.h"
#include "PdfText.h"

#include <QPrinter>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace {

// A key listing with runs of spaces and a trailing empty line; the expected fingerprint rows below
// carry single spaces instead, and the sub line is not among them.
const QStringList Memo = {
    QStringLiteral("pub   1024D/0123ABCD 2026-12-12"),
    QStringLiteral(
        "      Schl.-Fingerabdruck = 0123 4567 89AB CDEF 0123  4567 89AB CDEF 0123 ABCD"),
    QStringLiteral("uid                  Dr. Test Mitpass <mitpass@praxis.test>"),
    QStringLiteral("sub   2048g/89ABCDEF 2026-12-12"),
    QString(),
};

// The ways the page reaches paper: a printer that paints on the whole sheet,
// a printer that keeps the page's 10 mm margins, and the PDF file.
enum class Device
{
    FullPage,
    Margins,
    PdfFile
};

// Only the PDF path goes through writePdf, and its error text is dropped. The printer paths use
// the page's own layout. setFullPage decides whether painting starts at the sheet's corner or
// inside the margins, and both devices share the same expected boxes, so the page must land in the
// same place either way.
bool render(Device device, const FingerprintForm& form, const QString& path)
{
    if (device == Device::PdfFile) {
        QString error;
        return FingerprintFormPrinter::writePdf(form, path, &error);
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setPageLayout(FingerprintPage::pageLayout());
    printer.setFullPage(device == Device::FullPage);
    return FingerprintPage::print(printer, form);
}

// The lines whose top-left corner lies in `box` (mm), top to bottom, with an
// empty entry wherever a line was left out, as the line spacing shows.
QStringList linesIn(const QList<PdfLine>& lines, const QRectF& box, QPointF* firstCorner)
{
    QList<PdfLine> inside;
    for (const PdfLine& line : lines) {
        // The box is widened by 1 mm on every side, so a corner that rounding puts just outside
        // still counts.
        if (box.adjusted(-1, -1, 1, 1).contains(line.box.topLeft()))
            inside.append(line);
    }
    // Sorting by top first makes the pieces of one printed row neighbours, which the grouping
    // below relies on.
    std::sort(inside.begin(), inside.end(),
              [](const PdfLine& a, const PdfLine& b) { return a.box.top() < b.box.top(); });
    // pdftotext splits a line at a wide gap ("uid" and the name); one line
    // of the form is what shares a top, read from left to right.
    QList<PdfLine> rows;
    for (qsizetype first = 0; first < inside.size();) {
        qsizetype end = first + 1;
        // Pieces whose tops lie within 0.3 mm of the row's first piece form one row; for example,
        // pieces at 150.20 and 150.45 mm join, and one at 150.60 mm starts a new row.
        while (end < inside.size() && inside.at(end).box.top() - inside.at(first).box.top() <= 0.3)
            ++end;
        QList<PdfLine> pieces = inside.mid(first, end - first);
        std::sort(pieces.begin(), pieces.end(),
                  [](const PdfLine& a, const PdfLine& b) { return a.box.left() < b.box.left(); });
        // The row keeps the leftmost piece's text and joins the others with a space, and its box
        // grows to the union of all pieces, so "uid" and the text after the gap read as one line.
        PdfLine row = pieces.first();
        for (qsizetype i = 1; i < pieces.size(); ++i) {
            row.text += QLatin1Char(' ') + pieces.at(i).text;
            row.box |= pieces.at(i).box;
        }
        rows.append(row);
        first = end;
    }
    inside = rows;
    if (inside.isEmpty())
        return {};
    *firstCorner = inside.first().box.topLeft();
    // The line pitch is the smallest gap between consecutive row tops. With a single row it stays
    // 0 and every line falls into slot 0.
    qreal spacing = 0;
    for (qsizetype i = 1; i < inside.size(); ++i) {
        const qreal step = inside.at(i).box.top() - inside.at(i - 1).box.top();
        spacing = spacing == 0 ? step : qMin(spacing, step);
    }
    QStringList texts;
    for (const PdfLine& line : inside) {
        // Each row's slot is its distance from the first row in pitches, rounded. Rows at 55.0,
        // 59.6, 64.2 and 73.4 mm with a pitch of 4.6 mm land in slots 0, 1, 2 and 4, so one empty
        // entry goes before the last, as in the address lists below.
        const qreal slot =
            spacing > 0 ? std::round((line.box.top() - inside.first().box.top()) / spacing) : 0;
        while (texts.size() < slot)
            texts.append(QString());
        texts.append(line.text);
    }
    return texts;
}

} // namespace

Q_DECLARE_METATYPE(Device)

class TestFingerprintPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void itemsStandWhereTheFormSays_data();
    void itemsStandWhereTheFormSays();
};

void TestFingerprintPage::itemsStandWhereTheFormSays_data()
{
    QTest::addColumn<Device>("device");
    QTest::addColumn<QString>("arz");
    QTest::addColumn<QRectF>("box"); // left, top, width, height in mm from the sheet's corner
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("flowing"); // a label that wraps: compare the words only

    const QStringList varnholt = {QStringLiteral("Abrechnungsstelle Varnholt"),
                                  QStringLiteral("Varnholt eG"),
                                  QStringLiteral("IT Abteilung"),
                                  QStringLiteral("Lindenallee 7"),
                                  QString(),
                                  QStringLiteral("99999 Varnholt")};
    const QStringList qor = {QStringLiteral("QOR Dienste GmbH"), QStringLiteral("IT Abteilung"),
                             QStringLiteral("Lindenallee 7"), QString(),
                             QStringLiteral("99999 Varnholt")};
    // One address box serves four rows: the code picks which address is printed in it, and with no
    // code the box stays empty.
    const QRectF address(29.63, 55.03, 59.53, 27.78);

    // The instruction wraps inside its 175.95 mm width, so it is marked as flowing, and only its
    // words are compared.
    QTest::newRow("instruction") << Device::FullPage << "qor" << QRectF(19.05, 12.70, 175.95, 19.31)
                                 << QStringList{FingerprintForm::instructionText()} << true;
    QTest::newRow("address qor") << Device::Margins << "qor" << address << varnholt << false;
    QTest::newRow("address QOR") << Device::FullPage << "QOR" << address << qor << false;
    QTest::newRow("address other code") << Device::PdfFile << "x12" << address << qor << false;
    QTest::newRow("address without code")
        << Device::PdfFile << "" << address << QStringList{} << false;
    // At 6.35 mm from the left this mark lies inside the 10 mm margin, yet it is printed with the
    // margin-keeping device and must still reach the paper.
    QTest::newRow("mark inside the margin")
        << Device::Margins << "qor" << QRectF(6.35, 95.25, 3.97, 6.61)
        << QStringList{QStringLiteral("__")} << false;
    QTest::newRow("heading") << Device::Margins << "qor" << QRectF(19.05, 129.12, 36.25, 6.35)
                             << QStringList{QStringLiteral("Fingerabdruck")} << false;
    // The memo's sub line is not expected here, and the runs of spaces read back as single spaces.
    QTest::newRow("fingerprint, each line whole")
        << Device::PdfFile << "qor" << QRectF(19.05, 141.82, 178.06, 27.78)
        << QStringList{QStringLiteral("pub 1024D/0123ABCD 2026-12-12"),
                       QStringLiteral("Schl.-Fingerabdruck = 0123 4567 89AB CDEF 0123 4567 89AB "
                                      "CDEF 0123 ABCD"),
                       QStringLiteral("uid Dr. Test Mitpass <mitpass@praxis.test>")}
        << false;
    QTest::newRow("signature") << Device::FullPage << "qor" << QRectF(124.88, 186.27, 55.30, 6.61)
                               << QStringList{QStringLiteral("Praxisstempel / Unterschrift")}
                               << false;
}

void TestFingerprintPage::itemsStandWhereTheFormSays()
{
    QFETCH(Device, device);
    QFETCH(QString, arz);
    QFETCH(QRectF, box);
    QFETCH(QStringList, lines);
    QFETCH(bool, flowing);

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("form.pdf"));
    // A failed render stops the row here, before pdftotext is asked about a file that may not
    // exist.
    QVERIFY(render(device, FingerprintForm::fill(Memo, arz), pdf));
    const QList<PdfLine> all = pdfLines(pdf);
    QVERIFY2(!all.isEmpty(), "pdftotext found no text");

    QPointF corner;
    const QStringList found = linesIn(all, box, &corner);
    // A flowing label must break into more than one line, but where it breaks is not checked, only
    // that the words match when joined with spaces.
    if (flowing) {
        QVERIFY2(found.size() > 1, qPrintable(found.join(QLatin1Char('|'))));
        QCOMPARE(found.join(QLatin1Char(' ')), lines.join(QLatin1Char(' ')));
    } else {
        // Joined, so that a failure shows the lines.
        QCOMPARE(found.join(QLatin1Char('|')), lines.join(QLatin1Char('|')));
    }
    // A row that expects no text has no corner to measure, so it ends after the text check.
    if (lines.isEmpty())
        return;
    // Qt's PDF places text exactly; a tenth of a millimetre still shows a
    // margin rounded differently from the device's own.
    QVERIFY2(std::abs(corner.x() - box.left()) <= 0.1,
             qPrintable(QStringLiteral("left %1 mm").arg(corner.x())));
    QVERIFY2(std::abs(corner.y() - box.top()) <= 0.1,
             qPrintable(QStringLiteral("top %1 mm").arg(corner.y())));
    // Fixed boxes: nothing runs out of its item.
    for (const PdfLine& line : all) {
        if (box.adjusted(-1, -1, 1, 1).contains(line.box.topLeft())) {
            QVERIFY2(line.box.right() <= box.right() + 0.5, qPrintable(line.text));
            QVERIFY2(line.box.bottom() <= box.bottom() + 0.5, qPrintable(line.text));
        }
    }
}

QTEST_MAIN(TestFingerprintPage)
#include "tst_fingerprintpage.moc"
