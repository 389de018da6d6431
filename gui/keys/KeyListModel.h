#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QStaticText>
#include <QStringList>
#include <QStyledItemDelegate>

// The key grid's content: one listing line per row in column 1, the row's
// icon in column 0. Rows 0 and 1 (keyring path and dashes) are the fixed
// header rows. Colours and icons appear only once a listing has filled the
// grid (`succeed`) and while it has more than one row.
class KeyListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    static constexpr int IconColumn = 0;
    static constexpr int LineColumn = 1;
    static constexpr int FixedRows = 2;

    static inline const QColor PathColor{0, 0, 255};
    static inline const QColor PublicRowColor{166, 202, 240};
    static inline const QColor SecretRowColor{128, 128, 0};
    // Image indices of ImageList1.
    static constexpr int SecretRowImage = 11;
    static constexpr int PublicRowImage = 12;
    // Data role of column 0: the ImageList1 index of the row's icon.
    static constexpr int ImageIndexRole = Qt::UserRole + 1;

    explicit KeyListModel(QObject* parent = nullptr);

    const QStringList& lines() const { return m_lines; }
    QString line(int row) const { return m_lines.value(row); }
    void setLines(const QStringList& lines);

    bool succeed() const { return m_succeed; }
    void setSucceed(bool succeed);

    // Background of the fixed rows.
    // A grid keeps at least one scrolling row below its fixed ones.
    bool isFixedRow(int row) const { return row < qMin<qsizetype>(FixedRows, m_lines.size() - 1); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // The grid shows no headers; a screen reader reads them.
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    bool drawsCustom() const { return m_succeed && m_lines.size() > 1; }

    QStringList m_lines{QString()};
    bool m_succeed = false;
    QColor m_fixedRowColor{240, 240, 240};
};

// Paints the grid's cells the way the listing is meant to look: the text at
// 2, 2 pixels from the cell's corner, clipped to the cell; a row's own fill
// (key rows, fixed rows) also covers the selection highlight; the row icon
// at the cell's top-left corner.
class KeyGridDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    // Each row's text laid out once: laying it out again on every drawing
    // took a quarter of the grid's drawing time.
    const QStaticText& laidOut(const QString& text, const QFont& font) const;

    mutable QHash<QString, QStaticText> m_laidOut;
    mutable QFont m_laidOutFont;
};
