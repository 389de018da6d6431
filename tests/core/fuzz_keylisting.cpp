/*
 * Fuzz target that runs each line of arbitrary gpg-style output through the KeyListing helpers. It
 * aborts if a key id is longer than eight characters, or if a context menu opens on a line
 * isKeyRow rejects. It then requires listingRows on half the lines against all of them to be
 * non-empty, and feeds that result back in.
 */
#include "KeyListing.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// The first byte picks the key column and the listing kind; the rest is gpg's
// output, one grid row per line.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The low seven bits minus 8 give columns from -8 to 119, so negative columns are tried too;
    // 0x85, for example, gives column -3 with secret set.
    const int column = int(data[0] & 0x7f) - 8;
    const bool secret = data[0] & 0x80;
    const QStringList lines =
        QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1))
            .split(QLatin1Char('\n'));

    for (const QString& line : lines) {
        KeyListing::rowKind(line);
        const QString id = KeyListing::keyId(line, column);
        if (id.size() > 8)
            std::abort();
        KeyListing::isOperatorKey(id);
        const KeyListing::MenuState menu = KeyListing::contextMenu(line, column);
        if (menu.opens && !KeyListing::isKeyRow(line))
            std::abort();
    }

    const QStringList rows = KeyListing::listingRows(lines.mid(0, lines.size() / 2), lines, secret);
    if (rows.isEmpty())
        std::abort();
    KeyListing::listingRows(rows, {}, secret);
    return 0;
}
