// Where a decryption writes and when its file takes the place of the one the
// user named: real gpg1, and a disk that fills while it writes.

#include "CommandRunner.h"
#include "Decryption.h"
#include "FullDisk.h"
#include "GpgCommands.h"
#include "TestEnv.h"
#include "TestFiles.h"
#include "TestJobs.h"

#include <QDir>
#include <QtTest>

using Decryption::Outcome;

// Drives one decryption per data row against a real gpg1 home and checks what ends up in the
// output folder.
class TestDecryption : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void olderFileGivesWayOnlyToAWholeNewOne_data();
    void olderFileGivesWayOnlyToAWholeNewOne();
};

// diskLimit is the file size cap handed to runOnFullDisk, and 0 runs the decryption directly.
// outcome is the int of a Decryption::Outcome. installed tells whether the new file took the
// target's place. A folder under the target's name still decrypts, but the install does not go
// through and the folder stays.
void TestDecryption::olderFileGivesWayOnlyToAWholeNewOne_data()
{
    QTest::addColumn<long>("diskLimit"); // 0: room enough
    QTest::addColumn<bool>("targetIsFolder");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<bool>("installed");

    QTest::newRow("room enough") << 0L << false << int(Outcome::Decrypted) << true;
    QTest::newRow("disk full while gpg writes")
        << 64L * 1024 << false << int(Outcome::Failed) << false;
    QTest::newRow("a folder stands under the name")
        << 0L << true << int(Outcome::Decrypted) << false;
}

void TestDecryption::olderFileGivesWayOnlyToAWholeNewOne()
{
    QFETCH(long, diskLimit);
    QFETCH(bool, targetIsFolder);
    QFETCH(int, outcome);
    QFETCH(bool, installed);
#ifdef Q_OS_WIN
    if (diskLimit)
        QSKIP("no file size limit for one process");
#endif

    TestEnv env;
    const QString home = env.root() + "/home";
    const QString outDir = env.root() + "/ausgabe";
    QVERIFY(TestKeys::copyHome(home));
    QVERIFY(QDir().mkpath(outDir));

    QByteArray plain;
    // At least 512 KiB of text, encrypted with "-z 0" so gpg1 does not compress it. That way the
    // decrypted output is far larger than the 64 KiB cap of the second row and stops partway.
    for (int i = 0; plain.size() < 512 * 1024; ++i)
        plain += "Zeile " + QByteArray::number(i) + " der Rechnungsausgangsliste\n";
    const QString plainPath = env.root() + "/klartext";
    const QString document = env.root() + "/RAB.csv.gpg";
    QVERIFY(writeFile(plainPath, plain));
    int exitCode = -1;
    runGpg1(home,
            {"--batch", "--trust-model", "always", "-z", "0", "-r", TestKeys::keyIdNoPass(), "-o",
             document, "--encrypt", plainPath},
            &exitCode);
    QCOMPARE(exitCode, 0);

    const QString target = outDir + "/RAB.csv";
    const QByteArray older = "die ältere Liste\n";
    if (targetIsFolder)
        QVERIFY(QDir().mkpath(target));
    else
        QVERIFY(writeFile(target, older));

    // The lambda decrypts into the plan's temporary path and classifies the run from gpg's status
    // lines and what was written. It then installs or discards. The returned string joins the
    // outcome number with "installed" or "kept", so one comparison checks both.
    const auto decrypt = [&] {
        Decryption::Target plan(target);
        const QString status = env.root() + "/status";
        const RunResult run = runCaptured(
            GpgCommands(env.progDir(), home).decrypt(document, plan.temporaryPath(), status));
        QStringList statusLines =
            QString::fromUtf8(readFile(status)).split('\n', Qt::SkipEmptyParts);
        const Outcome result =
            Decryption::classify(run, statusLines, {plan.written(), true, plan.folderExists()});
        bool done = false;
        if (result == Outcome::Decrypted)
            done = plan.install();
        else
            plan.discard();
        return QString::number(int(result)) + (done ? " installed" : " kept");
    };
    // runOnFullDisk yields an optional; an empty one fails the QVERIFY below instead of being
    // dereferenced.
    const std::optional<QString> result =
        diskLimit ? runOnFullDisk(diskLimit, decrypt) : std::optional<QString>(decrypt());
    QVERIFY(result);
    QCOMPARE(*result, QString::number(outcome) + (installed ? " installed" : " kept"));

    // Only the target stands in the folder: nothing half-written beside it.
    QCOMPARE(QDir(outDir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"RAB.csv"});
    // A failed or refused install must leave the older list or the folder as it was, and a
    // successful one must leave exactly the plaintext.
    if (targetIsFolder)
        QVERIFY(QFileInfo(target).isDir());
    else
        QVERIFY(readFile(target) == (installed ? plain : older));
}

QTEST_GUILESS_MAIN(TestDecryption)
#include "tst_decryption.moc"
