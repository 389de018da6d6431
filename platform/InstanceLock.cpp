#include "InstanceLock.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <cstring>
#include <sys/socket.h>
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

InstanceLock::InstanceLock(const QString& path)
    : m_path(path), m_lock(std::make_unique<QLockFile>(path))
{
    // Never stale by age: the toolbox runs for days. A lock whose process is
    // gone is taken over all the same.
    m_lock->setStaleLockTime(0);
    m_held = m_lock->tryLock(0);
    m_heldElsewhere = !m_held && m_lock->error() == QLockFile::LockFailedError;
}

InstanceLock::~InstanceLock()
{
    m_knocks.reset();
    if (m_listener >= 0) {
        ::close(m_listener);
        ::unlink(QFile::encodeName(socketPath()).constData());
    }
}

QString InstanceLock::socketPath() const
{
    return m_path + QStringLiteral(".socket");
}

bool InstanceLock::listenForKnocks(std::function<void()> onKnock)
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
        ::listen(fd, 4) != 0) {
        ::close(fd);
        return false;
    }
    m_listener = fd;
    m_onKnock = std::move(onKnock);
    m_knocks = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(m_knocks.get(), &QSocketNotifier::activated, m_knocks.get(), [this] {
        bool knocked = false;
        for (int client; (client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
            ::close(client);
            knocked = true;
        }
        if (knocked && m_onKnock)
            m_onKnock();
    });
    return true;
}

bool InstanceLock::knockAtHolder() const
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
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return dir + QStringLiteral("/sigilla-toolbox.lock");
}
