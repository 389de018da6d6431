#include "InstanceLock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QWinEventNotifier>

#include <windows.h>

#include <string>

namespace {

std::wstring wide(const QString& text)
{
    return text.toStdWString();
}

} // namespace

InstanceLock::InstanceLock(const QString& path) : m_path(path)
{
    if (path.isEmpty())
        return;
    // The mutex goes with the last handle to it, so a holder that dies
    // leaves nothing behind; no one ever waits on it, its name is the lock.
    const HANDLE mutex =
        ::CreateMutexW(nullptr, FALSE, wide(objectName(QStringLiteral("lock"))).c_str());
    if (!mutex)
        return;
    if (::GetLastError() == ERROR_ALREADY_EXISTS) {
        m_heldElsewhere = true;
        ::CloseHandle(mutex);
        return;
    }
    m_mutex = mutex;
    m_held = true;
    // Documents left by starts that knocked at a holder that died were
    // meant for a toolbox long gone.
    removeDocuments();
}

InstanceLock::~InstanceLock()
{
    m_knocks.reset();
    if (m_knockEvent)
        ::CloseHandle(m_knockEvent);
    if (m_mutex)
        ::CloseHandle(m_mutex);
}

// Names in the session's namespace, from the path as the file system
// compares it: the same file, whatever its spelling, is the same lock.
QString InstanceLock::objectName(const QString& kind) const
{
    const QString file = QDir::cleanPath(QFileInfo(m_path).absoluteFilePath()).toLower();
    const QByteArray digest =
        QCryptographicHash::hash(file.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("Local\\Sigilla-%1-%2").arg(kind, QString::fromLatin1(digest));
}

bool InstanceLock::listenForKnocks(KnockHandler onKnock)
{
    if (!m_held || m_knockEvent)
        return false;
    const HANDLE event =
        ::CreateEventW(nullptr, FALSE, FALSE, wide(objectName(QStringLiteral("knock"))).c_str());
    if (!event)
        return false;
    // A knocker may still hold the event of a holder that died, set or not:
    // this holder owns the name now and starts unknocked.
    ::ResetEvent(event);
    m_knockEvent = event;
    m_onKnock = std::move(onKnock);
    m_knocks = std::make_unique<QWinEventNotifier>(event);
    // An auto-reset event: the wait that reports it also clears it, and
    // knocks that come together are one.
    QObject::connect(m_knocks.get(), &QWinEventNotifier::activated, m_knocks.get(), [this] {
        if (m_onKnock)
            m_onKnock(takeDocuments());
    });
    handOverWaitingDocuments(m_knocks.get());
    return true;
}

bool InstanceLock::knock() const
{
    // The event exists only while a holder listens.
    const HANDLE event =
        ::OpenEventW(EVENT_MODIFY_STATE, FALSE, wide(objectName(QStringLiteral("knock"))).c_str());
    if (!event)
        return false;
    const bool knocked = ::SetEvent(event) != FALSE;
    ::CloseHandle(event);
    return knocked;
}

QString InstanceLock::defaultPath()
{
    // In the user's local application data, beside the log: each user of a
    // session has a lock of their own, and a document handed over lies where
    // only that user reads it.
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                        QStringLiteral("/sigilla");
    if (!QDir().mkpath(dir))
        return QString();
    return dir + QStringLiteral("/sigilla-toolbox.lock");
}
