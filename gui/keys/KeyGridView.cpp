#include "KeyGridView.h"

#include "KeyListModel.h"

#include <QFocusEvent>
#include <QPaintEvent>
#include <QPainter>

QRect KeyGridView::rowRect(int row) const
{
    if (!model() || row < 0 || row >= model()->rowCount() || model()->columnCount() == 0)
        return {};
    return visualRect(model()->index(row, 0))
        .united(visualRect(model()->index(row, model()->columnCount() - 1)));
}

QModelIndex KeyGridView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex target = QTableView::moveCursor(action, modifiers);
    const auto* rows = qobject_cast<const KeyListModel*>(model());
    if (!rows || !target.isValid())
        return target;
    int row = target.row();
    while (rows->isFixedRow(row))
        ++row;
    // The line is what the row says; the icon cell beside it has no text of
    // its own to read out.
    return rows->index(row, KeyListModel::LineColumn);
}

void KeyGridView::paintEvent(QPaintEvent* event)
{
    QTableView::paintEvent(event);
    const QModelIndex current = currentIndex();
    if (!hasFocus() || !current.isValid())
        return;
    const QRect frame = rowRect(current.row());
    if (!frame.intersects(event->rect()))
        return;
    // Dark outside, light inside: one of the two stands out on every row
    // colour and on the selection.
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Text));
    painter.drawRect(frame.adjusted(0, 0, -1, -1));
    painter.setPen(palette().color(QPalette::Base));
    painter.drawRect(frame.adjusted(1, 1, -2, -2));
}

void KeyGridView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    updateRow(previous.row());
    updateRow(current.row());
}

void KeyGridView::focusInEvent(QFocusEvent* event)
{
    QTableView::focusInEvent(event);
    updateRow(currentIndex().row());
}

void KeyGridView::focusOutEvent(QFocusEvent* event)
{
    QTableView::focusOutEvent(event);
    updateRow(currentIndex().row());
}

void KeyGridView::updateRow(int row)
{
    const QRect rect = rowRect(row);
    if (!rect.isEmpty())
        viewport()->update(rect);
}
