// What start-up tidies before the first window: writes killed half-way and a
// gnu.ini that others could read.
#include "AtomicFile.h"
#include "KeyExport.h"
#include "Paths.h"
#include "Startup.h"
#include "TestEnv.h"
#include "TestFiles.h"
#include "UserStore.h"

#include <QDir>
#include <QtTest>

#include <sys/stat.h>

class TestStartup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tidiesTheUsersFolders();
};

void TestStartup::tidiesTheUsersFolders()
{
    TestEnv env;
    const QString home = env.root() + QStringLiteral("/schluessel");
    const QString exportDir = KeyExport::exportDir(home);
    QVERIFY(QDir().mkpath(exportDir));
    env.writeGnuIni(home);
    QVERIFY(::chmod(QFile::encodeName(Paths::gnuIniPath()).constData(), 0644) == 0);

    // Left by writes that were killed: a restored secret keyring, gnu.ini,
    // an exported key, the user store.
    const QStringList stale = {home + QStringLiteral("/secring.gpg.sigilla-tmp-a1B2c3"),
                               Paths::gnupgDir() + QStringLiteral("/gnu.ini.sigilla-tmp-XyZ987"),
                               exportDir +
                                   QStringLiteral("/0123ABCD_pubkey.asc.sigilla-tmp-000000"),
                               QFileInfo(UserStore::filePath()).absolutePath() +
                                   QStringLiteral("/store.sigilla-tmp-qqqqqq")};
    for (const QString& path : stale) {
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QVERIFY2(writeFile(path, "halb"), qPrintable(path));
    }
    const QString keep = home + QStringLiteral("/secring.gpg");
    QVERIFY(writeFile(keep, "ganz"));

    Startup::tidyUserFiles();

    for (const QString& path : stale)
        QVERIFY2(!QFile::exists(path), qPrintable(path));
    QCOMPARE(readFile(keep), QByteArray("ganz"));
    QCOMPARE(fileMode(Paths::gnuIniPath()), 0600u);
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
