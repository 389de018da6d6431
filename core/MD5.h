#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <cstddef>

// MD5 of RFC 1321 for the upload's hourly authentication key.
using TMD5Digest = std::array<unsigned char, 16>;

TMD5Digest MD5String(const QByteArray& s);
TMD5Digest MD5Buffer(const void* data, std::size_t length);
// 32 upper-case hexadecimal digits, bytes in digest order.
QString MD5DigestToStr(const TMD5Digest& digest);
