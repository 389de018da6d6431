/*
 * Turns the key listing's lines into the key grid's cells and paints them. The model keeps the
 * lines and the `succeed` flag, and data() works out each role from them. It gives the text, the
 * row fills, the path colour, the spoken key kind and the icon, each chosen by
 * KeyListing::rowKind. The delegate reads those roles back through the index and paints the fill
 * first, then either the icon or the text. It keeps each text laid out per font, so redrawing a
 * row does not lay it out again.
 */
#include "KeyListModel.h"

#include "KeyListing.h"
#include "Resources.h"

#include <QBrush>
#include <QIcon>
#include <QPainter>

KeyListModel::KeyListModel(QObject* parent) : QAbstractTableModel(parent) {}

void KeyListModel::setLines(const QStringList& lines)
{
    beginResetModel();
    // An empty list becomes one empty line, so the grid always has a row; with that single row
    // drawsCustom() stays false and no colour or icon appears.
    m_lines = lines.isEmpty() ? QStringList{QString()} : lines;
    endResetModel();
}

void KeyListModel::setSucceed(bool succeed)
{
    if (m_succeed == succeed)
        return;
    m_succeed = succeed;
    // Fills and icons all depend on `succeed`, so one change signal over every cell makes the view
    // draw them all again.
    if (!m_lines.isEmpty())
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

int KeyListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_lines.size());
}

int KeyListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant KeyListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_lines.size())
        return {};
    const int row = index.row();
    const bool lineColumn = index.column() == LineColumn;
    const QString& text = m_lines.at(row);

    switch (role) {
    case Qt::DisplayRole:
        return lineColumn ? KeyListing::visibleText(text) : QString();
    case Qt::BackgroundRole:
        // The first rule that applies wins: the keyring path, key rows, then
        // the fixed rows' own colour.
        if (drawsCustom() && lineColumn) {
            // Row 0, the keyring path, takes the fixed rows' fill whatever its text, and
            // ForegroundRole gives it the path colour.
            if (row == 0)
                return QBrush(m_fixedRowColor);
            switch (KeyListing::rowKind(text)) {
            case KeyListing::RowKind::Public:
                return QBrush(PublicRowColor);
            case KeyListing::RowKind::Secret:
                return QBrush(SecretRowColor);
            case KeyListing::RowKind::Passive:
                break;
            }
        }
        // Also covers the icon column and listings before `succeed`. With 5 lines rows 0 and 1 are
        // fixed, with 2 lines only row 0 (min(2, 1)), and with 1 line none.
        if (isFixedRow(row))
            return QBrush(m_fixedRowColor);
        return {};
    case Qt::ForegroundRole:
        if (drawsCustom() && lineColumn && row == 0)
            return QBrush(PathColor);
        return {};
    case Qt::AccessibleTextRole:
        // What the icon shows, in words.
        if (!lineColumn) {
            switch (KeyListing::rowKind(text)) {
            case KeyListing::RowKind::Public:
                return QStringLiteral("Öffentlicher Schlüssel");
            case KeyListing::RowKind::Secret:
                return QStringLiteral("Privater Schlüssel");
            case KeyListing::RowKind::Passive:
                break;
            }
        }
        return {};
    // Both roles share one choice of image: ImageIndexRole answers with the index, DecorationRole
    // with the icon made from it. Passive rows answer neither.
    case ImageIndexRole:
    case Qt::DecorationRole:
        if (drawsCustom() && !lineColumn) {
            int image = -1;
            switch (KeyListing::rowKind(text)) {
            case KeyListing::RowKind::Public:
                image = PublicRowImage;
                break;
            case KeyListing::RowKind::Secret:
                image = SecretRowImage;
                break;
            case KeyListing::RowKind::Passive:
                return {};
            }
            if (role == ImageIndexRole)
                return image;
            return keyListImage(image);
        }
        return {};
    default:
        return {};
    }
}

QVariant KeyListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case IconColumn:
        return QStringLiteral("Schlüsselart");
    case LineColumn:
        return QStringLiteral("Zeile der Schlüsselliste");
    default:
        return {};
    }
}

Qt::ItemFlags KeyListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Header rows can be passed over by the view but never selected.
    if (isFixedRow(index.row()))
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

void KeyGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const
{
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    const QVariant fill = index.data(Qt::BackgroundRole);
    QBrush background = option.palette.base();
    // A row's own brush wins over the highlight, so a selected key row keeps its key colour; only
    // rows without a fill show the selection.
    if (fill.isValid())
        background = fill.value<QBrush>();
    else if (selected)
        background = option.palette.highlight();
    painter->fillRect(option.rect, background);

    // The icon column paints just the 16×16 icon at the cell's corner and never any text.
    if (index.column() == KeyListModel::IconColumn) {
        const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
        if (!icon.isNull())
            icon.paint(painter, QRect(option.rect.topLeft(), QSize(16, 16)));
        return;
    }

    const QString text = index.data(Qt::DisplayRole).toString();
    if (text.isEmpty())
        return;
    const QVariant foreground = index.data(Qt::ForegroundRole);
    QColor color = selected ? option.palette.color(QPalette::HighlightedText)
                            : option.palette.color(QPalette::Text);
    // The path row's ForegroundRole colour replaces both the normal and the highlighted text
    // colour.
    if (foreground.isValid())
        color = foreground.value<QBrush>().color();
    // The painter is shared by every cell, so the clip and pen are restored before the next cell
    // is drawn.
    painter->save();
    painter->setClipRect(option.rect);
    painter->setFont(option.font);
    painter->setPen(color);
    painter->drawStaticText(option.rect.topLeft() + QPoint(2, 2), laidOut(text, option.font));
    painter->restore();
}

const QStaticText& KeyGridDelegate::laidOut(const QString& text, const QFont& font) const
{
    // A keyring of thousands of keys is scrolled through rarely; the rows of
    // the current screens are what is drawn again and again.
    constexpr qsizetype MaxKept = 1024;
    // Layout depends on the font, so a new font empties the cache. Reaching 1024 entries also
    // empties it whole rather than dropping single entries, and the screens drawn next fill it
    // again.
    if (font != m_laidOutFont || m_laidOut.size() >= MaxKept) {
        m_laidOut.clear();
        m_laidOutFont = font;
    }
    auto kept = m_laidOut.find(text);
    if (kept == m_laidOut.end()) {
        QStaticText line(text);
        // Plain, whatever the text looks like: a user ID "<a@b>" is no markup.
        line.setTextFormat(Qt::PlainText);
        line.setPerformanceHint(QStaticText::AggressiveCaching);
        line.prepare(QTransform(), font);
        kept = m_laidOut.insert(text, line);
    }
    // The reference points into the hash and holds only until the next call inserts or clears;
    // paint() uses it at once.
    return *kept;
}
