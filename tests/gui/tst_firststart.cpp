// A user's first start: folders, gnu.ini with defaults or taken over from
// the legacy key, and the failures that stop it half-way.
#include "AppWindows.h"
#include "FirstStart.h"
#include "Paths.h"
#include "ScriptedPrompts.h"
#include "Settings.h"
#include "TestEnv.h"
#include "ToolboxWindow.h"
#include "UserStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

namespace {

// Returns no lines when gnu.ini cannot be opened. It splits on LF or CRLF and drops empty lines,
// so the line counts checked below ignore blank lines.
QStringList iniLines()
{
    QFile file(Paths::gnuIniPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines =
        QString::fromUtf8(file.readAll()).split(QRegularExpression(QStringLiteral("\r?\n")));
    lines.removeAll(QString());
    return lines;
}

// The UserStore key where the legacy values live, which first start reads when it takes settings
// over.
const QString Legacy = QStringLiteral("\\Software\\SIGILLA");

// Writes all ten legacy values except those named in without, so a test can leave one out or
// replace it afterwards.
void writeLegacy(const QStringList& without = {})
{
    auto text = [&](const char* name, const QString& value) {
        if (!without.contains(QLatin1String(name)))
            UserStore::setString(Legacy, QLatin1String(name), value);
    };
    auto number = [&](const char* name, qint32 value) {
        if (!without.contains(QLatin1String(name)))
            UserStore::setInteger(Legacy, QLatin1String(name), value);
    };
    text("home", QStringLiteral("/srv/praxis/gnupg"));
    text("outdir", QStringLiteral("/srv/praxis/ausgabe"));
    text("lastdecrypt", QStringLiteral("/srv/praxis/zuletzt"));
    number("online", 1);
    number("openexport", 2);
    number("UseProxy", 1);
    text("Proxyserver", QStringLiteral("proxy.praxis.test"));
    number("ProxyPort", 3128);
    text("ProxyUser", QStringLiteral("empfang"));
    text("ProxyPass", QStringLiteral("hJ2Y"));
}

} // namespace

class TestFirstStart : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaults();
    void takeOver();
    void takeOverStopsAtBrokenValue_data();
    void takeOverStopsAtBrokenValue();
    void emptyLegacyHomeMeansDefaults();
    void secondStartWritesNothing();
    void refusedWrite();
    void caption_data();
    void caption();
};

void TestFirstStart::defaults()
{
    TestEnv env;
    // The gnupg folder is removed so first start has to create it afresh.
    QDir(env.gnupgDir()).removeRecursively();
    QVERIFY(FirstStart::createUserSettings());

    const QString g = env.appData() + QStringLiteral("/gnupg");
    // Defaults carry no newinstallation line. The ini spells the port key Proxyport, while the
    // legacy value is named ProxyPort.
    QCOMPARE(iniLines(), (QStringList{
                             QStringLiteral("[Settings]"),
                             QStringLiteral("home=") + g,
                             QStringLiteral("outdir=") + g + QStringLiteral("/ausgabe"),
                             QStringLiteral("lastdecrypt=") + g + QStringLiteral("/ausgabe"),
                             QStringLiteral("online=1"),
                             QStringLiteral("openexport=1"),
                             QStringLiteral("UseProxy=0"),
                             QStringLiteral("Proxyserver="),
                             QStringLiteral("Proxyport=8080"),
                             QStringLiteral("ProxyUser="),
                             QStringLiteral("ProxyPass="),
                         }));
    QVERIFY(QFileInfo(g + QStringLiteral("/export")).isDir());
    QVERIFY(QFileInfo(g + QStringLiteral("/ausgabe")).isDir());
    // gpg refuses to stay quiet about a home that others may read.
    QCOMPARE(QFileInfo(g).permissions() & 0x0077, QFileDevice::Permissions());
}

void TestFirstStart::takeOver()
{
    TestEnv env;
    writeLegacy();
    QVERIFY(FirstStart::createUserSettings());
    QCOMPARE(iniLines(), (QStringList{
                             QStringLiteral("[Settings]"),
                             QStringLiteral("newinstallation=1"),
                             QStringLiteral("home=/srv/praxis/gnupg"),
                             QStringLiteral("outdir=/srv/praxis/ausgabe"),
                             QStringLiteral("lastdecrypt=/srv/praxis/zuletzt"),
                             QStringLiteral("online=1"),
                             QStringLiteral("openexport=2"),
                             QStringLiteral("UseProxy=1"),
                             QStringLiteral("Proxyserver=proxy.praxis.test"),
                             QStringLiteral("Proxyport=3128"),
                             QStringLiteral("ProxyUser=empfang"),
                             QStringLiteral("ProxyPass=hJ2Y"),
                         }));
    // The folders go under <appdata> even though home lies elsewhere.
    QVERIFY(QFileInfo(env.gnupgDir() + QStringLiteral("/export")).isDir());
    QVERIFY(QFileInfo(env.gnupgDir() + QStringLiteral("/ausgabe")).isDir());
}

void TestFirstStart::takeOverStopsAtBrokenValue_data()
{
    QTest::addColumn<QString>("broken");
    QTest::addColumn<bool>("wrongType");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("linesWritten");

    // Values are taken over in order, so a missing online stops after five lines: the section,
    // newinstallation, home, outdir and lastdecrypt.
    QTest::newRow("online missing")
        << QStringLiteral("online") << false
        << QStringLiteral("Fehler beim Holen der Daten für 'online'") << 5;
    // A text ProxyPort stops after nine lines, once online, openexport, UseProxy and Proxyserver
    // are written as well.
    QTest::newRow("ProxyPort is text")
        << QStringLiteral("ProxyPort") << true
        << QStringLiteral("Ungültiger Datentyp für 'ProxyPort'") << 9;
}

// The message shows, the values before the broken one stay, the caption
// stays empty, the window is still there, and a missing key reads as its
// default afterwards.
void TestFirstStart::takeOverStopsAtBrokenValue()
{
    QFETCH(QString, broken);
    QFETCH(bool, wrongType);
    QFETCH(QString, message);
    QFETCH(int, linesWritten);

    TestEnv env;
    writeLegacy({broken});
    // The missing value is written back as text, where an integer is expected.
    if (wrongType)
        UserStore::setString(Legacy, broken, QStringLiteral("3128"));

    ScriptedPrompts dialogs;
    // Building the windows runs first start, and its message is collected by the scripted prompts.
    AppWindows windows;
    ToolboxWindow& toolbox = windows.toolbox();
    QCOMPARE(dialogs.messages(), QStringList{message});
    QCOMPARE(toolbox.windowTitle(), QString());
    QCOMPARE(iniLines().size(), linesWritten);
    QCOMPARE(iniLines().at(1), QStringLiteral("newinstallation=1"));
    QCOMPARE(Settings().uploadUrl(), QStringLiteral("http://127.0.0.1:1"));
    QCOMPARE(Settings().proxyUser(), QString());
}

void TestFirstStart::emptyLegacyHomeMeansDefaults()
{
    TestEnv env;
    // The legacy home is present but empty, which counts as no legacy data.
    writeLegacy({QStringLiteral("home")});
    UserStore::setString(Legacy, QStringLiteral("home"), QString());
    QVERIFY(FirstStart::createUserSettings());
    QVERIFY(!iniLines().contains(QStringLiteral("newinstallation=1")));
    // With no takeover, home becomes the gnupg folder under app data, in the line right after the
    // section.
    QCOMPARE(iniLines().at(1), QStringLiteral("home=") + env.gnupgDir());
}

void TestFirstStart::secondStartWritesNothing()
{
    TestEnv env;
    QFile ini(Paths::gnuIniPath());
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("; von Hand\n");
    ini.close();
    writeLegacy();

    // An existing gnu.ini, even one holding only a comment, makes first start return false, write
    // nothing, and ignore the legacy values.
    QVERIFY(!FirstStart::createUserSettings());
    QCOMPARE(iniLines(), QStringList{QStringLiteral("; von Hand")});
    // No folders are created either.
    QVERIFY(!QFileInfo::exists(env.gnupgDir() + QStringLiteral("/export")));
}

void TestFirstStart::refusedWrite()
{
    TestEnv env;
    // <appdata> is a file, so nothing can be created below it.
    QDir(env.appData()).removeRecursively();
    QFile blocker(env.appData());
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    ScriptedPrompts dialogs;
    AppWindows windows;
    ToolboxWindow& toolbox = windows.toolbox();
    // The message names the ini path that could not be written.
    QCOMPARE(dialogs.messages(),
             QStringList{
                 QStringLiteral("In %1 kann nicht geschrieben werden").arg(Paths::gnuIniPath())});
    QCOMPARE(toolbox.windowTitle(), QString());
}

void TestFirstStart::caption_data()
{
    QTest::addColumn<QString>("arz");
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("instIni");
    QTest::addColumn<QString>("caption");
    // The code is upper-cased and the version follows after a space, so an empty version leaves a
    // trailing space.
    QTest::newRow("code upper-cased, empty version")
        << QStringLiteral("qor") << QString() << true << QStringLiteral("Sigilla Toolbox QOR ");
    QTest::newRow("code and version") << QStringLiteral("dmo") << QStringLiteral("2.1") << true
                                      << QStringLiteral("Sigilla Toolbox DMO 2.1");
    // Without inst.ini, both code and version are empty, leaving two spaces at the end.
    QTest::newRow("no inst.ini") << QString() << QString() << false
                                 << QStringLiteral("Sigilla Toolbox  ");
}

void TestFirstStart::caption()
{
    QFETCH(QString, arz);
    QFETCH(QString, version);
    QFETCH(bool, instIni);
    QFETCH(QString, caption);
    TestEnv::Options options;
    options.arz = arz;
    options.version = version;
    options.writeInstIni = instIni;
    TestEnv env(options);
    ScriptedPrompts dialogs;
    AppWindows windows;
    ToolboxWindow& toolbox = windows.toolbox();
    QCOMPARE(toolbox.windowTitle(), caption);
    // A normal start raises no prompt of any kind.
    QVERIFY(dialogs.events.isEmpty());
}

QTEST_MAIN(TestFirstStart)
#include "tst_firststart.moc"
