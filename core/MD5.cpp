/*
 * Computes MD5 with QCryptographicHash and copies the 16-byte result into a fixed array, which
 * MD5DigestToStr writes as upper-case hex.
 */
#include "MD5.h"

#include <QCryptographicHash>

#include <algorithm>

TMD5Digest MD5String(const QByteArray& s)
{
    return MD5Buffer(s.constData(), static_cast<std::size_t>(s.size()));
}

TMD5Digest MD5Buffer(const void* data, std::size_t length)
{
    QCryptographicHash hash(QCryptographicHash::Md5);
    // A length of zero skips addData, so `data` is not read at all.
    if (length > 0)
        hash.addData(QByteArrayView(static_cast<const char*>(data), qsizetype(length)));
    const QByteArray result = hash.result();
    TMD5Digest digest{};
    std::copy_n(reinterpret_cast<const unsigned char*>(result.constData()), digest.size(),
                digest.begin());
    return digest;
}

QString MD5DigestToStr(const TMD5Digest& digest)
{
    const QByteArray raw(reinterpret_cast<const char*>(digest.data()), qsizetype(digest.size()));
    return QString::fromLatin1(raw.toHex().toUpper());
}
