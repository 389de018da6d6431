#include "Paths.h"

#include <QCoreApplication>
#include <QStandardPaths>

namespace {
QString& programDirOverride()
{
    static QString value;
    return value;
}
QString& appDataDirOverride()
{
    static QString value;
    return value;
}
} // namespace

namespace Paths {

QString programDir()
{
    if (!programDirOverride().isEmpty())
        return programDirOverride();
    return QCoreApplication::applicationDirPath();
}

QString appDataDir()
{
    if (!appDataDirOverride().isEmpty())
        return appDataDirOverride();
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

QString instIniPath()
{
    return programDir() + QStringLiteral("/inst.ini");
}
QString gnupgDir()
{
    return appDataDir() + QStringLiteral("/gnupg");
}
QString gnuIniPath()
{
    return gnupgDir() + QStringLiteral("/gnu.ini");
}

void setProgramDir(const QString& dir)
{
    programDirOverride() = dir;
}
void setAppDataDir(const QString& dir)
{
    appDataDirOverride() = dir;
}

} // namespace Paths
