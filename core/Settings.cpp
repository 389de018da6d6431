#include "Settings.h"

#include "Paths.h"
#include "ProfileFile.h"
#include "SettingsError.h"
#include "UserStore.h"

namespace {

QString instString(const QString& key)
{
    return ProfileFile(Paths::instIniPath()).readString(SettingsKeys::Section, key);
}

QString gnuString(const QString& key)
{
    return ProfileFile(Paths::gnuIniPath()).readString(SettingsKeys::Section, key);
}

int gnuInteger(const QString& key)
{
    return ProfileFile(Paths::gnuIniPath()).readInteger(SettingsKeys::Section, key, 0);
}

bool gnuBool(const QString& key)
{
    return ProfileFile(Paths::gnuIniPath()).readBool(SettingsKeys::Section, key, false);
}

SettingsError wrongType(const QString& name)
{
    return SettingsError(QStringLiteral("Ungültiger Datentyp für '%1'").arg(name));
}

QString legacyString(const QString& name)
{
    if (!UserStore::keyExists(TRegieAltWert::KeyPath))
        return QString();
    const std::optional<UserStore::Value> value = UserStore::value(TRegieAltWert::KeyPath, name);
    if (!value)
        return QString();
    if (value->type == UserStore::Type::Integer)
        throw wrongType(name);
    return value->text; // expandable text stays unexpanded
}

int legacyInteger(const QString& name)
{
    if (!UserStore::keyExists(TRegieAltWert::KeyPath))
        return 0;
    const std::optional<UserStore::Value> value = UserStore::value(TRegieAltWert::KeyPath, name);
    if (!value)
        throw SettingsError(QStringLiteral("Fehler beim Holen der Daten für '%1'").arg(name));
    if (value->type != UserStore::Type::Integer)
        throw wrongType(name);
    return value->number;
}

} // namespace

QString TRegieWert::getGpgDir() const
{
    return instString(QStringLiteral("progdir"));
}
QString TRegieWert::getArz() const
{
    return instString(QStringLiteral("arz"));
}
QString TRegieWert::getHomeDir() const
{
    return gnuString(QStringLiteral("home"));
}

int TRegieWert::getSKey() const
{
    return ProfileFile(Paths::instIniPath())
        .readInteger(SettingsKeys::Section, QStringLiteral("KeyGridStart"), 0);
}

QString TRegieWert::getOutDir() const
{
    return gnuString(QStringLiteral("outdir"));
}
QString TRegieWert::getLastOut() const
{
    return gnuString(QStringLiteral("lastdecrypt"));
}
int TRegieWert::getExpKey() const
{
    return gnuInteger(QStringLiteral("openexport"));
}
QString TRegieWert::getProxyserver() const
{
    return gnuString(QStringLiteral("Proxyserver"));
}
QString TRegieWert::getProxyUser() const
{
    return gnuString(QStringLiteral("ProxyUser"));
}
QString TRegieWert::getProxyPass() const
{
    return gnuString(QStringLiteral("ProxyPass"));
}
QString TRegieWert::getUploadUrl() const
{
    return instString(QStringLiteral("UploadUrl"));
}
int TRegieWert::getProxyPort() const
{
    return gnuInteger(QStringLiteral("ProxyPort"));
}
bool TRegieWert::isOnline() const
{
    return gnuBool(QStringLiteral("online"));
}
bool TRegieWert::isUserProxy() const
{
    return gnuBool(QStringLiteral("UseProxy"));
}
QString TRegieWert::getVersion() const
{
    return instString(QStringLiteral("version"));
}

const QString TRegieAltWert::KeyPath = QStringLiteral("\\Software\\SIGILLA");

QString TRegieAltWert::getHomeDir() const
{
    return legacyString(QStringLiteral("home"));
}
QString TRegieAltWert::getOutDir() const
{
    return legacyString(QStringLiteral("outdir"));
}
QString TRegieAltWert::getLastOut() const
{
    return legacyString(QStringLiteral("lastdecrypt"));
}
int TRegieAltWert::getExpKey() const
{
    return legacyInteger(QStringLiteral("openexport"));
}

QString TRegieAltWert::getProxyserver() const
{
    return legacyString(QStringLiteral("Proxyserver"));
}

QString TRegieAltWert::getProxyUser() const
{
    return legacyString(QStringLiteral("ProxyUser"));
}
QString TRegieAltWert::getProxyPass() const
{
    return legacyString(QStringLiteral("ProxyPass"));
}
int TRegieAltWert::getProxyPort() const
{
    return legacyInteger(QStringLiteral("ProxyPort"));
}
bool TRegieAltWert::isOnline() const
{
    return legacyInteger(QStringLiteral("online")) != 0;
}
bool TRegieAltWert::isUserProxy() const
{
    return legacyInteger(QStringLiteral("UseProxy")) != 0;
}
