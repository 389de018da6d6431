#include "ProcessList.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace {

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The program file of a process, as far as this user may see it: the
// executable link (own processes) or the first word of its command line.
QStringList programNames(const QString& pidDir)
{
    QStringList names;
    const QString exe = QFileInfo(pidDir + QStringLiteral("/exe")).symLinkTarget();
    if (!exe.isEmpty())
        names.append(exe);
    QFile cmdline(pidDir + QStringLiteral("/cmdline"));
    if (cmdline.open(QIODevice::ReadOnly)) {
        const QByteArray all = cmdline.read(4096);
        const QByteArray first = all.left(all.indexOf('\0'));
        if (!first.isEmpty())
            names.append(QFile::decodeName(first));
    }
    return names;
}

} // namespace

namespace ProcessList {

namespace {

std::optional<qulonglong> startTicksOf(const QString& pidDir)
{
    QFile stat(pidDir + QStringLiteral("/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    return startTicks(stat.read(4096));
}

// True for a process of another user that started before this process. A
// start time that cannot be read counts as earlier, so that this start ends.
bool isOlderOtherUsersProcess(const QString& pidDir, qint64 pid)
{
    struct stat owner;
    // /proc/<pid> belongs to the user the process runs as.
    if (::stat(QFile::encodeName(pidDir).constData(), &owner) != 0 || owner.st_uid == ::getuid())
        return false;
    static const std::optional<qulonglong> ownTicks = startTicksOf(QStringLiteral("/proc/self"));
    const std::optional<qulonglong> ticks = startTicksOf(pidDir);
    if (!ownTicks || !ticks)
        return true;
    return startedBefore(*ticks, pid, *ownTicks, QCoreApplication::applicationPid());
}

enum class Owners
{
    Anyone,
    OlderOtherUsers
};

int countWhere(const QString& programName, Owners owners)
{
    const QDir proc(QStringLiteral("/proc"));
    if (!proc.exists())
        return 0;
    int count = 0;
    const QStringList entries = proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        if (owners == Owners::OlderOtherUsers &&
            !isOlderOtherUsersProcess(proc.filePath(entry), pid))
            continue;
        const QStringList names = programNames(proc.filePath(entry));
        for (const QString& name : names) {
            const QString last = name.section(QLatin1Char('/'), -1);
            if (sameName(programName, last) || sameName(programName, name)) {
                ++count;
                break;
            }
        }
    }
    return count;
}

} // namespace

int count(const QString& programName)
{
    return countWhere(programName, Owners::Anyone);
}

int countOfOlderOtherUsers(const QString& programName)
{
    return countWhere(programName, Owners::OlderOtherUsers);
}

std::optional<qulonglong> startTicks(const QByteArray& stat)
{
    // The program name in parentheses may hold spaces and parentheses
    // itself; the fields after it are plain numbers.
    const qsizetype nameEnd = stat.lastIndexOf(')');
    if (nameEnd < 0)
        return std::nullopt;
    const QList<QByteArray> fields = stat.mid(nameEnd + 1).simplified().split(' ');
    // Field 3 (the state) comes first after the name; field 22 is the start.
    constexpr int StartField = 22 - 3;
    if (fields.size() <= StartField)
        return std::nullopt;
    bool ok = false;
    const qulonglong ticks = fields.at(StartField).toULongLong(&ok);
    return ok ? std::optional<qulonglong>(ticks) : std::nullopt;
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
