/*
 * Reads a whole file through NativeFile with two bounds: the caller's maximum and the size the
 * open handle reported. It also phrases the German failure texts, each naming the path in native
 * separators. The read fills a buffer one byte larger than the reported size. A file that shrank
 * is returned short; one that grew is refused.
 */
#include "RegularFile.h"

#include "NativeFile.h"

#include <QDir>

namespace RegularFile {

QString notRegularText(const QString& path)
{
    return QStringLiteral("%1 ist keine gewöhnliche Datei.").arg(QDir::toNativeSeparators(path));
}

QString tooLargeText(const QString& path, qint64 maxBytes)
{
    // Whole MiB by integer division, so a 16 MiB limit reads 16.
    return QStringLiteral("%1 ist größer als %2 MiB.")
        .arg(QDir::toNativeSeparators(path))
        .arg(maxBytes / (1024 * 1024));
}

QString changedText(const QString& path)
{
    return QStringLiteral("%1 hat sich während des Lesens verändert.")
        .arg(QDir::toNativeSeparators(path));
}

std::optional<QByteArray> read(const QString& path, qint64 maxBytes, QString* error)
{
    QString reason;
    const NativeFile::Handle file = NativeFile::openForReading(path, &reason);
    // Every failure path closes the handle if one was opened, and reports the reason only when the
    // caller asked for it.
    const auto fail = [&](const QString& why) -> std::optional<QByteArray> {
        if (file != NativeFile::NoHandle)
            NativeFile::close(file);
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (file == NativeFile::NoHandle)
        return fail(reason);
    const qint64 size = NativeFile::size(file);
    if (size < 0)
        return fail(changedText(path));
    if (size > maxBytes)
        return fail(tooLargeText(path, maxBytes));
    // One byte more than the file had tells that it grew.
    QByteArray data(size + 1, Qt::Uninitialized);
    qint64 got = 0;
    while (got < data.size()) {
        const qint64 n = NativeFile::read(file, data.data() + got, data.size() - got, &reason);
        if (n < 0)
            return fail(reason);
        if (n == 0)
            break;
        got += n;
    }
    if (got > size)
        return fail(changedText(path));
    NativeFile::close(file);
    data.truncate(got);
    return data;
}

} // namespace RegularFile
