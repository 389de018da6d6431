#pragma once

#include <QString>

#include <memory>

class QSocketNotifier;

// One toolbox per computer. Between the starts of one user InstanceLock
// decides; this finds a toolbox that another user of the computer runs. Only
// a copy of the same program file counts, never a process that merely bears
// its name.
class ComputerInstance
{
public:
    // Claims the computer for this toolbox unless another toolbox holds it.
    // `programFile`: the program whose copies count (default: this one).
    explicit ComputerInstance(const QString& programFile = QString());
    ~ComputerInstance();
    ComputerInstance(const ComputerInstance&) = delete;
    ComputerInstance& operator=(const ComputerInstance&) = delete;

    enum class Holder
    {
        This,        // this process: the start goes on
        Unknown,     // no claim could be made or checked: the start goes on
        SameUser,    // another toolbox of this user, in another session
        AnotherUser, // another user's toolbox: the start ends and says so
    };
    Holder holder() const { return m_holder; }
    // The login name of the user whose toolbox holds the computer; empty
    // when it cannot be told.
    QString holderUserName() const { return m_holderUserName; }

private:
    Holder m_holder = Holder::Unknown;
    QString m_holderUserName;
#ifndef Q_OS_WIN
    int m_listener = -1;
    std::unique_ptr<QSocketNotifier> m_visits;
#endif
};
