#include "WindowPlacement.h"

#include <QApplication>
#include <QLayout>
#include <QScreen>
#include <QWidget>

namespace WindowPlacement {

QRect workArea(const QWidget* widget)
{
    QScreen* screen = widget ? widget->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void centreOnScreen(QWidget* window)
{
    const QRect area = workArea(window);
    if (!area.isValid())
        return;
    // Texts just filled in may ask for a wider window: grow it first, then
    // centre what will be seen.
    if (QLayout* layout = window->layout())
        layout->activate();
    QRect frame = window->frameGeometry();
    frame.moveCenter(area.center());
    window->move(frame.topLeft());
}

void setStaysOnTop(QWidget* window, bool onTop)
{
    if (!window || window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == onTop)
        return;
    const bool visible = window->isVisible();
    const QPoint position = window->pos();
    window->setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    // Changing the flags hides the window; bring it back where it was.
    if (visible) {
        window->move(position);
        window->show();
    }
}

TopmostPause::TopmostPause()
{
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (window->isVisible() && window->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
            m_windows.append(window);
    }
    for (const auto& window : std::as_const(m_windows))
        setStaysOnTop(window, false);
}

TopmostPause::~TopmostPause()
{
    for (const auto& window : std::as_const(m_windows)) {
        if (window)
            setStaysOnTop(window, true);
    }
}

} // namespace WindowPlacement
