#pragma once

#include <QString>
#include <memory>

class QLockFile;

// One running toolbox per user: the first start takes this lock and holds
// it for its life, so of two starts at the same moment exactly one wins.
class InstanceLock
{
public:
    // Tries to take the lock at `path` (default: in the user's runtime folder).
    explicit InstanceLock(const QString& path = defaultPath());
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // True when this process holds the lock.
    bool isHeld() const { return m_held; }
    // True when another running process holds it.
    bool isHeldElsewhere() const { return m_heldElsewhere; }

    static QString defaultPath();

private:
    std::unique_ptr<QLockFile> m_lock;
    bool m_held = false;
    bool m_heldElsewhere = false;
};
