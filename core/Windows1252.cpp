#include "Windows1252.h"

#ifdef Q_OS_WIN
#include <algorithm>
#include <iterator>

// Qt for Windows has no converters besides the Unicode ones and Latin-1: the
// code page is spelt out here. It differs from Latin-1 only from 0x80 to 0x9F.
namespace {

const char16_t UpperControls[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

bool isUpperControl(char16_t c)
{
    return c >= 0x80 && c <= 0x9F;
}

} // namespace

namespace Windows1252 {

QString decode(const QByteArray& bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char16_t byte = quint8(bytes.at(i));
        text[i] = QChar(isUpperControl(byte) ? UpperControls[byte - 0x80] : byte);
    }
    return text;
}

QByteArray encode(const QString& text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            bytes += char(c);
            continue;
        }
        const auto found = std::find(std::begin(UpperControls), std::end(UpperControls), c);
        if (found != std::end(UpperControls)) {
            bytes += char(0x80 + (found - std::begin(UpperControls)));
            continue;
        }
        // One "?" for each missing character, a surrogate pair being one.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        bytes += '?';
    }
    return bytes;
}

} // namespace Windows1252
#else
#include <QStringDecoder>
#include <QStringEncoder>

namespace Windows1252 {

QString decode(const QByteArray& bytes)
{
    QStringDecoder decoder("windows-1252", QStringDecoder::Flag::Stateless);
    return decoder.decode(bytes);
}

QByteArray encode(const QString& text)
{
    QStringEncoder encoder("windows-1252", QStringEncoder::Flag::Stateless);
    QByteArray bytes = encoder.encode(text);
    if (!encoder.hasError())
        return bytes;
    // Character by character, so that each missing one is one "?".
    bytes.clear();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        QStringEncoder single("windows-1252", QStringEncoder::Flag::Stateless);
        const QByteArray one = single.encode(QStringView(text).mid(i, length));
        bytes += single.hasError() ? QByteArray("?") : one;
        i += length - 1;
    }
    return bytes;
}

} // namespace Windows1252
#endif
