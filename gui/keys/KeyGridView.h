#pragma once

#include <QTableView>

// The key grid. The keyboard's current row never rests on the header rows,
// which hold no key, and it is framed while the grid has the focus: the
// key rows' own fill covers the selection colour.
class KeyGridView : public QTableView
{
    Q_OBJECT

public:
    using QTableView::QTableView;

    // The rectangle of a whole row in the viewport; empty for no row.
    QRect rowRect(int row) const;

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void paintEvent(QPaintEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void updateRow(int row);
};
