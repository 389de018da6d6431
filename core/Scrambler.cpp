/*
 * Scrambles bytes in two stages and reverses them. The first stage is a seeded XOR whose seed
 * advances with every scrambled byte. The second packs three bytes into four Base64-alphabet
 * characters, lowest bits first. Encrypt runs XOR then packing, and Decrypt runs unpacking then
 * XOR, both with the same 16-bit key. The proxy-password helpers wrap this with Windows-1252
 * conversion.
 */
#include "Scrambler.h"

#include "ScramblerDetail.h"
#include "Windows1252.h"

#include <array>

// There is no length limit: for texts of 64 KiB and more the seed arithmetic
// simply runs on.

namespace {

constexpr quint16 SeedMultiplier = 61187;
constexpr quint16 SeedIncrement = 57203;

constexpr char EncodeMap[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<quint8, 256> makeDecodeMap()
{
    std::array<quint8, 256> map{};
    for (quint8 i = 0; i < 64; ++i)
        map[static_cast<unsigned char>(EncodeMap[i])] = i;
    return map;
}

constexpr std::array<quint8, 256> DecodeMap = makeDecodeMap();

quint16 nextSeed(quint8 scrambled, quint16 seed)
{
    // unsigned arithmetic, reduced to 16 bits at the end
    const quint32 sum = static_cast<quint32>(scrambled) + seed;
    // Only the low 16 bits survive, so the seed wraps modulo 65536 however long the text is.
    return static_cast<quint16>(sum * SeedMultiplier + SeedIncrement);
}

// A group of n bytes yields n+1 characters. One byte has 8 bits and needs two 6-bit characters:
// byte 0x41 gives 1 and 1, that is "BB".
void encodeGroup(const char* group, int count, QByteArray& out)
{
    quint32 number = 0;
    for (int i = 0; i < count; ++i)
        number |= static_cast<quint32>(static_cast<quint8>(group[i])) << (8 * i);
    for (int i = 0; i <= count; ++i)
        out.append(EncodeMap[(number >> (6 * i)) & 0x3F]);
}

void decodeGroup(const char* group, int count, QByteArray& out)
{
    quint32 number = 0;
    for (int i = 0; i < count; ++i)
        number |= static_cast<quint32>(DecodeMap[static_cast<quint8>(group[i])]) << (6 * i);
    // Reverses encodeGroup: n characters give n-1 bytes. So "BB" yields 0x41, and a lone trailing
    // character yields nothing.
    for (int i = 0; i < count - 1; ++i)
        out.append(static_cast<char>((number >> (8 * i)) & 0xFF));
}

} // namespace

namespace UEncrypt {

namespace detail {

QByteArray internalEncrypt(const QByteArray& s, quint16 key)
{
    QByteArray result(s);
    quint16 seed = key;
    for (char& c : result) {
        const auto scrambled = static_cast<quint8>(static_cast<quint8>(c) ^ (seed >> 8));
        c = static_cast<char>(scrambled);
        seed = nextSeed(scrambled, seed);
    }
    return result;
}

QByteArray internalDecrypt(const QByteArray& s, quint16 key)
{
    QByteArray result(s);
    quint16 seed = key;
    // The seed is fed the input byte, which is the scrambled one, so it advances exactly as it did
    // during encryption.
    for (char& c : result) {
        const auto scrambled = static_cast<quint8>(c);
        c = static_cast<char>(scrambled ^ (seed >> 8));
        seed = nextSeed(scrambled, seed);
    }
    return result;
}

QByteArray postProcess(const QByteArray& bytes)
{
    QByteArray out;
    // Reserves an upper bound; the exact length is n plus one per started group of three bytes.
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (qsizetype i = 0; i < bytes.size(); i += 3)
        encodeGroup(bytes.constData() + i, static_cast<int>(qMin<qsizetype>(3, bytes.size() - i)),
                    out);
    return out;
}

QByteArray preProcess(const QByteArray& text)
{
    QByteArray out;
    out.reserve(text.size() / 4 * 3 + 2);
    for (qsizetype i = 0; i < text.size(); i += 4)
        decodeGroup(text.constData() + i, static_cast<int>(qMin<qsizetype>(4, text.size() - i)),
                    out);
    return out;
}

} // namespace detail

QByteArray Encrypt(const QByteArray& s, quint16 key)
{
    return detail::postProcess(detail::internalEncrypt(s, key));
}

QByteArray Decrypt(const QByteArray& s, quint16 key)
{
    return detail::internalDecrypt(detail::preProcess(s), key);
}

} // namespace UEncrypt

namespace UEncrypt {

QString scrambleProxyPassword(const QString& password)
{
    // The scrambled text is plain ASCII.
    return QString::fromLatin1(Encrypt(Windows1252::encode(password), ProxyKey));
}

QString unscrambleProxyPassword(const QString& stored)
{
    return Windows1252::decode(Decrypt(stored.toLatin1(), ProxyKey));
}

} // namespace UEncrypt
