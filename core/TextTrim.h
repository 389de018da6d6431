#pragma once

#include <QString>

// The text without blanks and control characters at either end, as every
// field and listing line is taken.
QString trimmedBlanksAndControls(const QString& text);
