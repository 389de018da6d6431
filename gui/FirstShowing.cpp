#include "FirstShowing.h"

#include <QImage>
#include <QLayout>
#include <QPainter>
#include <QSet>
#include <QWidget>

namespace {
// What a listing or a typed text may bring beyond the window's own words.
QString likelyCharacters()
{
    QString text;
    for (char16_t c = 0x21; c < 0x7f; ++c)
        text.append(QChar(c));
    text.append(QStringLiteral("ÄÖÜäöüß€§°"));
    return text;
}
} // namespace

void prepareFirstShowing(QWidget& window)
{
    if (window.isVisible())
        return;
    window.ensurePolished();
    if (QLayout* layout = window.layout())
        layout->activate();
    window.winId();
    QImage scratch(window.size(), QImage::Format_ARGB32_Premultiplied);
    window.render(&scratch);

    // The drawing above knows the window's words only; each font the window
    // uses gets its other glyphs rendered too.
    static const QString characters = likelyCharacters();
    QPainter painter(&scratch);
    QSet<QString> drawn;
    const auto widgets = window.findChildren<QWidget*>();
    for (const QWidget* widget : widgets) {
        const QFont font = widget->font();
        if (!drawn.contains(font.key())) {
            drawn.insert(font.key());
            painter.setFont(font);
            painter.drawText(0, scratch.height() / 2, characters);
        }
    }
}
