/*
 * Finds running copies of a program from a Toolhelp process snapshot, matching each process by its
 * full image path where it can be opened and by its executable name otherwise. count tallies every
 * match, this process included; olderCopyOf stops at the first match other than this process that
 * started earlier. Start order comes from creation times, with the process id breaking ties, and a
 * process whose time cannot be read is taken as older.
 */
#include "ProcessList.h"

#include <QDir>
#include <QFileInfo>

#include <windows.h>

#include <tlhelp32.h>

namespace {

// Both sides get one spelling before comparing: forward slashes, cleaned and lower case, so
// "C:\Tools\..\App.EXE" and "c:/app.exe" match.
QString comparable(const QString& path)
{
    return QDir::cleanPath(QDir::fromNativeSeparators(path)).toLower();
}

// The image path of a process; empty when it cannot be opened, as another
// user's usually cannot.
QString imagePath(DWORD pid)
{
    const HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process)
        return QString();
    // Room for paths longer than MAX_PATH; on success the call sets size to the characters
    // written, without the terminator.
    wchar_t path[MAX_PATH * 4];
    DWORD size = DWORD(std::size(path));
    const bool read = ::QueryFullProcessImageNameW(process, 0, path, &size);
    ::CloseHandle(process);
    return read ? QString::fromWCharArray(path, int(size)) : QString();
}

bool isCopyOf(const PROCESSENTRY32W& entry, const QString& programFile)
{
    const QString image = imagePath(entry.th32ProcessID);
    if (!image.isEmpty())
        return comparable(image) == comparable(programFile);
    // Without an image path only the file name is compared, case-insensitively, so a program of
    // the same name in another folder counts as a copy too.
    return QString::fromWCharArray(entry.szExeFile)
               .compare(QFileInfo(programFile).fileName(), Qt::CaseInsensitive) == 0;
}

// 100-ns intervals since 1601; nothing when the process cannot be opened.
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

bool startedBeforeThis(DWORD pid)
{
    // Read once per run, since this process's creation time does not change.
    static const std::optional<qulonglong> ownTime = creationTime(::GetCurrentProcessId());
    const std::optional<qulonglong> time = creationTime(pid);
    // When either time is unknown the other process is treated as older, so a copy that cannot be
    // opened still counts.
    if (!ownTime || !time)
        return true;
    return ProcessList::startedBefore(*time, qint64(pid), *ownTime,
                                      qint64(::GetCurrentProcessId()));
}

// Calls `visit` with each copy of `programFile` until it returns false.
template <typename Visit> void forEachCopy(const QString& programFile, Visit visit)
{
    const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return;
    PROCESSENTRY32W entry;
    // Process32FirstW requires dwSize to be set before the first call.
    entry.dwSize = sizeof(entry);
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more;
         more = ::Process32NextW(snapshot, &entry)) {
        if (isCopyOf(entry, programFile) && !visit(entry.th32ProcessID))
            break;
    }
    ::CloseHandle(snapshot);
}

} // namespace

namespace ProcessList {

int count(const QString& programFile)
{
    int count = 0;
    forEachCopy(programFile, [&count](DWORD) {
        ++count;
        return true;
    });
    return count;
}

std::optional<qint64> olderCopyOf(const QString& programFile)
{
    std::optional<qint64> older;
    forEachCopy(programFile, [&older](DWORD pid) {
        if (pid != ::GetCurrentProcessId() && startedBeforeThis(pid))
            older = qint64(pid);
        // Returning false once a pid is found ends the walk at the first older copy.
        return !older;
    });
    return older;
}

bool startedBefore(qulonglong time, qint64 pid, qulonglong otherTime, qint64 otherPid)
{
    // Equal times fall back to the process id: with the same time, pid 40 is earlier than pid 52.
    return time != otherTime ? time < otherTime : pid < otherPid;
}

} // namespace ProcessList
