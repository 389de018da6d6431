#include "WindowHotKeys.h"

#include <QAbstractButton>
#include <QAction>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QWidget>

namespace {

class WindowKeyFilter : public QObject
{
public:
    explicit WindowKeyFilter(QWidget* window) : QObject(window), m_window(window) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        auto* key = static_cast<QKeyEvent*>(event);
        const QKeySequence pressed(key->keyCombination());
        if (qobject_cast<QLineEdit*>(watched) && isWindowShortcut(pressed)) {
            // Left unaccepted, the override lets the window's shortcut run;
            // the key press that follows for a disabled command goes nowhere.
            return true;
        }
        if (QAbstractButton* button = buttonWithAccessKey(pressed)) {
            // Taken here, the key never reaches the shortcut that the menu
            // bar holds for the same letter.
            if (type == QEvent::ShortcutOverride)
                key->accept();
            else
                button->animateClick();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool isWindowShortcut(const QKeySequence& pressed) const
    {
        const QList<QAction*> actions = m_window->actions();
        for (const QAction* action : actions) {
            if (action->shortcuts().contains(pressed))
                return true;
        }
        return false;
    }

    QAbstractButton* buttonWithAccessKey(const QKeySequence& pressed) const
    {
        const QList<QAbstractButton*> buttons = m_window->findChildren<QAbstractButton*>();
        for (QAbstractButton* button : buttons) {
            if (button->isVisible() && button->isEnabled() &&
                QKeySequence::mnemonic(button->text()) == pressed)
                return button;
        }
        return nullptr;
    }

    QWidget* m_window;
};

} // namespace

namespace WindowHotKeys {

void actEverywhere(QWidget* window)
{
    auto* filter = new WindowKeyFilter(window);
    window->installEventFilter(filter);
    const QList<QWidget*> children = window->findChildren<QWidget*>();
    for (QWidget* child : children) {
        // An open menu handles its own letters.
        if (!qobject_cast<QMenu*>(child))
            child->installEventFilter(filter);
    }
}

} // namespace WindowHotKeys
