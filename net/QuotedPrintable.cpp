#include "QuotedPrintable.h"

namespace {

constexpr int MaxLine = 76;

bool isLiteral(unsigned char c)
{
    return (c >= 33 && c <= 126 && c != '=') || c == ' ' || c == '\t';
}

} // namespace

QByteArray quotedPrintable(const QByteArray& bytes)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(bytes.size() * 3 / 2 + 8);
    int lineLength = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes.at(i));
        const bool last = i + 1 == bytes.size();
        // Blanks at the end of the text would be lost in transport.
        const bool literal = isLiteral(c) && !(last && (c == ' ' || c == '\t'));
        const int width = literal ? 1 : 3;
        // Keep room for the "=" of a soft break unless this ends the text.
        const int room = last ? MaxLine : MaxLine - 1;
        if (lineLength + width > room) {
            out += "=\r\n";
            lineLength = 0;
        }
        if (literal) {
            out += char(c);
        } else {
            out += '=';
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        }
        lineLength += width;
    }
    return out;
}
