#include "ComputerInstance.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QSocketNotifier>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// An abstract socket, seen by every user of the computer and gone with the
// process however it ends. Its name comes from the program file, so the
// installed program and a test's copy never meet, and a program that only
// bears the toolbox's name makes no claim.
socklen_t claimAddress(const QString& programFile, sockaddr_un* address)
{
    const QString file = QFileInfo(programFile).canonicalFilePath();
    const QByteArray name =
        "sigilla-toolbox-" +
        QCryptographicHash::hash(QFile::encodeName(file), QCryptographicHash::Sha256).toHex();
    std::memset(address, 0, sizeof(*address));
    address->sun_family = AF_UNIX;
    // sun_path[0] stays 0: the abstract namespace.
    std::memcpy(address->sun_path + 1, name.constData(), size_t(name.size()));
    return socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(name.size()));
}

QString loginName(uid_t uid)
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size_t(size > 0 ? size : 16384));
    passwd entry;
    passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return QString::number(uid);
    return QFile::decodeName(found->pw_name);
}

// The user of the listening toolbox, from the kernel's record of who
// listens. Between its bind and its listen a claim refuses connections for
// a moment; a few short tries span that.
std::optional<uid_t> holderUid(const sockaddr_un& address, socklen_t length)
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0)
            return std::nullopt;
        const bool connected =
            ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
        ucred credentials{};
        socklen_t size = sizeof(credentials);
        const bool known =
            connected && ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0;
        ::close(fd);
        if (known)
            return credentials.uid;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::nullopt;
}

} // namespace

ComputerInstance::ComputerInstance(const QString& programFile)
{
    sockaddr_un address;
    const socklen_t length = claimAddress(
        programFile.isEmpty() ? QCoreApplication::applicationFilePath() : programFile, &address);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) {
        if (::listen(fd, 8) != 0) {
            ::close(fd);
            return;
        }
        m_listener = fd;
        m_holder = Holder::This;
        // A visitor only asks who holds the claim; the kernel answers, and
        // the connection just goes.
        m_visits = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QObject::connect(m_visits.get(), &QSocketNotifier::activated, m_visits.get(), [this] {
            for (int visitor;
                 (visitor = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;)
                ::close(visitor);
        });
        return;
    }
    const bool taken = errno == EADDRINUSE;
    ::close(fd);
    if (!taken)
        return;
    const std::optional<uid_t> uid = holderUid(address, length);
    if (uid && *uid == ::getuid()) {
        m_holder = Holder::SameUser;
    } else {
        m_holder = Holder::AnotherUser;
        if (uid)
            m_holderUserName = loginName(*uid);
    }
}

ComputerInstance::~ComputerInstance()
{
    m_visits.reset();
    if (m_listener >= 0)
        ::close(m_listener);
}
