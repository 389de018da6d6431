#include "InstanceLock.h"

#include <QDir>
#include <QLockFile>
#include <QStandardPaths>

InstanceLock::InstanceLock(const QString& path) : m_lock(std::make_unique<QLockFile>(path))
{
    // Never stale by age: the toolbox runs for days. A lock whose process is
    // gone is taken over all the same.
    m_lock->setStaleLockTime(0);
    m_held = m_lock->tryLock(0);
    m_heldElsewhere = !m_held && m_lock->error() == QLockFile::LockFailedError;
}

InstanceLock::~InstanceLock() = default;

QString InstanceLock::defaultPath()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return dir + QStringLiteral("/sigilla-toolbox.lock");
}
