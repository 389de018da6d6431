#pragma once

#include "NativeFile.h"

#include <QByteArray>
#include <QString>
#include <optional>

// Replaces a file as a whole or not at all: the data goes into a new file
// beside the target, every write is checked and the data is on disk before
// the new file is renamed over the old one. On any failure the old file is
// untouched, nothing is left beside it, and `error` (when given) holds the
// system's reason.
//
// `mode`: permissions of the new file (0600 for secrets); unset keeps those
// of the file it replaces when that is a regular file of this user, or the
// usual ones for a new file; Windows ignores it (see NativeFile). Nothing is
// ever read through a link: a link in the target's place is replaced, not
// followed.
bool writeFileAtomically(const QString& path, const QByteArray& data, QString* error = nullptr,
                         std::optional<unsigned> mode = std::nullopt);

// Where a copy failed.
enum class CopyFailure
{
    None,
    Source,  // the source could not be opened or read: the system's reason
    Refused, // not a regular file, larger than allowed, or grown while copied
    Target   // the new file could not be made or written
};

// Copies `source` to `target` the same way, in bounded chunks: only a
// regular file (see NativeFile::openForReading) of at most `maxBytes`, and
// never more than the source held when the copy began; one that grows
// meanwhile is refused. `error` is the system's reason or, when refused, a
// sentence naming the source (RegularFile).
bool copyFileAtomically(const QString& source, const QString& target, qint64 maxBytes,
                        QString* error = nullptr, std::optional<unsigned> mode = std::nullopt,
                        CopyFailure* failure = nullptr);

// The same replacement written piece by piece, so that a large file never
// has to be held whole. Destroying it before commit() removes the new file.
class AtomicFileWriter
{
public:
    explicit AtomicFileWriter(const QString& path, std::optional<unsigned> mode = std::nullopt);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // False when the new file could not be made; error() says why.
    bool open();
    bool write(const char* data, qint64 size);
    // Flushes to disk and renames over the target.
    bool commit();
    QString error() const { return m_error; }

private:
    bool fail(const QString& error);

    QString m_target;
    QString m_temp;
    std::optional<unsigned> m_mode;
    NativeFile::Handle m_file = NativeFile::NoHandle;
    QString m_error;
};

// What the writer's new files are called while they are written:
// "<name>.sigilla-tmp-XXXXXX" beside the target.
bool isAtomicTempName(const QString& fileName);

// A program killed half-way through a write leaves its new file behind;
// this removes such files of this user in `dir` (not below it) and
// returns how many went.
int removeStaleAtomicTemps(const QString& dir);
