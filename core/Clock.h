#pragma once

#include <QDateTime>

// The one source of "now" for the program (name proposals, upload key).
namespace Clock {

QDateTime now();

// Test hook: a valid value freezes the clock, an invalid one releases it.
void setFixed(const QDateTime& when);

} // namespace Clock
