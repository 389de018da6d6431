#pragma once

#include <QProxyStyle>

// The flat, light parts of the look that the toolbox shows: tool buttons,
// tooltips and the frame and selection of lists. They are drawn here rather
// than by the style sheet because a sheet costs a start more than a megabyte
// and a millisecond; the sheet waits for the first dialog and leaves these
// parts to this style there too, so each colour is set once.
class FlatStyle final : public QProxyStyle
{
    Q_OBJECT

public:
    // A frame whose widget carries this property as true is drawn as a
    // list's, as item views are: a line of text drawn by hand, for instance.
    static constexpr const char* ListFrameProperty = "flatListFrame";

    explicit FlatStyle(QStyle* base);

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override;
    void polish(QWidget* widget) override;
    using QProxyStyle::polish;
};
