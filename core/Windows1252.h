#pragma once

#include <QByteArray>
#include <QString>

// The 8-bit code page of the office's Windows machines: older settings
// files, the help text, the office's replies and the proxy password's bytes.
namespace Windows1252 {

// Every byte has a character; the five bytes the code page leaves unused
// become the control characters of the same number.
QString decode(const QByteArray& bytes);
// A character the code page lacks becomes "?", as Windows' own conversion
// does.
QByteArray encode(const QString& text);

} // namespace Windows1252
