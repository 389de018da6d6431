/*
 * Sets up a user's settings on the first start and builds the toolbox title. createUserSettings
 * does nothing and returns false when the settings file at Paths::gnuIniPath already exists.
 * Otherwise it makes the GnuPG folder with its export and ausgabe subfolders and fills the Section
 * keys, either with defaults or, when TRegieAltWert reports a home directory, with the values
 * TRegieAltWert holds. toolboxCaption reads TRegieWert afresh on each call.
 */
#include "FirstStart.h"

#include "Paths.h"
#include "ProfileFile.h"
#include "Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace FirstStart {

bool createUserSettings()
{
    // Read before the existence check, so this runs on every call, even when the function then
    // returns false.
    const QString altHome = TRegieAltWert().getHomeDir();
    const QString iniPath = Paths::gnuIniPath();
    if (QFile::exists(iniPath))
        return false;

    const QString gnupg = QDir::toNativeSeparators(Paths::gnupgDir());
    const QString output = gnupg + QStringLiteral("/ausgabe");
    // Must be taken before the mkpath calls below, after which the folder always exists; so only a
    // folder this call creates gets its mode narrowed, and an existing one keeps its own.
    const bool newHome = !QFileInfo::exists(gnupg);
    QDir().mkpath(gnupg + QStringLiteral("/export"));
    QDir().mkpath(output);
    // The default GnuPG home will hold the secret keyring: owner only, as
    // gpg itself demands (it warns on every run otherwise).
    if (newHome)
        QFile::setPermissions(gnupg, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                         QFileDevice::ExeOwner);

    const QString& s = SettingsKeys::Section;
    ProfileFile ini(iniPath);
    // An empty legacy home chooses the defaults: home, outdir and lastdecrypt point at the new
    // folders, online and openexport are on, and the proxy is off with port 8080.
    if (altHome.isEmpty()) {
        ini.writeString(s, QStringLiteral("home"), gnupg);
        ini.writeString(s, QStringLiteral("outdir"), output);
        ini.writeString(s, QStringLiteral("lastdecrypt"), output);
        ini.writeBool(s, QStringLiteral("online"), true);
        ini.writeBool(s, QStringLiteral("openexport"), true);
        ini.writeBool(s, QStringLiteral("UseProxy"), false);
        ini.writeString(s, QStringLiteral("Proxyserver"), QString());
        ini.writeInteger(s, QStringLiteral("Proxyport"), 8080);
        ini.writeString(s, QStringLiteral("ProxyUser"), QString());
        ini.writeString(s, QStringLiteral("ProxyPass"), QString());
        return true;
    }

    // Each value is fetched just before it is written, so a broken legacy
    // value stops the take-over right there and what came before stays.
    const TRegieAltWert legacy;
    ini.writeBool(s, QStringLiteral("newinstallation"), true);
    ini.writeString(s, QStringLiteral("home"), legacy.getHomeDir());
    ini.writeString(s, QStringLiteral("outdir"), legacy.getOutDir());
    ini.writeString(s, QStringLiteral("lastdecrypt"), legacy.getLastOut());
    ini.writeBool(s, QStringLiteral("online"), legacy.isOnline());
    ini.writeInteger(s, QStringLiteral("openexport"), legacy.getExpKey());
    ini.writeBool(s, QStringLiteral("UseProxy"), legacy.isUserProxy());
    ini.writeString(s, QStringLiteral("Proxyserver"), legacy.getProxyserver());
    ini.writeInteger(s, QStringLiteral("Proxyport"), legacy.getProxyPort());
    ini.writeString(s, QStringLiteral("ProxyUser"), legacy.getProxyUser());
    ini.writeString(s, QStringLiteral("ProxyPass"), legacy.getProxyPass());
    return true;
}

QString toolboxCaption()
{
    const TRegieWert settings;
    // For example, getArz "ab12" and getVersion "2.1" give "Sigilla Toolbox AB12 2.1".
    return QStringLiteral("Sigilla Toolbox ") + settings.getArz().toUpper() + QLatin1Char(' ') +
           settings.getVersion();
}

} // namespace FirstStart
