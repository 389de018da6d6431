/*
 * Attaches a filter object to a scroll area's viewport that turns automatic background filling on
 * when it is made and again after every polish or style change. As the viewport's child, it is
 * destroyed together with the viewport.
 */
#include "OpaqueViewport.h"

#include <QAbstractScrollArea>
#include <QEvent>

namespace {

class Filler : public QObject
{
public:
    explicit Filler(QWidget* viewport) : QObject(viewport), m_viewport(viewport)
    {
        viewport->installEventFilter(this);
        viewport->setAutoFillBackground(true);
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        // The style's polish comes first and turns the filling off.
        if (event->type() == QEvent::Polish || event->type() == QEvent::StyleChange)
            m_viewport->setAutoFillBackground(true);
        return false;
    }

private:
    QWidget* m_viewport;
};

} // namespace

void OpaqueViewport::keep(QAbstractScrollArea* area)
{
    new Filler(area->viewport());
}
