#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Reading the files a user can point the program at: regular files only
// (see NativeFile::openForReading), each read bounded by what such a file
// can sensibly be, and by its own size when the read began.
namespace RegularFile {

// "<path> ist keine gewöhnliche Datei."
QString notRegularText(const QString& path);
// "<path> ist größer als <n> MiB."
QString tooLargeText(const QString& path, qint64 maxBytes);
// "<path> hat sich während des Lesens verändert."
QString changedText(const QString& path);

// The whole file, when it is a regular file of at most `maxBytes` that does
// not grow while it is read; otherwise nothing, and `error` says why: the
// system's reason or one of the texts above.
std::optional<QByteArray> read(const QString& path, qint64 maxBytes, QString* error = nullptr);

} // namespace RegularFile
