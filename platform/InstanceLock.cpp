#include "InstanceLock.h"

#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

bool socketAddress(const QString& path, sockaddr_un* address)
{
    const QByteArray name = QFile::encodeName(path);
    std::memset(address, 0, sizeof(*address));
    address->sun_family = AF_UNIX;
    if (name.size() >= qsizetype(sizeof(address->sun_path)))
        return false;
    std::memcpy(address->sun_path, name.constData(), size_t(name.size()));
    return true;
}

} // namespace

InstanceLock::InstanceLock(const QString& path) : m_path(path)
{
    // The kernel's lock goes with the process however it ends, so there is
    // no stale lock to judge; and it is taken in microseconds, where a lock
    // file with its holder's particulars took half a millisecond of the start.
    if (path.isEmpty())
        return;
    m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd < 0)
        return;
    if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
        m_held = true;
        // Documents left by starts that knocked at a holder that died were
        // meant for a toolbox long gone.
        removeDocuments();
        return;
    }
    m_heldElsewhere = errno == EWOULDBLOCK;
    ::close(m_fd);
    m_fd = -1;
}

InstanceLock::~InstanceLock()
{
    m_knocks.reset();
    if (m_listener >= 0) {
        ::close(m_listener);
        ::unlink(QFile::encodeName(socketPath()).constData());
    }
    // The file stays: removing it would let a start that opened it just
    // before lock a file nobody else finds any more.
    if (m_fd >= 0)
        ::close(m_fd);
}

QString InstanceLock::socketPath() const
{
    return m_path + QStringLiteral(".socket");
}

bool InstanceLock::listenForKnocks(KnockHandler onKnock)
{
    sockaddr_un address;
    if (!m_held || m_listener >= 0 || !socketAddress(socketPath(), &address))
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    // Holding the lock, this process owns the name: a socket left by a
    // holder that died goes.
    ::unlink(address.sun_path);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        ::chmod(address.sun_path, 0600) != 0 || ::listen(fd, 4) != 0) {
        ::close(fd);
        return false;
    }
    m_listener = fd;
    m_onKnock = std::move(onKnock);
    m_knocks = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(m_knocks.get(), &QSocketNotifier::activated, m_knocks.get(), [this] {
        bool knocked = false;
        for (int client; (client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
            // The folder and the socket's mode keep others out; should either
            // ever let one in, the kernel still tells who knocks.
            ucred credentials{};
            socklen_t size = sizeof(credentials);
            if (::getsockopt(client, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
                credentials.uid == ::getuid())
                knocked = true;
            ::close(client);
        }
        if (knocked && m_onKnock)
            m_onKnock(takeDocuments());
    });
    handOverWaitingDocuments(m_knocks.get());
    return true;
}

bool InstanceLock::knock() const
{
    sockaddr_un address;
    if (!socketAddress(socketPath(), &address))
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // A listening socket takes the connection at once; the knock carries
    // nothing but itself.
    const bool knocked =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return knocked;
}

QString InstanceLock::defaultPath()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty())
        return runtime + QStringLiteral("/sigilla-toolbox.lock");
    // Without a runtime folder the lock goes into a folder of the user's own
    // under the temporary folder, which every user shares; one that is not
    // the user's alone makes no lock at all.
    const QString dir = QDir::tempPath() + QStringLiteral("/sigilla-%1").arg(::getuid());
    const QByteArray name = QFile::encodeName(dir);
    ::mkdir(name.constData(), 0700);
    struct stat info;
    if (::lstat(name.constData(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::getuid() || (info.st_mode & 077) != 0)
        return QString();
    return dir + QStringLiteral("/sigilla-toolbox.lock");
}
