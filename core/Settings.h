#pragma once

#include "ProfileFile.h"

#include <QString>

// The two settings files, section "Settings", one typed accessor per key.
//   inst.ini in the program folder (written by the administrator, and by
//            the online settings for UploadUrl)
//   gnu.ini  in <appdata>/gnupg (the user's own settings)
// Every getter opens its file afresh and returns the key's default when the
// file or the key is missing; every setter writes its key at once and
// throws SettingsError when the file cannot be written. Key names, files,
// types and defaults are declared once, in Settings.cpp.
class Settings
{
public:
    // inst.ini
    static QString gpgDir();     // progdir: the folder holding gpg
    static QString officeCode(); // arz: the practice's code at the office
    static int keyIdColumn();    // KeyGridStart: 1-based column of the key ID
    static QString uploadUrl();  // UploadUrl
    static QString version();    // version
    static void setUploadUrl(const QString& value);
    // Whether this user may change inst.ini (a practice user usually not).
    static bool installationWritable();

    // gnu.ini
    static QString homeDir();        // home: the GnuPG home directory
    static QString outputDir();      // outdir: where decrypted files go
    static QString lastDecryptDir(); // lastdecrypt: folder of the last decrypted file
    static int openExport();         // openexport: above 0 offers sending after an export
    static bool onlineEnabled();     // online: sending to the office allowed
    static bool useProxy();          // UseProxy
    static QString proxyServer();    // Proxyserver
    static int proxyPort();          // Proxyport
    static QString proxyUser();      // ProxyUser
    static QString proxyPassword();  // ProxyPass, scrambled as stored
    // gnu.ini may hold the proxy password: an existing file that others
    // can read becomes owner-only (every write keeps it so).
    static void keepUserSettingsPrivate();
    static void setHomeDir(const QString& value);
    static void setOutputDir(const QString& value);
    static void setLastDecryptDir(const QString& value);
    static void setOpenExport(int value);
    static void setOnlineEnabled(bool value);
    static void setUseProxy(bool value);
    static void setProxyServer(const QString& value);
    static void setProxyPort(int value);
    static void setProxyUser(const QString& value);
    static void setProxyPassword(const QString& scrambled);
    static void setNewInstallation(bool value); // newinstallation

    // True when gnu.ini exists: the user has started the program before.
    static bool userSettingsExist();
};

// Both settings files read once, for a window that takes several keys at
// one showing; the getters answer as Settings' would have at that moment.
class SettingsSnapshot
{
public:
    SettingsSnapshot();

    QString gpgDir() const;
    QString officeCode() const;
    int keyIdColumn() const;
    QString homeDir() const;
    int openExport() const;
    bool onlineEnabled() const;

private:
    const ProfileFile& fileOf(int file) const;

    ProfileFile m_inst;
    ProfileFile m_gnu;
};

// The legacy key "\Software\SIGILLA" of an older installation in the
// per-user store, read once at a first start. A missing key gives empty
// text, 0 or false. Within an existing key, a missing integer value throws
// SettingsError "Fehler beim Holen der Daten für '<name>'", a value of the
// wrong type "Ungültiger Datentyp für '<name>'". Text values are returned
// unexpanded.
class LegacySettings
{
public:
    static const QString KeyPath; // "\Software\SIGILLA"

    QString homeDir() const;
    QString outputDir() const;
    QString lastDecryptDir() const;
    int openExport() const;
    QString proxyServer() const;
    QString proxyUser() const;
    QString proxyPassword() const;
    int proxyPort() const;
    bool onlineEnabled() const;
    bool useProxy() const;
};
