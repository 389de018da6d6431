#pragma once

#include <QByteArray>

// Quoted-printable of RFC 2045 for the form's text parts. Every byte is
// encoded exactly, line breaks included (as =0D and =0A), so the receiver
// gets back the same bytes; lines are broken softly at 76 characters.
QByteArray quotedPrintable(const QByteArray& bytes);
