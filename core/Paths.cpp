/*
 * Answers where the installation and the user's configuration live, each from the platform unless
 * a test hook stored an override. The ini paths are built on top of those two folders. The
 * overrides sit in function-local statics created on first use, and an empty override means none.
 * makeOwnerOnlyFolder creates a chain of folders from the top down, each with owner-only rights.
 */
#include "Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#ifdef Q_OS_WIN
#include <shlobj.h>
#include <windows.h>
#endif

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
#ifdef Q_OS_WIN
    // The roaming folder; Qt's configuration location is the local one.
    wchar_t folder[MAX_PATH] = {};
    // When the shell call fails, the APPDATA environment variable is used instead.
    if (SUCCEEDED(::SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder)))
        return QDir::fromNativeSeparators(QString::fromWCharArray(folder));
    return QDir::fromNativeSeparators(qEnvironmentVariable("APPDATA"));
#else
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
#endif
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

bool makeOwnerOnlyFolder(const QString& path)
{
    QStringList missing;
    // Walks up from the target until it reaches an existing folder. For /a/b/c with /a present,
    // missing becomes /a/b then /a/b/c, so parents are made first.
    for (QFileInfo at(QDir::cleanPath(QDir(path).absolutePath())); !at.exists();
         at = QFileInfo(at.absolutePath())) {
        missing.prepend(at.absoluteFilePath());
        // Stops at the root, whose parent is itself, so the walk ends even when nothing exists.
        if (at.isRoot() || at.absolutePath() == at.absoluteFilePath())
            break;
    }
    for (const QString& folder : std::as_const(missing)) {
        if (!QDir().mkdir(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
            return false;
    }
    // A path that already exists as a file leaves missing empty and fails only here.
    return QFileInfo(path).isDir();
}

} // namespace Paths
