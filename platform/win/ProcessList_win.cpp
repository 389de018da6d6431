#include "ProcessList.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <windows.h>

#include <tlhelp32.h>

namespace {

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The snapshot names the program file without its folder; the whole name
// is compared as well, as the toolbox always did.
bool isNamed(const PROCESSENTRY32W& entry, const QString& programName)
{
    const QString name = QString::fromWCharArray(entry.szExeFile);
    const QString last = name.section(QLatin1Char('\\'), -1);
    return sameName(programName, last) || sameName(programName, name);
}

// 100-ns intervals since 1601; nothing when the process cannot be opened,
// as another user's usually cannot.
std::optional<qulonglong> creationTime(DWORD pid)
{
    const HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process)
        return std::nullopt;
    FILETIME created, exited, kernel, user;
    const bool read = ::GetProcessTimes(process, &created, &exited, &kernel, &user);
    ::CloseHandle(process);
    if (!read)
        return std::nullopt;
    return (qulonglong(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

// A start time that cannot be read counts as earlier, so that this start
// ends rather than both.
bool startedBeforeThis(DWORD pid)
{
    static const std::optional<qulonglong> ownTime = creationTime(::GetCurrentProcessId());
    const std::optional<qulonglong> time = creationTime(pid);
    if (!ownTime || !time)
        return true;
    return ProcessList::startedBefore(*time, qint64(pid), *ownTime,
                                      qint64(::GetCurrentProcessId()));
}

enum class Which
{
    All,
    OlderOthers
};

int countWhere(const QString& programName, Which which)
{
    const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return 0;
    int count = 0;
    PROCESSENTRY32W entry;
    entry.dwSize = sizeof(entry);
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more;
         more = ::Process32NextW(snapshot, &entry)) {
        if (!isNamed(entry, programName))
            continue;
        if (which == Which::OlderOthers && (entry.th32ProcessID == ::GetCurrentProcessId() ||
                                            !startedBeforeThis(entry.th32ProcessID)))
            continue;
        ++count;
    }
    ::CloseHandle(snapshot);
    return count;
}

} // namespace

namespace ProcessList {

int count(const QString& programName)
{
    return countWhere(programName, Which::All);
}

int countOfOlderOtherUsers(const QString& programName)
{
    return countWhere(programName, Which::OlderOthers);
}

bool startedBefore(qulonglong ticks, qint64 pid, qulonglong otherTicks, qint64 otherPid)
{
    return ticks != otherTicks ? ticks < otherTicks : pid < otherPid;
}

QString ownProgramName()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

} // namespace ProcessList
