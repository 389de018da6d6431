#pragma once

#include <QList>
#include <QRectF>
#include <QString>

// The text of a PDF as poppler's pdftotext finds it: one entry per line of
// text, its box in millimetres from the page's top-left corner and its words
// joined by single blanks.
struct PdfLine
{
    QRectF box;
    QString text;
};

// Lines of every page in reading order; empty when the file cannot be read.
QList<PdfLine> pdfLines(const QString& pdfPath);
