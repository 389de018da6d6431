#include "AtomicFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

bool fail(QString* error, int code)
{
    if (error)
        *error = systemError(code);
    return false;
}

bool writeAll(int fd, const QByteArray& data)
{
    const char* next = data.constData();
    qsizetype left = data.size();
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

} // namespace

bool writeFileAtomically(const QString& path, const QByteArray& data, QString* error,
                         std::optional<unsigned> mode)
{
    const QByteArray target = QFile::encodeName(path);
    mode_t permissions = 0666;
    struct stat existing;
    if (mode) {
        permissions = static_cast<mode_t>(*mode);
    } else if (::stat(target.constData(), &existing) == 0) {
        permissions = existing.st_mode & 07777;
    }

    QByteArray temp = target + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return fail(error, errno);
    const auto abandon = [&](int code) {
        ::close(fd);
        ::unlink(temp.constData());
        return fail(error, code);
    };
    // mkstemp creates 0600; a new file that is not secret gets the usual
    // permissions the user's umask allows.
    if (!mode && ::stat(target.constData(), &existing) != 0) {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        permissions &= ~mask;
    }
    if (::fchmod(fd, permissions) != 0)
        return abandon(errno);
    if (!writeAll(fd, data))
        return abandon(errno);
    if (::fsync(fd) != 0)
        return abandon(errno);
    if (::close(fd) != 0) {
        const int code = errno;
        ::unlink(temp.constData());
        return fail(error, code);
    }
    if (::rename(temp.constData(), target.constData()) != 0) {
        const int code = errno;
        ::unlink(temp.constData());
        return fail(error, code);
    }
    return true;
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
    const QByteArray data = in.readAll();
    if (in.error() != QFileDevice::NoError) {
        if (error)
            *error = in.errorString();
        return false;
    }
    return writeFileAtomically(target, data, error, mode);
}
