/*
 * Maps each setting the program reads or writes to one entry of a key table, which names its file,
 * spelling, type and default. Values are reached through ProfileFile in the "Settings" section.
 * inst.ini lies in the program folder; gnu.ini lies in the user's gnupg folder and is written
 * owner-only. Settings reads and writes the files afresh on every call, SettingsSnapshot reads
 * both files once when constructed, and LegacySettings takes values from UserStore, throwing
 * SettingsError for a missing or mistyped value.
 */
#include "Settings.h"

#include "Log.h"
#include "Paths.h"
#include "ProfileFile.h"
#include "SettingsError.h"
#include "UserStore.h"

#include <QFile>
#include <QFileInfo>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

const QString Section = QStringLiteral("Settings");

enum class File
{
    Inst,
    Gnu
};
enum class Type
{
    Text,
    Integer,
    Boolean
};

// One key of a settings file: where it lives, how it is spelt when written
// (reads match any case), its type and default.
struct Key
{
    File file;
    const char* name;
    Type type;
    // Every entry in the table has 0 here, so a missing or unparsable integer reads as 0 and a
    // boolean as false.
    int defaultNumber; // integers and booleans; text defaults to empty
};

// The one table of every key the program reads or writes.
namespace Keys {
constexpr Key GpgDir{File::Inst, "progdir", Type::Text, 0};
constexpr Key OfficeCode{File::Inst, "arz", Type::Text, 0};
constexpr Key KeyIdColumn{File::Inst, "KeyGridStart", Type::Integer, 0};
constexpr Key UploadUrl{File::Inst, "UploadUrl", Type::Text, 0};
constexpr Key Version{File::Inst, "version", Type::Text, 0};
constexpr Key HomeDir{File::Gnu, "home", Type::Text, 0};
constexpr Key OutputDir{File::Gnu, "outdir", Type::Text, 0};
constexpr Key LastDecryptDir{File::Gnu, "lastdecrypt", Type::Text, 0};
constexpr Key OpenExport{File::Gnu, "openexport", Type::Integer, 0};
constexpr Key Online{File::Gnu, "online", Type::Boolean, 0};
constexpr Key UseProxy{File::Gnu, "UseProxy", Type::Boolean, 0};
constexpr Key ProxyServer{File::Gnu, "Proxyserver", Type::Text, 0};
constexpr Key ProxyPort{File::Gnu, "Proxyport", Type::Integer, 0};
constexpr Key ProxyUser{File::Gnu, "ProxyUser", Type::Text, 0};
constexpr Key ProxyPassword{File::Gnu, "ProxyPass", Type::Text, 0};
// Written when a first start took over an older installation's values.
constexpr Key NewInstallation{File::Gnu, "newinstallation", Type::Boolean, 0};
} // namespace Keys

// A new ProfileFile is made per call, so nothing is cached and each read sees the file as it is
// now.
ProfileFile fileOf(const Key& key)
{
    // gnu.ini holds the proxy password.
    if (key.file == File::Inst)
        return ProfileFile(Paths::instIniPath());
    return ProfileFile(Paths::gnuIniPath(), true);
}

QString keyName(const Key& key)
{
    return QString::fromLatin1(key.name);
}

QString readText(const Key& key, const ProfileFile& file)
{
    // Q_ASSERT checks the table's type only in debug builds; a release build reads the key
    // whatever its declared type.
    Q_ASSERT(key.type == Type::Text);
    return file.readString(Section, keyName(key));
}

int readInteger(const Key& key, const ProfileFile& file)
{
    Q_ASSERT(key.type == Type::Integer);
    // ProfileFile returns the table default when the key is missing or its text is no integer,
    // such as "12a".
    return file.readInteger(Section, keyName(key), key.defaultNumber);
}

bool readBool(const Key& key, const ProfileFile& file)
{
    Q_ASSERT(key.type == Type::Boolean);
    return file.readBool(Section, keyName(key), key.defaultNumber != 0);
}

QString readText(const Key& key)
{
    return readText(key, fileOf(key));
}

int readInteger(const Key& key)
{
    return readInteger(key, fileOf(key));
}

bool readBool(const Key& key)
{
    return readBool(key, fileOf(key));
}

void writeText(const Key& key, const QString& value)
{
    Q_ASSERT(key.type == Type::Text);
    // A refused write lets ProfileFile's exception reach the caller of the setter.
    fileOf(key).writeString(Section, keyName(key), value);
}

void writeInteger(const Key& key, int value)
{
    Q_ASSERT(key.type == Type::Integer);
    fileOf(key).writeInteger(Section, keyName(key), value);
}

void writeBool(const Key& key, bool value)
{
    Q_ASSERT(key.type == Type::Boolean);
    fileOf(key).writeBool(Section, keyName(key), value);
}

SettingsError wrongType(const QString& name)
{
    qCWarning(lcSettings).noquote() << "legacy value" << name << "has the wrong type";
    return SettingsError(QStringLiteral("Ungültiger Datentyp für '%1'").arg(name));
}

SettingsError missingValue(const QString& name)
{
    qCWarning(lcSettings).noquote() << "legacy value" << name << "is missing";
    return SettingsError(QStringLiteral("Fehler beim Holen der Daten für '%1'").arg(name));
}

// Returns empty when the store key or the value is missing. Only an integer value is refused; any
// other type comes back as its text.
QString legacyString(const QString& name)
{
    if (!UserStore::keyExists(LegacySettings::KeyPath))
        return QString();
    const std::optional<UserStore::Value> value = UserStore::value(LegacySettings::KeyPath, name);
    if (!value)
        return QString();
    if (value->type == UserStore::Type::Integer)
        throw wrongType(name);
    return value->text; // expandable text stays unexpanded
}

// Unlike legacyString, a missing value under an existing key throws, while a missing store key
// reads as 0.
int legacyInteger(const QString& name)
{
    if (!UserStore::keyExists(LegacySettings::KeyPath))
        return 0;
    const std::optional<UserStore::Value> value = UserStore::value(LegacySettings::KeyPath, name);
    if (!value)
        throw missingValue(name);
    if (value->type != UserStore::Type::Integer)
        throw wrongType(name);
    return value->number;
}

} // namespace

// Each getter opens inst.ini or gnu.ini, as its table entry says, and reads the value fresh.
QString Settings::gpgDir()
{
    return readText(Keys::GpgDir);
}
QString Settings::officeCode()
{
    return readText(Keys::OfficeCode);
}
int Settings::keyIdColumn()
{
    return readInteger(Keys::KeyIdColumn);
}
QString Settings::uploadUrl()
{
    return readText(Keys::UploadUrl);
}
QString Settings::version()
{
    return readText(Keys::Version);
}
void Settings::setUploadUrl(const QString& value)
{
    writeText(Keys::UploadUrl, value);
}
bool Settings::installationWritable()
{
    // Asks whether inst.ini could be replaced, without reading it.
    return ProfileFile(Paths::instIniPath()).isWritable();
}

QString Settings::homeDir()
{
    return readText(Keys::HomeDir);
}
QString Settings::outputDir()
{
    return readText(Keys::OutputDir);
}
QString Settings::lastDecryptDir()
{
    return readText(Keys::LastDecryptDir);
}
int Settings::openExport()
{
    return readInteger(Keys::OpenExport);
}
bool Settings::onlineEnabled()
{
    return readBool(Keys::Online);
}
bool Settings::useProxy()
{
    return readBool(Keys::UseProxy);
}
QString Settings::proxyServer()
{
    return readText(Keys::ProxyServer);
}
int Settings::proxyPort()
{
    return readInteger(Keys::ProxyPort);
}
QString Settings::proxyUser()
{
    return readText(Keys::ProxyUser);
}
QString Settings::proxyPassword()
{
    return readText(Keys::ProxyPassword);
}
// Tightens an existing gnu.ini to owner-only when it was left group- or world-accessible. Nothing
// is reported back to the caller.
void Settings::keepUserSettingsPrivate()
{
#ifdef Q_OS_WIN
    // Nothing to do: %APPDATA% is the user's alone by its access list.
#else
    // Opened without following a link, so only the file itself changes.
    const int fd = ::open(QFile::encodeName(Paths::gnuIniPath()).constData(),
                          O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    // A failed open returns quietly, including one refused because the path is a symbolic link.
    // O_NONBLOCK keeps a FIFO in the file's place from blocking, and the S_ISREG check below then
    // skips it.
    if (fd < 0)
        return;
    struct stat info;
    // Only a regular file owned by the effective user, with any group or other bit set, is
    // changed. The mask keeps the owner bits, so 0644 becomes 0600 and 0750 becomes 0700.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
        (info.st_mode & 077) != 0)
        ::fchmod(fd, info.st_mode & 0700);
    ::close(fd);
#endif
}

void Settings::setHomeDir(const QString& value)
{
    writeText(Keys::HomeDir, value);
}
void Settings::setOutputDir(const QString& value)
{
    writeText(Keys::OutputDir, value);
}
void Settings::setLastDecryptDir(const QString& value)
{
    writeText(Keys::LastDecryptDir, value);
}
void Settings::setOpenExport(int value)
{
    writeInteger(Keys::OpenExport, value);
}
void Settings::setOnlineEnabled(bool value)
{
    writeBool(Keys::Online, value);
}
void Settings::setUseProxy(bool value)
{
    writeBool(Keys::UseProxy, value);
}
void Settings::setProxyServer(const QString& value)
{
    writeText(Keys::ProxyServer, value);
}
void Settings::setProxyPort(int value)
{
    writeInteger(Keys::ProxyPort, value);
}
void Settings::setProxyUser(const QString& value)
{
    writeText(Keys::ProxyUser, value);
}
// Writes the text unchanged; nothing here scrambles it, so the value passed is what gnu.ini holds.
void Settings::setProxyPassword(const QString& scrambled)
{
    writeText(Keys::ProxyPassword, scrambled);
}

void Settings::setNewInstallation(bool value)
{
    writeBool(Keys::NewInstallation, value);
}

bool Settings::userSettingsExist()
{
    // Any entry at that path counts, even a folder.
    return QFileInfo::exists(Paths::gnuIniPath());
}

// Both files are read here, once. Later reads answer from those contents even if the files change.
SettingsSnapshot::SettingsSnapshot()
    : m_inst(ProfileFile::snapshot(Paths::instIniPath())),
      m_gnu(ProfileFile::snapshot(Paths::gnuIniPath()))
{
}

const ProfileFile& SettingsSnapshot::fileOf(int file) const
{
    // Takes the File as an int; any value other than Inst selects gnu.ini.
    return static_cast<File>(file) == File::Inst ? m_inst : m_gnu;
}

QString SettingsSnapshot::gpgDir() const
{
    // Picks the snapshot from the key's own table entry, so a key moved to the other file needs no
    // change here.
    return readText(Keys::GpgDir, fileOf(int(Keys::GpgDir.file)));
}
QString SettingsSnapshot::officeCode() const
{
    return readText(Keys::OfficeCode, fileOf(int(Keys::OfficeCode.file)));
}
int SettingsSnapshot::keyIdColumn() const
{
    return readInteger(Keys::KeyIdColumn, fileOf(int(Keys::KeyIdColumn.file)));
}
QString SettingsSnapshot::homeDir() const
{
    return readText(Keys::HomeDir, fileOf(int(Keys::HomeDir.file)));
}
int SettingsSnapshot::openExport() const
{
    return readInteger(Keys::OpenExport, fileOf(int(Keys::OpenExport.file)));
}
bool SettingsSnapshot::onlineEnabled() const
{
    return readBool(Keys::Online, fileOf(int(Keys::Online.file)));
}

// The UserStore key under which the legacy values are read.
const QString LegacySettings::KeyPath = QStringLiteral("\\Software\\SIGILLA");

QString LegacySettings::homeDir() const
{
    return legacyString(QStringLiteral("home"));
}
QString LegacySettings::outputDir() const
{
    return legacyString(QStringLiteral("outdir"));
}
QString LegacySettings::lastDecryptDir() const
{
    return legacyString(QStringLiteral("lastdecrypt"));
}
int LegacySettings::openExport() const
{
    return legacyInteger(QStringLiteral("openexport"));
}

QString LegacySettings::proxyServer() const
{
    return legacyString(QStringLiteral("Proxyserver"));
}

QString LegacySettings::proxyUser() const
{
    return legacyString(QStringLiteral("ProxyUser"));
}
QString LegacySettings::proxyPassword() const
{
    return legacyString(QStringLiteral("ProxyPass"));
}
int LegacySettings::proxyPort() const
{
    return legacyInteger(QStringLiteral("ProxyPort"));
}
bool LegacySettings::onlineEnabled() const
{
    // Any nonzero integer counts as on.
    return legacyInteger(QStringLiteral("online")) != 0;
}
bool LegacySettings::useProxy() const
{
    return legacyInteger(QStringLiteral("UseProxy")) != 0;
}
