#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Replaces a file as a whole or not at all: the data goes into a new file
// beside the target, every write is checked and the data is on disk before
// the new file is renamed over the old one. On any failure the old file is
// untouched, nothing is left beside it, and `error` (when given) holds the
// system's reason.
//
// `mode`: permissions of a new file (0600 for secrets); unset keeps the old
// file's permissions, or the usual ones for a new file.
bool writeFileAtomically(const QString& path, const QByteArray& data, QString* error = nullptr,
                         std::optional<unsigned> mode = std::nullopt);

// Copies `source` to `target` the same way; the source is read whole first.
bool copyFileAtomically(const QString& source, const QString& target, QString* error = nullptr,
                        std::optional<unsigned> mode = std::nullopt);
