/*
 * Paints the toolbox's single line itself on a framed, list-styled panel that accepts drops. A
 * non-empty notice wins over the waiting path. Only when both are empty does the hint appear, and
 * only after showHint() has been called. setPath and setNotice skip the repaint when the value is
 * unchanged, but setHint always repaints.
 */
#include "WaitingFileField.h"

#include "FlatStyle.h"

#include <QDir>
#include <QPainter>

namespace {
// As far from the frame as a list puts its text; the hint may come closer.
constexpr int PathInset = 3;
constexpr int HintInset = 2;
} // namespace

WaitingFileField::WaitingFileField(QWidget* parent) : QFrame(parent)
{
    setFrameStyle(QFrame::StyledPanel | QFrame::Plain);
    setProperty(FlatStyle::ListFrameProperty, true);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    setAcceptDrops(true);
}

void WaitingFileField::setPath(const QString& path)
{
    if (path == m_path)
        return;
    m_path = path;
    update();
}

void WaitingFileField::setNotice(const QString& notice)
{
    if (notice == m_notice)
        return;
    m_notice = notice;
    update();
}

// Unlike the other setters, this one does not compare, so it always schedules a repaint.
void WaitingFileField::setHint(const QString& hint)
{
    m_hint = hint;
    update();
}

void WaitingFileField::showHint()
{
    m_hintShown = true;
    update();
}

void WaitingFileField::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    // A notice says what goes on now; the waiting file is still there after it.
    const QString line = m_notice.isEmpty() ? QDir::toNativeSeparators(m_path) : m_notice;
    const bool hint = line.isEmpty();
    // With nothing to say, only the frame drawn above stays, which is an empty field.
    if (hint && (!m_hintShown || m_hint.isEmpty()))
        return;
    QPainter painter(this);
    if (hint) {
        const QRect area = contentsRect().adjusted(HintInset, 0, -HintInset, 0);
        // The hint takes the window's font, while the path keeps the widget's own font through
        // fontMetrics() below.
        painter.setFont(window()->font());
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.drawText(area, Qt::AlignCenter,
                         painter.fontMetrics().elidedText(m_hint, Qt::ElideRight, area.width()));
    } else {
        const QRect area = contentsRect().adjusted(PathInset, 0, -PathInset, 0);
        painter.setPen(palette().color(QPalette::Text));
        painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(line, Qt::ElideMiddle, area.width()));
    }
}
