#include "FirstShowing.h"

#include <QBackingStore>
#include <QEvent>
#include <QImage>
#include <QLayout>
#include <QPainter>
#include <QSet>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {
class AfterFirstDrawing : public QObject
{
public:
    AfterFirstDrawing(QWindow* window, std::function<void()> task)
        : QObject(window), m_task(std::move(task))
    {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The window draws while it handles the event; the task follows.
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] {
                m_task();
                deleteLater();
            });
        }
        return false;
    }

private:
    std::function<void()> m_task;
};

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
    // The backing store's shared image is made now, not by the first
    // drawing on screen (0.4-0.6 ms of the first opening, measured).
    if (QBackingStore* store = window.backingStore())
        store->resize(window.size());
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

void afterFirstDrawing(QWindow* window, std::function<void()> task)
{
    new AfterFirstDrawing(window, std::move(task));
}
