/*
 * Warms up a hidden widget before its first showing, and holds off work until a native window is
 * first exposed. The object that waits is a child of the window, so it goes with the window if no
 * exposure ever comes, and it deletes itself after the task has run.
 */
#include "FirstShowing.h"

#include <QEvent>
#include <QImage>
#include <QLayout>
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
            // Removed at once, so a later expose cannot queue the task a second time.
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
}

void afterFirstDrawing(QWindow* window, std::function<void()> task)
{
    new AfterFirstDrawing(window, std::move(task));
}
