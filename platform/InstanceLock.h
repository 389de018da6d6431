#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QObject;
class QSocketNotifier;
class QWinEventNotifier;

// One running toolbox per user: the first start takes this lock and holds
// it for its life, so of two starts at the same moment exactly one wins.
// On Windows the lock is a mutex named after the path in the session's
// namespace, and the knock an event named beside it.
class InstanceLock
{
public:
    // Tries to take the lock at `path` (default: in the user's runtime folder;
    // on Windows no file is made, the path only names the lock).
    explicit InstanceLock(const QString& path = defaultPath());
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // True when this process holds the lock.
    bool isHeld() const { return m_held; }
    // True when another running process holds it.
    bool isHeldElsewhere() const { return m_heldElsewhere; }

    // The holder listens on a socket beside the lock; a later start of the
    // same user knocks there before it ends, and `onKnock` runs in the
    // holder's event loop with the documents those starts carried, in the
    // order they came (documents handed over before the holder listened
    // included). Only the user can knock: the socket is the owner's alone
    // and a knock of another user is refused. On Windows the knock is the
    // event, which only the user's session sees.
    using KnockHandler = std::function<void(const QStringList& documents)>;
    bool listenForKnocks(KnockHandler onKnock);
    // Knocks at the holder, handing it `document` when one is given; true
    // when the holder was listening. A document handed over reaches the
    // holder even when it listens only later.
    bool knockAtHolder(const QString& document = QString()) const;

    static QString defaultPath();

private:
    // The platform's own knock, carrying nothing.
    bool knock() const;
    QString documentPrefix() const;
    QStringList takeDocuments() const;
    // From the event loop of `context`: documents handed over before anyone
    // listened go to the knock handler.
    void handOverWaitingDocuments(QObject* context);
    void removeDocuments() const;

#ifdef Q_OS_WIN
    QString objectName(const QString& kind) const;

    QString m_path;
    void* m_mutex = nullptr;
    bool m_held = false;
    bool m_heldElsewhere = false;
    void* m_knockEvent = nullptr;
    std::unique_ptr<QWinEventNotifier> m_knocks;
    KnockHandler m_onKnock;
#else
    QString socketPath() const;

    QString m_path;
    int m_fd = -1;
    bool m_held = false;
    bool m_heldElsewhere = false;
    int m_listener = -1;
    std::unique_ptr<QSocketNotifier> m_knocks;
    KnockHandler m_onKnock;
#endif
};
