#pragma once

#include <QByteArray>

// The stages behind UEncrypt::Encrypt and UEncrypt::Decrypt, open to tests.
namespace UEncrypt::detail {

// Seeded XOR over the bytes; each scrambled byte feeds the seed.
QByteArray internalEncrypt(const QByteArray& s, quint16 key);
QByteArray internalDecrypt(const QByteArray& s, quint16 key);

// Bytes to Base64-alphabet characters, lowest bits first, no padding.
QByteArray postProcess(const QByteArray& bytes);
// Characters back to bytes; bytes outside the alphabet count as "A".
QByteArray preProcess(const QByteArray& text);

} // namespace UEncrypt::detail
