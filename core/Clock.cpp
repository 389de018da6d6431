/*
 * now() returns the stored fixed time while it is valid, and otherwise the current local time.
 */
#include "Clock.h"

namespace {
QDateTime& fixedTime()
{
    static QDateTime value;
    return value;
}
} // namespace

namespace Clock {

QDateTime now()
{
    return fixedTime().isValid() ? fixedTime() : QDateTime::currentDateTime();
}

void setFixed(const QDateTime& when)
{
    fixedTime() = when;
}

} // namespace Clock
