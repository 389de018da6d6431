#include "ComputerInstance.h"
#include "ProcessList.h"

#include <QCoreApplication>

#include <windows.h>

#include <wtsapi32.h>

namespace {

// The user of a Windows session, as the session's log-on names them.
QString sessionUserName(DWORD session)
{
    LPWSTR name = nullptr;
    DWORD bytes = 0;
    if (!::WTSQuerySessionInformationW(WTS_CURRENT_SERVER_HANDLE, session, WTSUserName, &name,
                                       &bytes))
        return QString();
    const QString user = QString::fromWCharArray(name);
    ::WTSFreeMemory(name);
    return user;
}

QString ownUserName()
{
    wchar_t name[256 + 1];
    DWORD size = DWORD(std::size(name));
    return ::GetUserNameW(name, &size) ? QString::fromWCharArray(name) : QString();
}

} // namespace

// Windows keeps no computer-wide claim: the process snapshot finds an older
// copy of this program, and its session tells whose it is.
ComputerInstance::ComputerInstance(const QString& programFile)
{
    const std::optional<DWORD> older = ProcessList::olderCopyOf(
        programFile.isEmpty() ? QCoreApplication::applicationFilePath() : programFile);
    if (!older) {
        m_holder = Holder::This;
        return;
    }
    DWORD session = 0;
    m_holderUserName =
        ::ProcessIdToSessionId(*older, &session) ? sessionUserName(session) : QString();
    m_holder = !m_holderUserName.isEmpty() &&
                       m_holderUserName.compare(ownUserName(), Qt::CaseInsensitive) == 0
                   ? Holder::SameUser
                   : Holder::AnotherUser;
}

ComputerInstance::~ComputerInstance() = default;
