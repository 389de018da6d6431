#include "AtomicFile.h"

#include <QDir>
#include <QFile>

#include <algorithm>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char TempMarker[] = ".sigilla-tmp-";
constexpr qint64 CopyChunk = 64 * 1024;

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

bool writeAll(int fd, const char* next, qint64 left)
{
    while (left > 0) {
        const ssize_t written = ::write(fd, next, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        next += written;
        left -= written;
    }
    return true;
}

// The permissions the new file gets. Only a regular file of this user that
// is itself in the target's place passes its permissions on; a link there
// could point anywhere.
mode_t permissionsFor(const QByteArray& target, std::optional<unsigned> mode)
{
    if (mode)
        return static_cast<mode_t>(*mode);
    struct stat existing;
    if (::lstat(target.constData(), &existing) == 0 && S_ISREG(existing.st_mode) &&
        existing.st_uid == ::geteuid())
        return existing.st_mode & 0777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

AtomicFileWriter::AtomicFileWriter(const QString& path, std::optional<unsigned> mode)
    : m_target(QFile::encodeName(path)), m_mode(mode)
{
}

AtomicFileWriter::~AtomicFileWriter()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        ::unlink(m_temp.constData());
    }
}

bool AtomicFileWriter::fail(int code)
{
    m_error = systemError(code);
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
        ::unlink(m_temp.constData());
    }
    return false;
}

bool AtomicFileWriter::open()
{
    const mode_t permissions = permissionsFor(m_target, m_mode);
    m_temp = m_target + TempMarker + "XXXXXX";
    // mkstemp makes the file owner-only, whatever the folder allows; the
    // chosen permissions follow before any data goes in.
    m_fd = ::mkstemp(m_temp.data());
    if (m_fd < 0)
        return fail(errno);
    if (::fchmod(m_fd, permissions) != 0)
        return fail(errno);
    return true;
}

bool AtomicFileWriter::write(const char* data, qint64 size)
{
    if (m_fd < 0)
        return false;
    if (!writeAll(m_fd, data, size))
        return fail(errno);
    return true;
}

bool AtomicFileWriter::commit()
{
    if (m_fd < 0)
        return false;
    if (::fsync(m_fd) != 0)
        return fail(errno);
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0) {
        const int code = errno;
        ::unlink(m_temp.constData());
        m_error = systemError(code);
        return false;
    }
    if (::rename(m_temp.constData(), m_target.constData()) != 0) {
        const int code = errno;
        ::unlink(m_temp.constData());
        m_error = systemError(code);
        return false;
    }
    return true;
}

bool writeFileAtomically(const QString& path, const QByteArray& data, QString* error,
                         std::optional<unsigned> mode)
{
    AtomicFileWriter writer(path, mode);
    if (writer.open() && writer.write(data.constData(), data.size()) && writer.commit())
        return true;
    if (error)
        *error = writer.error();
    return false;
}

bool copyFileAtomically(const QString& source, const QString& target, QString* error,
                        std::optional<unsigned> mode)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        if (error)
            *error = in.errorString();
        return false;
    }
    AtomicFileWriter writer(target, mode);
    if (!writer.open()) {
        if (error)
            *error = writer.error();
        return false;
    }
    QByteArray chunk(CopyChunk, Qt::Uninitialized);
    for (;;) {
        const qint64 got = in.read(chunk.data(), chunk.size());
        if (got < 0) {
            if (error)
                *error = in.errorString();
            return false;
        }
        if (got == 0)
            break;
        if (!writer.write(chunk.constData(), got)) {
            if (error)
                *error = writer.error();
            return false;
        }
    }
    if (!writer.commit()) {
        if (error)
            *error = writer.error();
        return false;
    }
    return true;
}

bool isAtomicTempName(const QString& fileName)
{
    // "<name>.sigilla-tmp-XXXXXX", compared by hand: the start looks at
    // every name in its folders and needs no regular-expression library.
    const QLatin1String marker(".sigilla-tmp-");
    constexpr qsizetype randomLength = 6;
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
    if (dir.isEmpty())
        return 0;
    int removed = 0;
    const QStringList names = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        if (!isAtomicTempName(name))
            continue;
        const QByteArray path = QFile::encodeName(QDir(dir).filePath(name));
        struct stat info;
        if (::lstat(path.constData(), &info) != 0 || !S_ISREG(info.st_mode) ||
            info.st_uid != ::geteuid())
            continue;
        if (::unlink(path.constData()) == 0)
            ++removed;
    }
    return removed;
}
