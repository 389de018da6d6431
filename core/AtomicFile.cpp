/*
 * Writes files atomically through a temp file beside the target. An AtomicFileWriter's open handle
 * marks that its temp file exists: open() creates it, write() appends, commit() syncs, closes and
 * renames it over the target, and fail() and the destructor close and remove it while the handle
 * is still set. writeFileAtomically runs one writer through all three steps, and
 * copyFileAtomically streams a checked source into one in chunks. Leftovers of killed runs are
 * found by the temp marker and swept per folder.
 */
#include "AtomicFile.h"

#include "RegularFile.h"

#include <QDir>
#include <QFile>

#include <algorithm>

namespace {

// Must match the literal in isAtomicTempName, or stale temps would no longer be recognised.
const char TempMarker[] = ".sigilla-tmp-";
constexpr qint64 CopyChunk = 64 * 1024;

} // namespace

AtomicFileWriter::AtomicFileWriter(const QString& path, std::optional<unsigned> mode)
    : m_target(path), m_mode(mode)
{
}

AtomicFileWriter::~AtomicFileWriter()
{
    // Only a writer neither committed nor failed still holds a handle, and its half-written temp
    // is removed.
    if (m_file != NativeFile::NoHandle) {
        NativeFile::close(m_file);
        NativeFile::remove(m_temp);
    }
}

bool AtomicFileWriter::fail(const QString& error)
{
    m_error = error;
    // Clearing the handle makes later write() and commit() return false and keeps the destructor
    // from removing the temp a second time.
    if (m_file != NativeFile::NoHandle) {
        NativeFile::close(m_file);
        m_file = NativeFile::NoHandle;
        NativeFile::remove(m_temp);
    }
    return false;
}

bool AtomicFileWriter::open()
{
    QString error;
    m_file = NativeFile::createTemp(m_target, TempMarker, m_mode, &m_temp, &error);
    if (m_file == NativeFile::NoHandle)
        return fail(error);
    return true;
}

bool AtomicFileWriter::write(const char* data, qint64 size)
{
    // Before open() or after a failure this returns false and leaves the first error in place.
    if (m_file == NativeFile::NoHandle)
        return false;
    QString error;
    if (!NativeFile::writeAll(m_file, data, size, &error))
        return fail(error);
    return true;
}

bool AtomicFileWriter::commit()
{
    if (m_file == NativeFile::NoHandle)
        return false;
    QString error;
    if (!NativeFile::sync(m_file, &error))
        return fail(error);
    // The handle is cleared before closing so that no path closes it twice; a failed close or
    // rename sets m_error itself and removes the temp here.
    const NativeFile::Handle file = m_file;
    m_file = NativeFile::NoHandle;
    if (!NativeFile::close(file, &m_error) || !NativeFile::renameOver(m_temp, m_target, &m_error)) {
        NativeFile::remove(m_temp);
        return false;
    }
    return true;
}

bool writeFileAtomically(const QString& path, const QByteArray& data, QString* error,
                         std::optional<unsigned> mode)
{
    AtomicFileWriter writer(path, mode);
    // The short circuit stops at the first failing step, whose reason the writer holds.
    if (writer.open() && writer.write(data.constData(), data.size()) && writer.commit())
        return true;
    if (error)
        *error = writer.error();
    return false;
}

bool copyFileAtomically(const QString& source, const QString& target, qint64 maxBytes,
                        QString* error, std::optional<unsigned> mode, CopyFailure* failure)
{
    NativeFile::Handle in = NativeFile::NoHandle;
    // Returning through this after the writer is open also destroys the writer, which removes its
    // temp file.
    const auto fail = [&](CopyFailure where, const QString& why) {
        if (in != NativeFile::NoHandle)
            NativeFile::close(in);
        if (error)
            *error = why;
        if (failure)
            *failure = where;
        return false;
    };
    QString reason;
    bool notRegular = false;
    in = NativeFile::openForReading(source, &reason, &notRegular);
    if (in == NativeFile::NoHandle)
        return fail(notRegular ? CopyFailure::Refused : CopyFailure::Source, reason);
    const qint64 size = NativeFile::size(in);
    if (size < 0)
        return fail(CopyFailure::Refused, RegularFile::changedText(source));
    if (size > maxBytes)
        return fail(CopyFailure::Refused, RegularFile::tooLargeText(source, maxBytes));
    // The target is made once the source proved fit.
    AtomicFileWriter writer(target, mode);
    if (!writer.open())
        return fail(CopyFailure::Target, writer.error());
    // One byte more than the source had at the start tells that it grew.
    QByteArray chunk(CopyChunk, Qt::Uninitialized);
    qint64 copied = 0;
    for (;;) {
        // Example: size 100000 with 64 KiB chunks reads 65536, then at most 34465; after 100000
        // bytes the next read asks for 1, and getting that byte means the source grew.
        const qint64 wanted = qMin<qint64>(chunk.size(), size + 1 - copied);
        const qint64 got = NativeFile::read(in, chunk.data(), wanted, &reason);
        if (got < 0)
            return fail(CopyFailure::Source, reason);
        if (got == 0)
            break;
        copied += got;
        if (copied > size)
            return fail(CopyFailure::Refused, RegularFile::changedText(source));
        if (!writer.write(chunk.constData(), got))
            return fail(CopyFailure::Target, writer.error());
    }
    // The handle is cleared so that a failed commit does not close the source again.
    NativeFile::close(in);
    in = NativeFile::NoHandle;
    if (!writer.commit())
        return fail(CopyFailure::Target, writer.error());
    if (failure)
        *failure = CopyFailure::None;
    return true;
}

bool isAtomicTempName(const QString& fileName)
{
    // "<name>.sigilla-tmp-XXXXXX", compared by hand: the start looks at
    // every name in its folders and needs no regular-expression library.
    const QLatin1String marker(".sigilla-tmp-");
    constexpr qsizetype randomLength = 6;
    // Example: "a.sigilla-tmp-Ab3xZ9" has 20 characters, so markerAt is 20 - 6 - 13 = 1; at least
    // one name character must come before the marker.
    const qsizetype markerAt = fileName.size() - randomLength - marker.size();
    if (markerAt < 1 || QStringView(fileName).mid(markerAt, marker.size()) != marker)
        return false;
    const auto isAsciiAlnum = [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    };
    const QStringView random = QStringView(fileName).last(randomLength);
    return std::all_of(random.begin(), random.end(), isAsciiAlnum);
}

int removeStaleAtomicTemps(const QString& dir)
{
    // QDir with an empty path would list the current directory, so an empty dir removes nothing.
    if (dir.isEmpty())
        return 0;
    int removed = 0;
    const QStringList names = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        if (!isAtomicTempName(name))
            continue;
        const QString path = QDir(dir).filePath(name);
        // Only regular files of this user are removed, and only successful removals are counted.
        if (NativeFile::isOwnRegularFile(path) && NativeFile::remove(path))
            ++removed;
    }
    return removed;
}
