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

int countWhere(const QString& programName, bool otherUsersOnly)
{
    const QDir proc(QStringLiteral("/proc"));
    if (!proc.exists())
        return 0;
    int count = 0;
    const QStringList entries = proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool isPid = false;
        entry.toInt(&isPid);
        if (!isPid)
            continue;
        // /proc/<pid> belongs to the user the process runs as.
        struct stat owner;
        if (otherUsersOnly &&
            (::stat(QFile::encodeName(proc.filePath(entry)).constData(), &owner) != 0 ||
             owner.st_uid == ::getuid()))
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
    return countWhere(programName, false);
}

int countOfOtherUsers(const QString& programName)
{
    return countWhere(programName, true);
}

QString ownProgramName()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

} // namespace ProcessList
