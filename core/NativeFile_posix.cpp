/*
 * Implements the NativeFile operations with POSIX calls on byte paths made by QFile::encodeName,
 * returning plain descriptors widened to Handle. Failures turn errno into the local strerror text
 * through setError. createTemp, openForReading and openForAppending each look again with fstat at
 * what they actually opened, so a change of type or owner between a path check and the open is
 * still caught. read and writeAll retry on EINTR; the rest are thin wrappers that report the
 * call's result.
 */
#include "NativeFile.h"

#include "RegularFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A null error pointer means the caller wants no reason; the text is then dropped.
void setError(QString* error, int code)
{
    if (error)
        *error = QString::fromLocal8Bit(std::strerror(code));
}

// The permissions the new file gets. Only a regular file of this user that
// is itself in the target's place passes its permissions on; a link there
// could point anywhere.
mode_t permissionsFor(const QByteArray& target, std::optional<unsigned> mode)
{
    // An explicit mode wins, whatever stands at the target.
    if (mode)
        return static_cast<mode_t>(*mode);
    struct stat existing;
    // lstat, not stat: a link at the target is seen as a link and falls through to the umask
    // default. Masking with 0777 keeps only the permission bits, so setuid, setgid and sticky bits
    // are never passed on.
    if (::lstat(target.constData(), &existing) == 0 && S_ISREG(existing.st_mode) &&
        existing.st_uid == ::geteuid())
        return existing.st_mode & 0777;
    // The umask can only be read by setting it, so it is set to 0 and put straight back; with
    // umask 022 this gives 0644, as an ordinary creation would.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

namespace NativeFile {

Handle createTemp(const QString& target, const char* marker, std::optional<unsigned> mode,
                  QString* tempPath, QString* error)
{
    const QByteArray targetName = QFile::encodeName(target);
    const mode_t permissions = permissionsFor(targetName, mode);
    // For target "/x/a.pdf" and marker ".tmp-" this is "/x/a.pdf.tmp-XXXXXX"; mkstemp replaces the
    // six X in place, so the buffer must be a writable copy.
    QByteArray temp = targetName + marker + "XXXXXX";
    // mkstemp makes the file owner-only, whatever the folder allows; the
    // chosen permissions follow before any data goes in.
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        setError(error, errno);
        return NoHandle;
    }
    // When the permissions cannot be set, the empty file is unlinked so nothing is left beside the
    // target; errno is saved first because close and unlink may change it.
    if (::fchmod(fd, permissions) != 0) {
        const int code = errno;
        ::close(fd);
        ::unlink(temp.constData());
        setError(error, code);
        return NoHandle;
    }
    *tempPath = QFile::decodeName(temp);
    return fd;
}

Handle openForReading(const QString& path, QString* error, bool* notRegular)
{
    if (notRegular)
        *notRegular = false;
    const QByteArray name = QFile::encodeName(path);
    const auto refuse = [&] {
        if (error)
            *error = RegularFile::notRegularText(path);
        if (notRegular)
            *notRegular = true;
        return NoHandle;
    };
    struct stat info;
    // stat follows links, so a link to a regular file passes; when stat fails (nothing there) this
    // is no refusal, and open below reports the system's reason.
    if (::stat(name.constData(), &info) == 0 && !S_ISREG(info.st_mode))
        return refuse();
    // A pipe put in its place since would hold an ordinary open until a
    // writer comes; without blocking it opens at once and is refused below.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        setError(error, errno);
        return NoHandle;
    }
    // Checking the opened descriptor catches a replacement between stat and open.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return refuse();
    }
    return fd;
}

Handle openForAppending(const QString& path)
{
    // Not blocking: a pipe in the log's place would wait for a reader.
    const int fd =
        ::open(QFile::encodeName(path).constData(),
               O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0)
        return NoHandle;
    struct stat info;
    // A non-regular file or one of another user already at the path is closed and refused.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        ::close(fd);
        return NoHandle;
    }
    // An existing log with group or other bits is narrowed to 0600; a failing fchmod is ignored
    // and the descriptor still returned.
    if ((info.st_mode & 077) != 0)
        ::fchmod(fd, 0600);
    return fd;
}

// A short read is returned as it is; only EINTR repeats the call.
qint64 read(Handle file, char* data, qint64 size, QString* error)
{
    for (;;) {
        const ssize_t got = ::read(int(file), data, size_t(size));
        if (got >= 0)
            return got;
        if (errno != EINTR) {
            setError(error, errno);
            return -1;
        }
    }
}

// Short writes advance data and shrink size by what went out, until all is written or a non-EINTR
// error stops it.
bool writeAll(Handle file, const char* data, qint64 size, QString* error)
{
    while (size > 0) {
        const ssize_t written = ::write(int(file), data, static_cast<size_t>(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            setError(error, errno);
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

bool sync(Handle file, QString* error)
{
    if (::fsync(int(file)) == 0)
        return true;
    setError(error, errno);
    return false;
}

bool close(Handle file, QString* error)
{
    if (::close(int(file)) == 0)
        return true;
    setError(error, errno);
    return false;
}

qint64 size(Handle file)
{
    struct stat info;
    if (::fstat(int(file), &info) != 0)
        return -1;
    return info.st_size;
}

bool renameOver(const QString& from, const QString& to, QString* error)
{
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    setError(error, errno);
    return false;
}

bool remove(const QString& path)
{
    return ::unlink(QFile::encodeName(path).constData()) == 0;
}

bool syncFile(const QString& path, QString* error)
{
    // Read-only suffices here, as fsync works on any descriptor; EIO stands in when errno is zero
    // so a reason is always set.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        setError(error, errno ? errno : EIO);
        return false;
    }
    const bool synced = ::fsync(fd) == 0;
    // close runs even after a failed fsync, so the descriptor is never kept open.
    if (::close(fd) == 0 && synced)
        return true;
    setError(error, errno ? errno : EIO);
    return false;
}

void syncFolder(const QString& folder)
{
    // Every failure is ignored: the rename has already happened, this only pushes the folder entry
    // to disk.
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

bool isOwnRegularFile(const QString& path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode) &&
           info.st_uid == ::geteuid();
}

QByteArray stateLine(const QString& path)
{
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return QByteArrayLiteral("-\n");
    // Device and inode give identity, followed by size, modification and status-change times with
    // nanoseconds, and the mode in octal; the status-change time also moves on chmod, chown or a
    // new link.
    return QByteArray::number(qulonglong(st.st_dev)) + ' ' +
           QByteArray::number(qulonglong(st.st_ino)) + ' ' +
           QByteArray::number(qlonglong(st.st_size)) + ' ' +
           QByteArray::number(qlonglong(st.st_mtim.tv_sec)) + '.' +
           QByteArray::number(qlonglong(st.st_mtim.tv_nsec)) + ' ' +
           QByteArray::number(qlonglong(st.st_ctim.tv_sec)) + '.' +
           QByteArray::number(qlonglong(st.st_ctim.tv_nsec)) + ' ' +
           QByteArray::number(uint(st.st_mode), 8) + '\n';
}

// access() checks with the real user ID. Rename needs write permission on the folder; the file's
// own write bit is tested only when something exists there.
bool canReplace(const QString& path)
{
    const QFileInfo info(path);
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    if (::access(folder.constData(), W_OK) != 0)
        return false;
    return !info.exists() || ::access(QFile::encodeName(path).constData(), W_OK) == 0;
}

} // namespace NativeFile
