#include "FirstStart.h"

#include "Paths.h"
#include "Settings.h"
#include "SettingsError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// A settings file that could not be written whole must not stay behind:
// its mere existence would make the next start skip the first start.
// Legacy values that cannot be read are another matter: what was taken
// over so far stays, as the user was told.
template <class Writes> void writeOrForget(Writes writes)
{
    try {
        writes();
    } catch (const SettingsWriteError&) {
        QFile::remove(Paths::gnuIniPath());
        throw;
    }
}

} // namespace

namespace FirstStart {

bool createUserSettings()
{
    const QString altHome = LegacySettings().homeDir();
    const QString iniPath = Paths::gnuIniPath();
    if (QFile::exists(iniPath))
        return false;

    const QString gnupg = QDir::toNativeSeparators(Paths::gnupgDir());
    // Stored as the system writes paths: "\ausgabe" on Windows.
    const QString output = QDir::toNativeSeparators(Paths::gnupgDir() + QStringLiteral("/ausgabe"));
    const bool newHome = !QFileInfo::exists(gnupg);
    QDir().mkpath(gnupg + QStringLiteral("/export"));
    QDir().mkpath(output);
    // The default GnuPG home will hold the secret keyring: owner only, as
    // gpg itself demands (it warns on every run otherwise).
    if (newHome)
        QFile::setPermissions(gnupg, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                         QFileDevice::ExeOwner);

    if (altHome.isEmpty()) {
        writeOrForget([&] {
            Settings::setHomeDir(gnupg);
            Settings::setOutputDir(output);
            Settings::setLastDecryptDir(output);
            Settings::setOnlineEnabled(true);
            Settings::setOpenExport(1);
            Settings::setUseProxy(false);
            Settings::setProxyServer(QString());
            Settings::setProxyPort(8080);
            Settings::setProxyUser(QString());
            Settings::setProxyPassword(QString());
        });
        return true;
    }

    // Each value is fetched just before it is written, so a broken legacy
    // value stops the take-over right there and what came before stays.
    const LegacySettings legacy;
    writeOrForget([&] {
        Settings::setNewInstallation(true);
        Settings::setHomeDir(legacy.homeDir());
        Settings::setOutputDir(legacy.outputDir());
        Settings::setLastDecryptDir(legacy.lastDecryptDir());
        Settings::setOnlineEnabled(legacy.onlineEnabled());
        Settings::setOpenExport(legacy.openExport());
        Settings::setUseProxy(legacy.useProxy());
        Settings::setProxyServer(legacy.proxyServer());
        Settings::setProxyPort(legacy.proxyPort());
        Settings::setProxyUser(legacy.proxyUser());
        Settings::setProxyPassword(legacy.proxyPassword());
    });
    return true;
}

QString toolboxCaption()
{
    return QStringLiteral("Sigilla Toolbox ") + Settings::officeCode().toUpper() +
           QLatin1Char(' ') + Settings::version();
}

} // namespace FirstStart
