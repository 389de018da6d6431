#pragma once

#include <QString>

// Reader of the two settings files, section "Settings". Every getter opens
// its file afresh, reads one value and returns its default when the file or
// the key is missing.
//   inst.ini in the program folder: progdir, arz, KeyGridStart, UploadUrl, version
//   gnu.ini in <appdata>/gnupg:     home, outdir, lastdecrypt, openexport, online,
//                                   UseProxy, Proxyserver, ProxyPort, ProxyUser, ProxyPass
class TRegieWert
{
public:
    QString getGpgDir() const;      // inst.ini progdir
    QString getArz() const;         // inst.ini arz
    QString getHomeDir() const;     // gnu.ini home
    int getSKey() const;            // inst.ini KeyGridStart, 0
    QString getOutDir() const;      // gnu.ini outdir
    QString getLastOut() const;     // gnu.ini lastdecrypt
    int getExpKey() const;          // gnu.ini openexport, 0
    QString getProxyserver() const; // gnu.ini Proxyserver
    QString getProxyUser() const;   // gnu.ini ProxyUser
    QString getProxyPass() const;   // gnu.ini ProxyPass (scrambled)
    QString getUploadUrl() const;   // inst.ini UploadUrl
    int getProxyPort() const;       // gnu.ini ProxyPort, 0
    bool isOnline() const;          // gnu.ini online, false
    bool isUserProxy() const;       // gnu.ini UseProxy, false
    QString getVersion() const;     // inst.ini version
};

// Reader of the legacy key "\Software\SIGILLA" in the per-user store, read
// once at a first start. A missing key gives empty text, 0 or false. Within
// an existing key, a missing integer value throws SettingsError
// "Fehler beim Holen der Daten für '<name>'", a value of the wrong type
// "Ungültiger Datentyp für '<name>'". Text values are returned unexpanded.
class TRegieAltWert
{
public:
    static const QString KeyPath; // "\Software\SIGILLA"

    QString getHomeDir() const;
    QString getOutDir() const;
    QString getLastOut() const;
    int getExpKey() const;
    QString getProxyserver() const;
    QString getProxyUser() const;
    QString getProxyPass() const;
    int getProxyPort() const;
    bool isOnline() const;
    bool isUserProxy() const;
};

namespace SettingsKeys {
inline const QString Section = QStringLiteral("Settings");
} // namespace SettingsKeys
