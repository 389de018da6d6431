#pragma once

#include <QByteArray>
#include <QString>

// Reversible scrambling of the stored proxy password into printable
// characters (a seeded XOR stage, then a Base64-alphabet packing that puts
// the lowest bits first and pads nothing). Not encryption: it only keeps the
// password from being readable at a glance in gnu.ini.
namespace UEncrypt {

inline constexpr quint16 ProxyKey = 47260;

QByteArray Encrypt(const QByteArray& s, quint16 key);
QByteArray Decrypt(const QByteArray& s, quint16 key);

// The proxy password as gnu.ini holds it, and back: scrambled with the fixed
// key from its Windows-1252 bytes, so "€" survives and a character the code
// page lacks turns into "?".
QString scrambleProxyPassword(const QString& password);
QString unscrambleProxyPassword(const QString& stored);

} // namespace UEncrypt
