/*
 * Tests the program's settings layers against files and a user store inside a fresh temporary
 * folder. Settings reads inst.ini in the program folder and gnu.ini under the app-data gnupg
 * folder. The tests show that Settings rereads the files on every getter, while SettingsSnapshot
 * reads them once. ProfileFile writes into these files. UserStore keeps typed values under
 * backslash-separated key paths: a JSON file in app data, or the registry under a test root on
 * Windows. LegacySettings reads the program's values from one such key and reports some faults by
 * throwing SettingsError. For each test function, init points Paths, and on Windows the store
 * root, at the new folder; cleanup undoes this before the folder is deleted.
 */
#include "Paths.h"
#include "ProfileFile.h"
#include "Settings.h"
#include "SettingsError.h"
#include "TestFiles.h"
#include "UserStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <limits>
#include <memory>

namespace {

// This is the store key that LegacySettings reads. legacyGettersReadTheKey checks that it equals
// LegacySettings::KeyPath.
const QString LegacyKey = QStringLiteral("\\Software\\SIGILLA");

// The parent folders are made first, so that files can be written where init made no folder, such
// as the store's own sigilla folder.
bool writeFileIn(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    return writeFile(path, content);
}

// Calls a LegacySettings getter by name.
QVariant legacyGetter(const QString& getter)
{
    // The lambdas capture alt by reference. They are called before this function returns, so alt
    // is still alive when they run. A SettingsError thrown by a getter passes straight out to the
    // caller.
    const LegacySettings alt;
    const QHash<QString, std::function<QVariant()>> getters = {
        {QStringLiteral("getHomeDir"), [&] { return QVariant(alt.homeDir()); }},
        {QStringLiteral("getOutDir"), [&] { return QVariant(alt.outputDir()); }},
        {QStringLiteral("getLastOut"), [&] { return QVariant(alt.lastDecryptDir()); }},
        {QStringLiteral("getExpKey"), [&] { return QVariant(alt.openExport()); }},
        {QStringLiteral("getProxyserver"), [&] { return QVariant(alt.proxyServer()); }},
        {QStringLiteral("getProxyUser"), [&] { return QVariant(alt.proxyUser()); }},
        {QStringLiteral("getProxyPass"), [&] { return QVariant(alt.proxyPassword()); }},
        {QStringLiteral("getProxyPort"), [&] { return QVariant(alt.proxyPort()); }},
        {QStringLiteral("isOnline"), [&] { return QVariant(alt.onlineEnabled()); }},
        {QStringLiteral("isUserProxy"), [&] { return QVariant(alt.useProxy()); }},
    };
    // Callers must pass one of the names listed above. For any other name, value() returns an
    // empty std::function, and calling it throws std::bad_function_call.
    return getters.value(getter)();
}

} // namespace

class TestSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    // Settings
    void everyGetterHasItsDefaultWithoutFiles();
    void everyGetterReadsItsKeyFromItsFile();
    void readsProxyPort_data();
    void readsProxyPort();
    void readsFlags_data();
    void readsFlags();
    void openexportWrittenAsBooleanOrInteger();
    void seesEachWriteAtOnce();
    void snapshotAnswersAsTheGettersDidWhenTaken();
    void gnuIniStaysOwnerOnly();

    // UserStore
    void storeLiesInAppData();
    void keyExistsDistinguishesEmptyFromMissingKey();
    void storesTypedValues();
    void matchesPathsAndNamesWithoutRegardToCase();
    void removesValues();
    void unreadableStoreReadsAsEmpty_data();
    void unreadableStoreReadsAsEmpty();
    void reportsUnwritableStore();

    // LegacySettings
    void legacyGettersWithoutKey();
    void legacyGettersReadTheKey();
    void legacyGetterErrors_data();
    void legacyGetterErrors();

private:
    // These helpers derive every path from m_dir, so they are valid only between init and cleanup.
    QString programDir() const { return m_dir->filePath(QStringLiteral("prog")); }
    QString appDataDir() const { return m_dir->filePath(QStringLiteral("config")); }
    QString instIni() const { return programDir() + QStringLiteral("/inst.ini"); }
    QString gnuIni() const { return appDataDir() + QStringLiteral("/gnupg/gnu.ini"); }

    // init replaces this with a new folder for each test function, and cleanup's reset deletes
    // that folder together with everything the test wrote.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestSettings::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir().mkpath(programDir()));
    QVERIFY(QDir().mkpath(appDataDir() + QStringLiteral("/gnupg")));
    Paths::setProgramDir(programDir());
    Paths::setAppDataDir(appDataDir());
#ifdef Q_OS_WIN
    // On Windows the store is the registry, so its root moves to a subkey named after the
    // temporary folder. The tests then never touch the program's real key, and separate runs do
    // not share values.
    UserStore::setRootForTests(QStringLiteral("Software\\SigillaTests\\") +
                               QFileInfo(m_dir->path()).fileName());
#endif
}

void TestSettings::cleanup()
{
#ifdef Q_OS_WIN
    UserStore::setRootForTests(QString());
#endif
    // The paths are cleared before m_dir is reset, so no later code is left pointing into the
    // deleted folder.
    Paths::setProgramDir(QString());
    Paths::setAppDataDir(QString());
    m_dir.reset();
}

void TestSettings::everyGetterHasItsDefaultWithoutFiles()
{
    const Settings w;
    QCOMPARE(w.gpgDir(), QString());
    QCOMPARE(w.officeCode(), QString());
    QCOMPARE(w.homeDir(), QString());
    QCOMPARE(w.keyIdColumn(), 0);
    QCOMPARE(w.outputDir(), QString());
    QCOMPARE(w.lastDecryptDir(), QString());
    QCOMPARE(w.openExport(), 0);
    QCOMPARE(w.proxyServer(), QString());
    QCOMPARE(w.proxyUser(), QString());
    QCOMPARE(w.proxyPassword(), QString());
    QCOMPARE(w.uploadUrl(), QString());
    QCOMPARE(w.proxyPort(), 0);
    QCOMPARE(w.onlineEnabled(), false);
    QCOMPARE(w.useProxy(), false);
    QCOMPARE(w.version(), QString());
    // Reading creates nothing.
    QVERIFY(!QFile::exists(instIni()));
    QVERIFY(!QFile::exists(gnuIni()));
}

// Section and key names are matched without regard to case. The writes use both [SETTINGS] and
// [settings], and both PROGDIR and progdir. inst.ini supplies gpgDir, officeCode, keyIdColumn,
// uploadUrl and version; gnu.ini supplies the home, output, decrypt, export, online and proxy
// values.
void TestSettings::everyGetterReadsItsKeyFromItsFile()
{
    // Each file also holds the other file's keys with wrong values, so a
    // getter that reads the wrong file fails.
    QVERIFY(writeFileIn(instIni(), "[SETTINGS]\n"
                                   "PROGDIR=/usr/bin\n"
                                   "Arz=abc123\n"
                                   "keygridstart=12\n"
                                   "uploadurl=http://127.0.0.1:8080/upload\n"
                                   "Version=3.1.4\n"
                                   "home=wrong\noutdir=wrong\nlastdecrypt=wrong\nopenexport=9\n"
                                   "online=0\nUseProxy=0\nProxyserver=wrong\nProxyPort=9\n"
                                   "ProxyUser=wrong\nProxyPass=wrong\n"));
    QVERIFY(writeFileIn(gnuIni(), "[settings]\n"
                                  "HOME=/home/p/.config/gnupg\n"
                                  "OutDir=/home/p/Befunde\n"
                                  "LastDecrypt=/home/p/Befunde/2024\n"
                                  "OpenExport=2\n"
                                  "Online=1\n"
                                  "useproxy=1\n"
                                  "proxyserver=proxy.praxis\n"
                                  "Proxyport=3128\n"
                                  "proxyuser=meier\n"
                                  "proxypass=fXo4XSjv\n"
                                  "progdir=wrong\narz=wrong\nKeyGridStart=99\nUploadUrl=wrong\n"
                                  "version=wrong\n"));
    const Settings w;
    QCOMPARE(w.gpgDir(), QStringLiteral("/usr/bin"));
    QCOMPARE(w.officeCode(), QStringLiteral("abc123"));
    QCOMPARE(w.keyIdColumn(), 12);
    QCOMPARE(w.uploadUrl(), QStringLiteral("http://127.0.0.1:8080/upload"));
    QCOMPARE(w.version(), QStringLiteral("3.1.4"));
    QCOMPARE(w.homeDir(), QStringLiteral("/home/p/.config/gnupg"));
    QCOMPARE(w.outputDir(), QStringLiteral("/home/p/Befunde"));
    QCOMPARE(w.lastDecryptDir(), QStringLiteral("/home/p/Befunde/2024"));
    QCOMPARE(w.openExport(), 2);
    QCOMPARE(w.onlineEnabled(), true);
    QCOMPARE(w.useProxy(), true);
    QCOMPARE(w.proxyServer(), QStringLiteral("proxy.praxis"));
    QCOMPARE(w.proxyPort(), 3128);
    QCOMPARE(w.proxyUser(), QStringLiteral("meier"));
    // The getter returns the stored password text as it is: the scrambled form of "geheim" from
    // the scrambler test, not the plain word.
    QCOMPARE(w.proxyPassword(), QStringLiteral("fXo4XSjv"));
}

void TestSettings::readsProxyPort_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("expected");

    // The port is read as an integer, with hexadecimal written as 0x or $. 0x1F90 is 8080. Text
    // that is not a number, or an empty value, gives 0.
    QTest::newRow("writer's spelling") << QByteArray("Proxyport=8080") << 8080;
    QTest::newRow("0x hex") << QByteArray("ProxyPort=0x1F90") << 8080;
    QTest::newRow("$ hex") << QByteArray("PROXYPORT=$1F90") << 8080;
    QTest::newRow("text") << QByteArray("ProxyPort=abc") << 0;
    QTest::newRow("empty") << QByteArray("ProxyPort=") << 0;
}

void TestSettings::readsProxyPort()
{
    QFETCH(QByteArray, line);
    QFETCH(int, expected);
    QVERIFY(writeFileIn(gnuIni(), "[Settings]\n" + line + "\n"));
    QCOMPARE(Settings().proxyPort(), expected);
}

void TestSettings::readsFlags_data()
{
    QTest::addColumn<QByteArray>("value"); // empty: key missing
    QTest::addColumn<bool>("expected");

    // Any non-zero integer counts as true. Text that is not a number, such as "ja", counts as
    // false.
    QTest::newRow("1") << QByteArray("1") << true;
    QTest::newRow("2") << QByteArray("2") << true;
    QTest::newRow("0") << QByteArray("0") << false;
    QTest::newRow("missing") << QByteArray() << false;
    QTest::newRow("text") << QByteArray("ja") << false;
}

void TestSettings::readsFlags()
{
    QFETCH(QByteArray, value);
    QFETCH(bool, expected);
    // For the missing row, gnu.ini still exists with another key, so only the absent key is
    // tested, not an absent file.
    const QByteArray content = value.isEmpty()
                                   ? QByteArray("[Settings]\nhome=/h\n")
                                   : "[Settings]\nonline=" + value + "\nUseProxy=" + value + "\n";
    QVERIFY(writeFileIn(gnuIni(), content));
    QCOMPARE(Settings().onlineEnabled(), expected);
    QCOMPARE(Settings().useProxy(), expected);
}

void TestSettings::openexportWrittenAsBooleanOrInteger()
{
    // openExport reads the value as an integer whether writeBool or writeInteger wrote it, with
    // true reading as 1.
    ProfileFile file(Paths::gnuIniPath());
    file.writeBool(QStringLiteral("Settings"), QStringLiteral("openexport"), true);
    QCOMPARE(Settings().openExport(), 1);
    file.writeInteger(QStringLiteral("Settings"), QStringLiteral("openexport"), 0);
    QCOMPARE(Settings().openExport(), 0);
    file.writeInteger(QStringLiteral("Settings"), QStringLiteral("openexport"), 1);
    QCOMPARE(Settings().openExport(), 1);
}

void TestSettings::seesEachWriteAtOnce()
{
    // w exists before both writes yet sees each of them, so Settings rereads gnu.ini on each call
    // and keeps no cached copy.
    const Settings w;
    ProfileFile(Paths::gnuIniPath())
        .writeString(QStringLiteral("Settings"), QStringLiteral("lastdecrypt"),
                     QStringLiteral("/a"));
    QCOMPARE(w.lastDecryptDir(), QStringLiteral("/a"));
    ProfileFile(Paths::gnuIniPath())
        .writeString(QStringLiteral("Settings"), QStringLiteral("lastdecrypt"),
                     QStringLiteral("/b"));
    QCOMPARE(w.lastDecryptDir(), QStringLiteral("/b"));
    QCOMPARE(Paths::gnuIniPath(), gnuIni());
    QVERIFY(QFile::exists(gnuIni()));
}

void TestSettings::snapshotAnswersAsTheGettersDidWhenTaken()
{
    // As above, each file holds the other's keys with wrong values.
    QVERIFY(writeFile(instIni(), "[Settings]\nprogdir=/usr/bin\narz=abc123\nKeyGridStart=$0C\n"
                                 "home=wrong\nopenexport=9\nonline=0\n"));
    QVERIFY(writeFile(gnuIni(), "[settings]\nHOME=/home/p/.config/gnupg\nOpenExport=0x2\n"
                                "Online=1\nprogdir=wrong\narz=wrong\nKeyGridStart=99\n"));
    const SettingsSnapshot taken;
    const Settings now;
    QCOMPARE(taken.gpgDir(), now.gpgDir());
    QCOMPARE(taken.officeCode(), now.officeCode());
    // KeyGridStart=$0C is hexadecimal for 12, and OpenExport=0x2 gives 2. The snapshot parses both
    // number forms the same way Settings does.
    QCOMPARE(taken.keyIdColumn(), 12);
    QCOMPARE(taken.keyIdColumn(), now.keyIdColumn());
    QCOMPARE(taken.homeDir(), now.homeDir());
    QCOMPARE(taken.openExport(), 2);
    QCOMPARE(taken.onlineEnabled(), now.onlineEnabled());

    // Read once: a later write shows in the next snapshot, not in this one.
    ProfileFile(gnuIni()).writeString(QStringLiteral("Settings"), QStringLiteral("home"),
                                      QStringLiteral("/b"));
    QCOMPARE(taken.homeDir(), QStringLiteral("/home/p/.config/gnupg"));
    QCOMPARE(SettingsSnapshot().homeDir(), QStringLiteral("/b"));
    // Once inst.ini is gone, the old snapshot still answers from what it read. A new snapshot
    // gives the defaults: empty text and 0.
    QVERIFY(QFile::remove(instIni()));
    QCOMPARE(taken.gpgDir(), QStringLiteral("/usr/bin"));
    QCOMPARE(SettingsSnapshot().gpgDir(), QString());
    QCOMPARE(SettingsSnapshot().keyIdColumn(), 0);
}

// gnu.ini holds the proxy password: whatever the folder allows, the file
// is its owner's alone, when made, when written and at start-up.
void TestSettings::gnuIniStaysOwnerOnly()
{
#ifdef Q_OS_WIN
    QSKIP("Unix file modes and symbolic links");
#else
    // A umask of 022 makes files and folders that are made normally come out readable by others.
    // That way, the 0600 checks below show that the settings code restricts gnu.ini itself.
    const mode_t mask = ::umask(022);
    for (const QString& dir : {m_dir->path(), appDataDir(), appDataDir() + "/gnupg"})
        QVERIFY(::chmod(QFile::encodeName(dir).constData(), 0755) == 0);

    // The first write creates gnu.ini, and it must be owner-only from the start.
    Settings::setProxyPassword(QStringLiteral("geheim"));
    QCOMPARE(fileMode(gnuIni()), 0600u);
    // readableByAnotherUser returns an empty optional when it cannot decide, and the check is
    // skipped in that case.
    if (const std::optional<bool> readable = readableByAnotherUser(gnuIni()))
        QVERIFY(!*readable);

    // One left open by an older version closes at its next write ...
    QVERIFY(::chmod(QFile::encodeName(gnuIni()).constData(), 0644) == 0);
    if (const std::optional<bool> readable = readableByAnotherUser(gnuIni()))
        QVERIFY(*readable); // the folders let others through
    Settings::setUseProxy(true);
    QCOMPARE(fileMode(gnuIni()), 0600u);
    // ... and at start-up, without a write.
    QVERIFY(::chmod(QFile::encodeName(gnuIni()).constData(), 0664) == 0);
    // keepUserSettingsPrivate tightens the mode without a write, and the later useProxy check
    // shows that the file's content is kept.
    Settings::keepUserSettingsPrivate();
    QCOMPARE(fileMode(gnuIni()), 0600u);
    QVERIFY(Settings::useProxy());

    // A link in gnu.ini's place is not followed.
    const QString elsewhere = m_dir->filePath(QStringLiteral("fremd.ini"));
    QVERIFY(writeFile(elsewhere, "[Settings]\n"));
    QVERIFY(::chmod(QFile::encodeName(elsewhere).constData(), 0666) == 0);
    QVERIFY(QFile::remove(gnuIni()));
    QVERIFY(QFile::link(elsewhere, gnuIni()));
    // Tightening does not go through the link: the target keeps its 0666 mode.
    Settings::keepUserSettingsPrivate();
    QCOMPARE(fileMode(elsewhere), 0666u);
    // A write replaces the link with a regular owner-only file and leaves the target's content as
    // it was.
    Settings::setProxyUser(QStringLiteral("praxis"));
    QVERIFY(!QFileInfo(gnuIni()).isSymLink());
    QCOMPARE(fileMode(gnuIni()), 0600u);
    QCOMPARE(readFile(elsewhere), QByteArray("[Settings]\n"));

    // inst.ini holds no secret and keeps the usual mode.
    Settings::setUploadUrl(QStringLiteral("http://127.0.0.1"));
    // 0644 is 0666 with the 022 umask removed. No extra restriction is applied to inst.ini.
    QCOMPARE(fileMode(instIni()), 0644u);
    ::umask(mask);
#endif
}

void TestSettings::storeLiesInAppData()
{
#ifdef Q_OS_WIN
    QSKIP("the store is the registry there");
#endif
    QCOMPARE(UserStore::filePath(), appDataDir() + QStringLiteral("/sigilla/userstore.json"));
    // Reading does not create the store file; the first successful write does.
    QVERIFY(!QFile::exists(UserStore::filePath()));
    QVERIFY(!UserStore::value(LegacyKey, QStringLiteral("home")));
    QVERIFY(UserStore::setInteger(LegacyKey, QStringLiteral("online"), 1));
    QVERIFY(QFile::exists(UserStore::filePath()));
}

void TestSettings::keyExistsDistinguishesEmptyFromMissingKey()
{
    QVERIFY(!UserStore::keyExists(LegacyKey));
    QVERIFY(UserStore::createKey(LegacyKey));
    QVERIFY(UserStore::keyExists(LegacyKey));
    QVERIFY(!UserStore::value(LegacyKey, QStringLiteral("home")));
    // Creating it again keeps what it holds.
    QVERIFY(UserStore::setString(LegacyKey, QStringLiteral("home"), QStringLiteral("/h")));
    // createKey on an existing key succeeds and leaves its values as they were.
    QVERIFY(UserStore::createKey(LegacyKey));
    QCOMPARE(UserStore::value(LegacyKey, QStringLiteral("home"))->text, QStringLiteral("/h"));

    // A parent exists with its child; a sibling or a longer name does not.
    QVERIFY(UserStore::keyExists(QStringLiteral("\\Software")));
    QVERIFY(!UserStore::keyExists(QStringLiteral("\\Software\\Other")));
    QVERIFY(!UserStore::keyExists(QStringLiteral("\\Software\\SIGILLA2")));
    QVERIFY(!UserStore::keyExists(QStringLiteral("\\Software\\SIGILLA\\Sub")));
    QVERIFY(!UserStore::keyExists(QStringLiteral("\\Soft")));
}

void TestSettings::storesTypedValues()
{
    const QString console = QStringLiteral("\\Console\\_usr_bin_gpg");
    QVERIFY(UserStore::setString(LegacyKey, QStringLiteral("home"), QStringLiteral("/höme/ä")));
    QVERIFY(UserStore::setString(LegacyKey, QStringLiteral("outdir"),
                                 QStringLiteral("%APPDATA%\\out"), UserStore::Type::ExpandString));
    // The extremes of qint32 must round-trip through the store, and read back with the Integer
    // type.
    QVERIFY(UserStore::setInteger(LegacyKey, QStringLiteral("min"),
                                  std::numeric_limits<qint32>::min()));
    QVERIFY(UserStore::setInteger(LegacyKey, QStringLiteral("max"),
                                  std::numeric_limits<qint32>::max()));
    QVERIFY(UserStore::setInteger(console, QStringLiteral("ScreenColors"), 0x1F));

    const auto home = UserStore::value(LegacyKey, QStringLiteral("home"));
    QVERIFY(home);
    QCOMPARE(home->type, UserStore::Type::String);
    QCOMPARE(home->text, QStringLiteral("/höme/ä"));
    const auto outdir = UserStore::value(LegacyKey, QStringLiteral("outdir"));
    QVERIFY(outdir);
    QCOMPARE(outdir->type, UserStore::Type::ExpandString);
    QCOMPARE(outdir->text, QStringLiteral("%APPDATA%\\out"));
    const auto min = UserStore::value(LegacyKey, QStringLiteral("min"));
    QVERIFY(min);
    QCOMPARE(min->type, UserStore::Type::Integer);
    QCOMPARE(min->number, std::numeric_limits<qint32>::min());
    QCOMPARE(UserStore::value(LegacyKey, QStringLiteral("max"))->number,
             std::numeric_limits<qint32>::max());
    QCOMPARE(UserStore::value(console, QStringLiteral("ScreenColors"))->number, 0x1F);

    // A value changes its type when written with another one.
    QVERIFY(UserStore::setString(LegacyKey, QStringLiteral("min"), QStringLiteral("x")));
    QCOMPARE(UserStore::value(LegacyKey, QStringLiteral("min"))->type, UserStore::Type::String);
}

void TestSettings::matchesPathsAndNamesWithoutRegardToCase()
{
    QVERIFY(UserStore::setString(LegacyKey, QStringLiteral("Proxyserver"), QStringLiteral("a")));
    // A leading backslash, a trailing backslash and letter case are all ignored when a key path is
    // matched.
    QVERIFY(UserStore::keyExists(QStringLiteral("\\software\\sigilla")));
    QVERIFY(UserStore::keyExists(QStringLiteral("Software\\Sigilla\\")));
    QCOMPARE(UserStore::value(QStringLiteral("\\SOFTWARE\\SIGILLA"), QStringLiteral("PROXYSERVER"))
                 ->text,
             QStringLiteral("a"));

    // Writing under another spelling replaces the value instead of adding one.
    QVERIFY(UserStore::setString(QStringLiteral("\\software\\SIGILLA"),
                                 QStringLiteral("proxyserver"), QStringLiteral("b")));
    QCOMPARE(UserStore::value(LegacyKey, QStringLiteral("Proxyserver"))->text, QStringLiteral("b"));
    QVERIFY(UserStore::removeValue(LegacyKey, QStringLiteral("PROXYserver")));
    QVERIFY(!UserStore::value(LegacyKey, QStringLiteral("proxyserver")));
}

void TestSettings::removesValues()
{
    QVERIFY(UserStore::setInteger(LegacyKey, QStringLiteral("online"), 1));
    QVERIFY(UserStore::setInteger(LegacyKey, QStringLiteral("UseProxy"), 0));
    QVERIFY(UserStore::removeValue(LegacyKey, QStringLiteral("online")));
    QVERIFY(!UserStore::value(LegacyKey, QStringLiteral("online")));
    QVERIFY(UserStore::value(LegacyKey, QStringLiteral("UseProxy")));
    QVERIFY(UserStore::keyExists(LegacyKey));
    // Removing what is not there succeeds and creates nothing.
    QVERIFY(UserStore::removeValue(LegacyKey, QStringLiteral("online")));
    QVERIFY(UserStore::removeValue(QStringLiteral("\\Nowhere"), QStringLiteral("x")));
    QVERIFY(!UserStore::keyExists(QStringLiteral("\\Nowhere")));
}

void TestSettings::unreadableStoreReadsAsEmpty_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("keyExists");

    QByteArray binary;
    for (int i = 0; i < 256; ++i)
        binary.append(char(255 - i));

    // The first five rows make the whole file, or the key itself, unreadable, so the key is
    // reported missing. The later rows are broken only at the level of one value, so the key still
    // exists but that value is not handed out.
    QTest::newRow("binary") << binary << false;
    QTest::newRow("empty file") << QByteArray() << false;
    QTest::newRow("cut off") << QByteArray("{\"\\\\Software\\\\SIGILLA\": {\"home\": {\"ty")
                             << false;
    QTest::newRow("array") << QByteArray("[1, 2, 3]") << false;
    QTest::newRow("key not an object") << QByteArray("{\"\\\\Software\\\\SIGILLA\": 5}") << false;
    QTest::newRow("value not an object")
        << QByteArray("{\"\\\\Software\\\\SIGILLA\": {\"home\": \"/h\"}}") << true;
    QTest::newRow("unknown type")
        << QByteArray("{\"\\\\Software\\\\SIGILLA\": {\"home\": {\"type\": \"binary\", "
                      "\"data\": \"/h\"}}}")
        << true;
    QTest::newRow("string with number data")
        << QByteArray("{\"\\\\Software\\\\SIGILLA\": {\"home\": {\"type\": \"string\", "
                      "\"data\": 5}}}")
        << true;
    // 4294967296 is 2^32, beyond the qint32 range that integers must fit. A fraction such as 1.5
    // is rejected too.
    QTest::newRow("integer too large")
        << QByteArray("{\"\\\\Software\\\\SIGILLA\": {\"home\": {\"type\": \"integer\", "
                      "\"data\": 4294967296}}}")
        << true;
    QTest::newRow("integer with fraction")
        << QByteArray("{\"\\\\Software\\\\SIGILLA\": {\"home\": {\"type\": \"integer\", "
                      "\"data\": 1.5}}}")
        << true;
}

void TestSettings::unreadableStoreReadsAsEmpty()
{
#ifdef Q_OS_WIN
    QSKIP("the store is the registry there");
#endif
    QFETCH(QByteArray, content);
    QFETCH(bool, keyExists);
    QVERIFY(writeFileIn(UserStore::filePath(), content));
    QCOMPARE(UserStore::keyExists(LegacyKey), keyExists);
    QVERIFY(!UserStore::value(LegacyKey, QStringLiteral("home")));
    // The value cannot be handed out; a text getter gives the empty text.
    QCOMPARE(LegacySettings().homeDir(), QString());

    // Writing still works on top of unreadable content, and the new value then reads back.
    QVERIFY(UserStore::setString(LegacyKey, QStringLiteral("home"), QStringLiteral("/new")));
    QCOMPARE(UserStore::value(LegacyKey, QStringLiteral("home"))->text, QStringLiteral("/new"));
}

void TestSettings::reportsUnwritableStore()
{
#ifdef Q_OS_WIN
    QSKIP("the store is the registry there");
#endif
    // The store's folder cannot be made where a file stands in its way.
    QVERIFY(writeFileIn(appDataDir() + QStringLiteral("/sigilla"), "in the way"));
    QVERIFY(!UserStore::setString(LegacyKey, QStringLiteral("home"), QStringLiteral("/h")));
    QVERIFY(!UserStore::setInteger(LegacyKey, QStringLiteral("online"), 1));
    QVERIFY(!UserStore::createKey(LegacyKey));
    QVERIFY(!UserStore::keyExists(LegacyKey));
}

void TestSettings::legacyGettersWithoutKey()
{
    // No store at all, then a store with other keys only.
    for (int round = 0; round < 2; ++round) {
        const LegacySettings alt;
        QCOMPARE(alt.homeDir(), QString());
        QCOMPARE(alt.outputDir(), QString());
        QCOMPARE(alt.lastDecryptDir(), QString());
        QCOMPARE(alt.openExport(), 0);
        QCOMPARE(alt.proxyServer(), QString());
        QCOMPARE(alt.proxyUser(), QString());
        QCOMPARE(alt.proxyPassword(), QString());
        QCOMPARE(alt.proxyPort(), 0);
        QCOMPARE(alt.onlineEnabled(), false);
        QCOMPARE(alt.useProxy(), false);
        QVERIFY(UserStore::setInteger(QStringLiteral("\\Software\\Other"), QStringLiteral("online"),
                                      1));
    }
    // When the key is absent, the getters return defaults instead of throwing; legacyGetterErrors
    // shows the throwing cases once the key exists. Reading never creates the key.
    QVERIFY(!UserStore::keyExists(LegacySettings::KeyPath));
}

void TestSettings::legacyGettersReadTheKey()
{
    QCOMPARE(LegacySettings::KeyPath, LegacyKey);
    // Expandable text comes back unexpanded, as stored. The password comes back as stored too.
    QVERIFY(UserStore::setString(LegacyKey, QStringLiteral("home"),
                                 QStringLiteral("%APPDATA%\\gnupg"),
                                 UserStore::Type::ExpandString));
    QVERIFY(UserStore::setString(LegacyKey, QStringLiteral("outdir"), QStringLiteral("C:\\out")));
    QVERIFY(
        UserStore::setString(LegacyKey, QStringLiteral("lastdecrypt"), QStringLiteral("C:\\l")));
    QVERIFY(UserStore::setInteger(LegacyKey, QStringLiteral("openexport"), 1));
    QVERIFY(UserStore::setString(LegacyKey, QStringLiteral("Proxyserver"), QStringLiteral("px")));
    QVERIFY(UserStore::setString(LegacyKey, QStringLiteral("ProxyUser"), QStringLiteral("u")));
    QVERIFY(UserStore::setString(LegacyKey, QStringLiteral("ProxyPass"), QStringLiteral("hJ2Y")));
    // The value names are written in a different case from the one the getters use, such as
    // "proxyport". online=7 reads as true, since any non-zero value counts.
    QVERIFY(UserStore::setInteger(LegacyKey, QStringLiteral("proxyport"), 3128));
    QVERIFY(UserStore::setInteger(LegacyKey, QStringLiteral("online"), 7));
    QVERIFY(UserStore::setInteger(LegacyKey, QStringLiteral("UseProxy"), 0));

    const LegacySettings alt;
    QCOMPARE(alt.homeDir(), QStringLiteral("%APPDATA%\\gnupg"));
    QCOMPARE(alt.outputDir(), QStringLiteral("C:\\out"));
    QCOMPARE(alt.lastDecryptDir(), QStringLiteral("C:\\l"));
    QCOMPARE(alt.openExport(), 1);
    QCOMPARE(alt.proxyServer(), QStringLiteral("px"));
    QCOMPARE(alt.proxyUser(), QStringLiteral("u"));
    QCOMPARE(alt.proxyPassword(), QStringLiteral("hJ2Y"));
    QCOMPARE(alt.proxyPort(), 3128);
    QCOMPARE(alt.onlineEnabled(), true);
    QCOMPARE(alt.useProxy(), false);
}

void TestSettings::legacyGetterErrors_data()
{
    QTest::addColumn<QString>("getter");
    QTest::addColumn<QString>("valueName");
    // storedAs is -1 for a missing value. Otherwise, a string value "1" or an integer value 1 is
    // written, using the given type.
    QTest::addColumn<int>("storedAs");  // -1 missing, else a UserStore::Type
    QTest::addColumn<QString>("error"); // empty: no error
    QTest::addColumn<QVariant>("expected");

    const int missing = -1;
    const int text = int(UserStore::Type::String);
    const int expand = int(UserStore::Type::ExpandString);
    const int number = int(UserStore::Type::Integer);
    const auto fetch = [](const char* name) {
        return QStringLiteral("Fehler beim Holen der Daten für '%1'").arg(QLatin1String(name));
    };
    const auto type = [](const char* name) {
        return QStringLiteral("Ungültiger Datentyp für '%1'").arg(QLatin1String(name));
    };

    // Integer getters throw the fetch message when the value is missing. Any getter throws the
    // type message when the stored type does not match, such as expandable text for ProxyPort or
    // an integer for home. The last two rows show that text getters give empty text, with no
    // error, when the value is missing.
    QTest::newRow("online missing") << "isOnline"
                                    << "online" << missing << fetch("online") << QVariant();
    QTest::newRow("UseProxy missing") << "isUserProxy"
                                      << "UseProxy" << missing << fetch("UseProxy") << QVariant();
    QTest::newRow("openexport missing")
        << "getExpKey"
        << "openexport" << missing << fetch("openexport") << QVariant();
    QTest::newRow("ProxyPort missing")
        << "getProxyPort"
        << "ProxyPort" << missing << fetch("ProxyPort") << QVariant();
    QTest::newRow("online as text") << "isOnline"
                                    << "online" << text << type("online") << QVariant();
    QTest::newRow("ProxyPort as expandable text")
        << "getProxyPort"
        << "ProxyPort" << expand << type("ProxyPort") << QVariant();
    QTest::newRow("home as integer") << "getHomeDir"
                                     << "home" << number << type("home") << QVariant();
    QTest::newRow("ProxyPass as integer")
        << "getProxyPass"
        << "ProxyPass" << number << type("ProxyPass") << QVariant();
    QTest::newRow("Proxyserver missing")
        << "getProxyserver"
        << "Proxyserver" << missing << QString() << QVariant(QString());
    QTest::newRow("lastdecrypt missing")
        << "getLastOut"
        << "lastdecrypt" << missing << QString() << QVariant(QString());
}

void TestSettings::legacyGetterErrors()
{
    QFETCH(QString, getter);
    QFETCH(QString, valueName);
    QFETCH(int, storedAs);
    QFETCH(QString, error);
    QFETCH(QVariant, expected);

    // The key is created first, because a missing key makes every getter return its default rather
    // than throw.
    QVERIFY(UserStore::createKey(LegacyKey));
    if (storedAs == int(UserStore::Type::Integer))
        QVERIFY(UserStore::setInteger(LegacyKey, valueName, 1));
    else if (storedAs >= 0)
        QVERIFY(UserStore::setString(LegacyKey, valueName, QStringLiteral("1"),
                                     UserStore::Type(storedAs)));

    try {
        const QVariant result = legacyGetter(getter);
        // When no exception is thrown, an error was not expected, so the result must match
        // expected. If a SettingsError is thrown for a row with no error, the catch compares its
        // message with the empty text, and the test fails there.
        QVERIFY2(error.isEmpty(), qPrintable(QStringLiteral("no error, expected ") + error));
        QCOMPARE(result, expected);
    } catch (const SettingsError& e) {
        QCOMPARE(e.message(), error);
    }
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
