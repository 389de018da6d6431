/*
 * Strips code points up to U+0020 and Unicode control characters from both ends by moving two
 * indices inward; all-blank text gives empty.
 */
#include "TextTrim.h"

namespace {
bool isTrimmed(QChar c)
{
    return c.unicode() <= 0x20 || c.category() == QChar::Other_Control;
}
} // namespace

QString trimmedBlanksAndControls(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimmed(text.at(begin)))
        ++begin;
    while (end > begin && isTrimmed(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}
