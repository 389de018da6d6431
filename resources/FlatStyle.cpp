/*
 * Paints tool-button panels, tooltip panels and list frames flat in fixed light colours on top of
 * a base style, and gives item views and tooltips white palettes when they are polished; every
 * other element goes to the base style. sizeFromContents and drawControl work as a pair: a tool
 * button grows by ToolButtonExtent around its contents, and its label is drawn inset so that it
 * keeps ToolButtonInset pixels from the edge.
 */
#include "FlatStyle.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QStyleOption>

namespace {
const QColor HoverFill(0xe5, 0xf1, 0xfb);
const QColor HoverEdge(0xcc, 0xe4, 0xf7);
const QColor PressedFill(0xcc, 0xe4, 0xf7);
const QColor PressedEdge(0x99, 0xc9, 0xef);
const QColor ListEdge(0xd0, 0xd0, 0xd0);
const QColor Selection(0xcc, 0xe8, 0xff);
const QColor Text(0x1f, 0x1f, 0x1f);
const QColor TipEdge(0x76, 0x76, 0x76);

// What a tool button measures beyond its icon and text, across and down,
// and how far its icon and text keep from its edge: as the buttons always had.
constexpr int ToolButtonExtent = 9;
constexpr int ToolButtonInset = 3;

// The same colour in active, inactive and disabled groups, so a list or tooltip does not change
// colour when its window loses focus.
void setInEveryGroup(QPalette& palette, QPalette::ColorRole role, const QColor& color)
{
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, role, color);
}
} // namespace

FlatStyle::FlatStyle(QStyle* base) : QProxyStyle(base) {}

void FlatStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                              QPainter* painter, const QWidget* widget) const
{
    switch (element) {
    case PE_PanelButtonTool: {
        // Flat until the pointer is on it.
        const QStyle::State state = option->state;
        // A disabled tool button gets no panel at all, even when it is checked.
        if (!(state & State_Enabled))
            return;
        QColor fill;
        QColor edge;
        // Pressed or checked takes precedence over hover.
        if (state & (State_Sunken | State_On)) {
            fill = PressedFill;
            edge = PressedEdge;
        } else if (state & State_MouseOver) {
            fill = HoverFill;
            edge = HoverEdge;
        } else {
            // Neither pressed nor hovered: nothing is drawn and the button stays flat.
            return;
        }
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(edge);
        painter->setBrush(fill);
        // The half-pixel inset puts the one-pixel antialiased pen on pixel centres, keeping the
        // edge sharp and inside the rectangle.
        painter->drawRoundedRect(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
        painter->restore();
        return;
    }
    case PE_PanelTipLabel:
        painter->save();
        painter->setPen(TipEdge);
        painter->setBrush(option->palette.toolTipBase());
        // Shrinking by one on the right and bottom keeps the outline inside option->rect.
        painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
        painter->restore();
        return;
    case PE_Frame:
        // Item views and widgets marked with the property get a plain grey outline and no fill;
        // any other frame falls through to the base style.
        if (qobject_cast<const QAbstractItemView*>(widget) ||
            (widget && widget->property(ListFrameProperty).toBool())) {
            painter->save();
            painter->setPen(ListEdge);
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
            painter->restore();
            return;
        }
        break;
    default:
        break;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void FlatStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                            const QWidget* widget) const
{
    if (element == CE_ToolButtonLabel) {
        if (const auto* button = qstyleoption_cast<const QStyleOptionToolButton*>(option)) {
            // Fusion leaves only its one-pixel frame around the label.
            const int more = ToolButtonInset - pixelMetric(PM_DefaultFrameWidth, option, widget);
            QStyleOptionToolButton inset(*button);
            inset.rect.adjust(more, more, -more, -more);
            QProxyStyle::drawControl(element, &inset, painter, widget);
            return;
        }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

QSize FlatStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                  const QWidget* widget) const
{
    // The base style's own tool-button margins are not used; every tool button adds exactly 9
    // pixels in each direction.
    if (type == CT_ToolButton)
        return size + QSize(ToolButtonExtent, ToolButtonExtent);
    return QProxyStyle::sizeFromContents(type, option, size, widget);
}

void FlatStyle::polish(QWidget* widget)
{
    // The base polishes first, so the palettes set below are not overwritten by it.
    QProxyStyle::polish(widget);
    if (qobject_cast<QAbstractItemView*>(widget) || widget->property(ListFrameProperty).toBool()) {
        QPalette palette = widget->palette();
        setInEveryGroup(palette, QPalette::Base, Qt::white);
        setInEveryGroup(palette, QPalette::Highlight, Selection);
        setInEveryGroup(palette, QPalette::HighlightedText, Text);
        widget->setPalette(palette);
    } else if (widget->inherits("QTipLabel")) {
        QPalette palette = widget->palette();
        setInEveryGroup(palette, QPalette::ToolTipBase, Qt::white);
        setInEveryGroup(palette, QPalette::ToolTipText, Text);
        widget->setPalette(palette);
        // Four pixels inside the border beside the text, two below and above.
        widget->setContentsMargins(2, 0, 2, 0);
    }
}
