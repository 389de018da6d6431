/*
 * Tests that KeyringBackup copies gpg1's three keyring files between a home and a backup folder in
 * either direction, asks before replacing, reports counts and errors, and on restore refuses
 * damaged backup files. Before each test, init builds a fresh temporary tree with a test home and
 * an empty backup folder whose name holds a space and an umlaut. The copy helper answers each
 * replace question from the queued m_answers and records the question in m_asked. Restore cases
 * first collect each backup file's problems with unfitFiles, then pass them to copyKeyrings as its
 * rejected list. packetEnds lets tests cut a keyring exactly at packet boundaries.
 */
#include "FullDisk.h"
#include "KeyringBackup.h"
#include "RegularFile.h"
#include "TestEnv.h"
#include "TestFiles.h"
#include "TestJobs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>
#ifndef Q_OS_WIN
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using KeyringBackup::Outcome;

namespace {

// Every check for every file present in `backupDir`, as a restore makes
// them; the result feeds copyKeyrings' `rejected`.
QHash<QString, QString> unfitFiles(const QString& gpgDir, const QString& backupDir)
{
    // Maps a keyring file name to the text saying why it may not be restored; files without
    // problems get no entry.
    QHash<QString, QString> unfit;
    for (const QString& name : KeyringBackup::fileNames()) {
        const QString path = backupDir + QLatin1Char('/') + name;
        const QFileInfo info(path);
        // A dangling symlink does not exist but is still a link, so it falls through and is
        // reported as not regular rather than skipped.
        if (!info.exists() && !info.isSymLink())
            continue;
        // isFile follows links, so a folder, a named pipe or a link to /dev/zero all end here
        // without ever being opened.
        if (!info.isFile()) {
            unfit.insert(name, RegularFile::notRegularText(path));
            continue;
        }
        // An unreadable regular file gets no entry here.
        if (!info.isReadable())
            continue;
        // The gpg1 checks run only once the structure check has found nothing, so the first
        // problem found is the one reported.
        QString problem = KeyringBackup::structureProblem(name, path);
        if (problem.isEmpty()) {
            // The scratch directory is shared by the readability check and the packet listing and
            // is deleted when this block ends.
            QTemporaryDir scratch;
            problem = KeyringBackup::readabilityProblem(
                name,
                runCaptured(KeyringBackup::readabilityCheck(gpgDir, name, path, scratch.path()),
                            {CommandRunner::QuickTimeoutMs, 0}));
            const Command packets = KeyringBackup::packetListing(gpgDir, name, scratch.path());
            // An empty program means no listing applies to this file, so the completeness check is
            // skipped.
            if (problem.isEmpty() && !packets.program().isEmpty())
                problem = KeyringBackup::completenessProblem(name, runCaptured(packets));
        }
        if (!problem.isEmpty())
            unfit.insert(name, problem);
    }
    return unfit;
}

// Where each OpenPGP packet of a keyring ends (gpg1 writes old-format
// headers with 1, 2 or 4 length bytes, or new-format ones).
QList<qsizetype> packetEnds(const QByteArray& ring)
{
    // Each entry is an offset just past a packet, so ends.at(n - 1) is the length of the first n
    // packets.
    QList<qsizetype> ends;
    qsizetype at = 0;
    // The cast through quint8 keeps bytes such as 0x95 from turning negative before the shifts
    // below.
    const auto byte = [&](qsizetype i) { return qsizetype(quint8(ring.at(i))); };
    while (at < ring.size()) {
        qsizetype header = 0;
        qsizetype length = 0;
        // Bit 6 marks a new-format header, whose length is coded in the bytes after the tag byte.
        if (byte(at) & 0x40) {
            const qsizetype first = byte(at + 1);
            if (first < 192) {
                header = 2;
                length = first;
            } else if (first < 224) {
                header = 3;
                // Two-byte length: for bytes 200 and 10 this gives ((200 - 192) << 8) + 10 + 192 =
                // 2250, with a 3-byte header.
                length = ((first - 192) << 8) + byte(at + 2) + 192;
            } else {
                header = 6;
                length = byte(at + 2) << 24 | byte(at + 3) << 16 | byte(at + 4) << 8 | byte(at + 5);
            }
        } else {
            // Old format: low bits 0 mean one length byte, 1 means two, anything else four. For
            // 0x99 0x01 0x0d the length is 0x010d = 269, so with the 3-byte header the packet ends
            // 272 bytes on.
            const qsizetype lengthBytes = (byte(at) & 3) == 0 ? 1 : (byte(at) & 3) == 1 ? 2 : 4;
            header = 1 + lengthBytes;
            for (qsizetype i = 1; i <= lengthBytes; ++i)
                length = (length << 8) | byte(at + i);
        }
        // Offsets accumulate, so each entry counts from the start of the ring.
        at += header + length;
        ends.append(at);
    }
    return ends;
}

// The three keyring file names used throughout the tests.
const QString Sec = QStringLiteral("secring.gpg");
const QString Pub = QStringLiteral("pubring.gpg");
const QString Trust = QStringLiteral("trustdb.gpg");
// Ends a restore report whenever the secret keyring came back.
const QString PassNote = QStringLiteral("\n\rFür die privaten Schlüssel gilt wieder die "
                                        "Passphrase, die sie zur Zeit der Sicherung hatten.");

// The C library's message for an errno value, decoded as local 8-bit text, as it appears at the
// end of copy errors.
QString reason(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// gpg1's view of a home, without the line naming the keyring file.
QString listing(const QString& home, const QString& what)
{
    // Lines starting with the home path (the keyring file name) or with '-' (the rule under it)
    // differ between homes, so dropping them lets two homes' listings be compared.
    QStringList lines = runGpg1(home, {what}).split(u'\n');
    lines.removeIf([&](const QString& line) {
        return line.startsWith(home) || line.startsWith(QLatin1Char('-'));
    });
    return lines.join(u'\n');
}

} // namespace

class TestKeyringBackup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void roundTripKeepsKeysAndSecrecy();
    void countsAndQuestions_data();
    void countsAndQuestions();
    void failureStopsAtTheFile_data();
    void failureStopsAtTheFile();
    void fullDiskKeepsTheOldTarget();
    void restoreChecksEachFile_data();
    void restoreChecksEachFile();
    void copiesLargeFilesInPieces();

private:
    // Owns the whole temporary tree; replacing it in init deletes the previous test's files.
    std::unique_ptr<QTemporaryDir> m_dir;
    // The gpg1 home filled with the test keyrings.
    QString m_home;
    // The backup folder, named with a space and an umlaut to test paths outside ASCII.
    QString m_save;
    // Every replace question copyKeyrings asked, in the order asked.
    QStringList m_asked;
    // Answers handed out front first; once they run out, every further question gets No.
    QList<bool> m_answers;

    // Copies with the question callback wired to m_asked and m_answers and no rejected files.
    Outcome copy(const QString& from, const QString& to)
    {
        return KeyringBackup::copyKeyrings(from, to, [this](const QString& name) {
            m_asked.append(KeyringBackup::replaceQuestion(name));
            return m_answers.isEmpty() ? false : m_answers.takeFirst();
        });
    }
};

void TestKeyringBackup::init()
{
    // QtTest calls init before each test function; countsAndQuestions also calls it once per
    // direction to start over.
    m_dir = std::make_unique<QTemporaryDir>();
    m_home = m_dir->filePath(QStringLiteral("home"));
    m_save = m_dir->filePath(QStringLiteral("Sicherung ä"));
    QVERIFY(TestKeys::copyHome(m_home));
    QVERIFY(QDir().mkpath(m_save));
    m_asked.clear();
    m_answers.clear();
}

void TestKeyringBackup::roundTripKeepsKeysAndSecrecy()
{
#ifndef Q_OS_WIN
    // A secret keyring that somebody opened up is still copied owner-only.
    QVERIFY(::chmod(QFile::encodeName(m_home + "/" + Sec).constData(), 0644) == 0);
#endif

    // The home's secret keyring was made readable by all, yet the backup copy must come out 0600.
    const Outcome saved = copy(m_home, m_save);
    QCOMPARE(saved.error, QString());
    QCOMPARE(
        KeyringBackup::backupReport(saved, m_save),
        QStringLiteral("3 von 3 Dateien nach %1 gesichert").arg(QDir::toNativeSeparators(m_save)));
    for (const QString& name : KeyringBackup::fileNames())
        QCOMPARE(readFileOrMissing(m_save + "/" + name), readFileOrMissing(m_home + "/" + name));
#ifndef Q_OS_WIN
    QCOMPARE(fileMode(m_save + "/" + Sec), 0600u);
#endif

    // Restored into a fresh home whose secret keyring is open to all.
    const QString fresh = m_dir->filePath(QStringLiteral("neu"));
    QVERIFY(QDir().mkpath(fresh));
    // Only the secret keyring exists in the fresh home, so exactly one replace question is asked
    // and answered Yes.
    QVERIFY(writeFile(fresh + "/" + Sec, "alt"));
#ifndef Q_OS_WIN
    QVERIFY(::chmod(QFile::encodeName(fresh + "/" + Sec).constData(), 0666) == 0);
#endif
    m_answers = {true};
    const Outcome restored = copy(m_save, fresh);
    QCOMPARE(m_asked, QStringList{KeyringBackup::replaceQuestion(Sec)});
    QCOMPARE(restored.error, QString());
    // The restore report ends with the passphrase note because the secret keyring came back.
    QCOMPARE(KeyringBackup::restoreReport(restored, fresh),
             QStringLiteral("3 von 3 Dateien nach %1 wiederhergestellt")
                     .arg(QDir::toNativeSeparators(fresh)) +
                 PassNote);
#ifndef Q_OS_WIN
    // The replaced secret keyring is owner-only again even though the file it replaced was 0666.
    QCOMPARE(fileMode(fresh + "/" + Sec), 0600u);
#endif

    for (const QString& what :
         {QStringLiteral("--list-keys"), QStringLiteral("--list-secret-keys")}) {
        const QString before = listing(m_home, what);
        // Requiring the test key's address keeps two empty listings from passing as equal.
        QVERIFY(before.contains(QLatin1String(TestKeys::WithPassEmail)));
        QCOMPARE(listing(fresh, what), before);
    }
}

void TestKeyringBackup::countsAndQuestions_data()
{
    // inHome lists the source files, inFolder the target files already present, answers the queued
    // replies and copied the files expected to arrive.
    QTest::addColumn<QStringList>("inHome");
    QTest::addColumn<QStringList>("inFolder");
    QTest::addColumn<QList<bool>>("answers");
    QTest::addColumn<QStringList>("copied");
    QTest::addColumn<QString>("backupText");
    QTest::addColumn<QString>("restoreText");

    // The three files in the order the questions come, which the m_asked comparison relies on.
    const QStringList all = {Sec, Pub, Trust};
    const QString none = QStringLiteral("Keine Dateien gesichert!");
    const QString noneBack = QStringLiteral("Keine Dateien wiedehergestellt!");
    QTest::newRow("three into an empty folder")
        << all << QStringList() << QList<bool>() << all
        << QStringLiteral("3 von 3 Dateien nach %S gesichert")
        << QStringLiteral("3 von 3 Dateien nach %H wiederhergestellt") + PassNote;
    // total stays 3 even when one source is absent, and without the secret keyring the passphrase
    // note is left off.
    QTest::newRow("no secret keyring")
        << QStringList{Pub, Trust} << QStringList() << QList<bool>() << QStringList{Pub, Trust}
        << QStringLiteral("2 von 3 Dateien nach %S gesichert")
        << QStringLiteral("2 von 3 Dateien nach %H wiederhergestellt");
    QTest::newRow("nothing to copy")
        << QStringList() << QStringList() << QList<bool>() << QStringList() << none << noneBack;
    QTest::newRow("all there, No three times")
        << all << all << QList<bool>{false, false, false} << QStringList() << none << noneBack;
    // Questions come in the order secret, public, trust, so only the first Yes lands on the secret
    // keyring.
    QTest::newRow("all there, Yes then No")
        << all << all << QList<bool>{true, false, false} << QStringList{Sec}
        << QStringLiteral("1 von 3 Dateien nach %S gesichert")
        << QStringLiteral("1 von 3 Dateien nach %H wiederhergestellt") + PassNote;
    // Only the trust database already exists, so one Yes is enough and the other two arrive
    // without a question.
    QTest::newRow("one there, Yes")
        << all << QStringList{Trust} << QList<bool>{true} << all
        << QStringLiteral("3 von 3 Dateien nach %S gesichert")
        << QStringLiteral("3 von 3 Dateien nach %H wiederhergestellt") + PassNote;
}

// Both directions copy alike; only the words of the report differ.
void TestKeyringBackup::countsAndQuestions()
{
    QFETCH(QStringList, inHome);
    QFETCH(QStringList, inFolder);
    QFETCH(QList<bool>, answers);
    QFETCH(QStringList, copied);
    QFETCH(QString, backupText);
    QFETCH(QString, restoreText);

    // Each pass starts from a fresh tree; in the restoring pass the backup folder is the source
    // and the home the target.
    for (bool restoring : {false, true}) {
        init();
        const QString from = restoring ? m_save : m_home;
        const QString to = restoring ? m_home : m_save;
        // The home's test keyrings are removed so that only the row's files exist on either side.
        for (const QString& name : KeyringBackup::fileNames())
            QVERIFY(QFile::remove(m_home + "/" + name));
        // `inHome` names the sources, `inFolder` the targets already there.
        for (const QString& name : inHome)
            QVERIFY(writeFile(from + "/" + name, "neu " + name.toUtf8()));
        for (const QString& name : inFolder)
            QVERIFY(writeFile(to + "/" + name, "alt " + name.toUtf8()));
        m_answers = answers;

        const Outcome outcome = copy(from, to);

        QCOMPARE(outcome.error, QString());
        QCOMPARE(outcome.copied, int(copied.size()));
        QCOMPARE(outcome.total, 3);
        QStringList questions;
        // A question is expected only where the target exists and a source exists to replace it.
        for (const QString& name : inFolder) {
            if (inHome.contains(name))
                questions.append(KeyringBackup::replaceQuestion(name));
        }
        QCOMPARE(m_asked, questions);
        for (const QString& name : KeyringBackup::fileNames()) {
            // A copied file carries the source's "neu" text, a kept one the old "alt" text, and
            // anything else must be absent.
            const QByteArray expected = copied.contains(name)     ? "neu " + name.toUtf8()
                                        : inFolder.contains(name) ? "alt " + name.toUtf8()
                                                                  : QByteArray("<missing>");
            QCOMPARE(readFileOrMissing(to + "/" + name), expected);
        }
        if (restoring) {
            QCOMPARE(KeyringBackup::restoreReport(outcome, m_home),
                     QString(restoreText)
                         .replace(QLatin1String("%H"), QDir::toNativeSeparators(m_home)));
        } else {
            QCOMPARE(
                KeyringBackup::backupReport(outcome, m_save),
                QString(backupText).replace(QLatin1String("%S"), QDir::toNativeSeparators(m_save)));
        }
    }
}

// copiedBefore counts the files copied before the failure; the secret keyring comes first and most
// faults hit the public keyring second.
void TestKeyringBackup::failureStopsAtTheFile_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("needsUser"); // root reads and writes regardless of permissions
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("copiedBefore");
    // With no write permission on the folder the very first file, secring.gpg, cannot be created.
    QTest::newRow("target folder read-only")
        << "readonly-folder" << true
        << QStringLiteral("Datei \"%T/secring.gpg\" kann nicht erstellt werden. ") + reason(EACCES)
        << 0;
    // The directory sits where pubring.gpg should go; the test answers Yes so the copy tries to
    // replace it.
    QTest::newRow("folder in the way of a target")
        << "target-dir" << false
        << QStringLiteral("Datei \"%T/pubring.gpg\" kann nicht erstellt werden. ") + reason(EISDIR)
        << 1;
    QTest::newRow("source unreadable")
        << "source-unreadable" << true
        << QStringLiteral("Datei %F/pubring.gpg kann nicht geöffnet werden. ") + reason(EACCES)
        << 1;
    // Only a regular file is copied; anything else is never opened in a
    // way that could wait, nor read without bound.
    QTest::newRow("source is a folder")
        << "source-dir" << false << RegularFile::notRegularText(QStringLiteral("%F/pubring.gpg"))
        << 1;
    QTest::newRow("source is a named pipe")
        << "source-fifo" << false << RegularFile::notRegularText(QStringLiteral("%F/pubring.gpg"))
        << 1;
    QTest::newRow("source links to /dev/zero")
        << "source-devzero" << false
        << RegularFile::notRegularText(QStringLiteral("%F/pubring.gpg")) << 1;
    // /proc/self/status reports a size of 0 but yields text when read, so the bytes read differ
    // from the size looked at.
    QTest::newRow("source grows while copied")
        << "source-grows" << false << RegularFile::changedText(QStringLiteral("%F/pubring.gpg"))
        << 1;
    QTest::newRow("source larger than any keyring")
        << "source-large" << false
        << RegularFile::tooLargeText(QStringLiteral("%F/pubring.gpg"),
                                     KeyringBackup::MaxKeyringBytes)
        << 1;
}

void TestKeyringBackup::failureStopsAtTheFile()
{
#ifdef Q_OS_WIN
    QSKIP("Unix permissions and the C library's error texts");
#else
    QFETCH(QString, fault);
    QFETCH(bool, needsUser);
    QFETCH(QString, text);
    QFETCH(int, copiedBefore);
    // Permission faults cannot happen for root, so those rows would pass for the wrong reason.
    if (needsUser && ::geteuid() == 0)
        QFAIL("root reads and writes regardless of permissions: run the tests unprivileged");

    const QString pub = QStringLiteral("/pubring.gpg");
    if (fault == QLatin1String("readonly-folder")) {
        // Removing the owner's write bit makes creating any file inside fail with EACCES.
        QVERIFY(QFile::setPermissions(m_save, QFile::ReadOwner | QFile::ExeOwner));
    } else if (fault == QLatin1String("target-dir")) {
        QVERIFY(QDir().mkpath(m_save + pub));
        m_answers = {true};
    } else if (fault == QLatin1String("source-unreadable")) {
        QVERIFY(QFile::setPermissions(m_home + pub, QFileDevice::Permissions()));
    } else if (fault == QLatin1String("source-fifo")) {
        QVERIFY(QFile::remove(m_home + pub));
        // Opening a named pipe for reading would wait for a writer, so the copy must reject it
        // before opening.
        QVERIFY(::mkfifo(QFile::encodeName(m_home + pub).constData(), 0600) == 0);
    } else if (fault == QLatin1String("source-devzero")) {
        QVERIFY(QFile::remove(m_home + pub));
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), m_home + pub));
    } else if (fault == QLatin1String("source-grows")) {
        // Its size says 0; reading it gives lines.
        QVERIFY(QFile::remove(m_home + pub));
        QVERIFY(QFile::link(QStringLiteral("/proc/self/status"), m_home + pub));
    } else if (fault == QLatin1String("source-large")) {
        QFile sparse(m_home + pub);
        QVERIFY(sparse.open(QIODevice::ReadWrite));
        // resize extends the file as a sparse file, so one byte over the limit costs no disk
        // space.
        QVERIFY(sparse.resize(KeyringBackup::MaxKeyringBytes + 1));
    } else {
        // The remaining row, source-dir, replaces the public keyring with a folder.
        QVERIFY(QFile::remove(m_home + pub));
        QVERIFY(QDir().mkpath(m_home + pub));
    }

    const Outcome outcome = copy(m_home, m_save);
    // Write permission comes back so the folder can be listed and the temporary tree removed
    // whatever the row.
    QFile::setPermissions(m_save, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QCOMPARE(
        outcome.error,
        QString(text).replace(QLatin1String("%T"), m_save).replace(QLatin1String("%F"), m_home));
    QCOMPARE(outcome.copied, copiedBefore);
    // When the secret keyring was copied before the failure, its copy must be complete.
    if (copiedBefore > 0)
        QCOMPARE(readFileOrMissing(m_save + "/" + Sec), readFileOrMissing(m_home + "/" + Sec));
    // The copy stops at the failing file, so the trust database after it is never reached.
    QVERIFY(!QFile::exists(m_save + "/" + Trust));
    // Nothing half-written is left beside the targets.
    const QStringList left =
        QDir(m_save).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    // Only the files copied before the failure remain, plus the directory put in the way in the
    // target-dir row.
    QVERIFY2(left.size() == copiedBefore + (fault == QLatin1String("target-dir") ? 1 : 0),
             qPrintable(left.join(u',')));
#endif
}

// A medium that fills up during the copy leaves the old backup whole.
void TestKeyringBackup::fullDiskKeepsTheOldTarget()
{
#ifdef Q_OS_WIN
    QSKIP("needs fork and a file size limit");
#else
    const QByteArray old = "alte Sicherung";
    QVERIFY(writeFile(m_save + "/" + Sec, old));
    // The secret keyring must be larger than the 512-byte limit given below, so writing it cannot
    // finish.
    QVERIFY(readFileOrMissing(m_home + "/" + Sec).size() > 1024);

    const std::optional<QString> error = runOnFullDisk(512, [this] {
        // Yes lets the copy try to replace the old backup, which must still survive the failed
        // write.
        m_answers = {true};
        return copy(m_home, m_save).error;
    });
    QVERIFY(error);

    // EFBIG is the error for writing past a file size limit, reported as a failure to create the
    // target.
    QCOMPARE(*error, QStringLiteral("Datei \"%1/secring.gpg\" kann nicht erstellt werden. %2")
                         .arg(m_save, reason(EFBIG)));
    QCOMPARE(readFileOrMissing(m_save + "/" + Sec), old);
    // No leftover partial file sits beside the old backup, and the copy never went on to the other
    // files.
    QCOMPARE(QDir(m_save).entryList(QDir::Files), QStringList{Sec});
#endif
}

void TestKeyringBackup::restoreChecksEachFile_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("damage");
    // The expected reason is empty when the backup file is fit and must be restored.
    QTest::addColumn<QString>("reason"); // empty: the file is restored

    // Each keyring gets the same five cases: valid, random bytes, a cut inside the first key, one
    // byte short and empty.
    for (const QString& file : {Sec, Pub, Trust}) {
        const QByteArray name = file.toUtf8();
        QTest::newRow(name + ", valid") << file << "none" << QString();
        QTest::newRow(name + ", random bytes") << file << "random" << KeyringBackup::DamagedReason;
        QTest::newRow(name + ", cut off inside the first key")
            << file << "cut" << KeyringBackup::DamagedReason;
        QTest::newRow(name + ", last byte missing")
            << file << "lastbyte" << KeyringBackup::DamagedReason;
        QTest::newRow(name + ", empty") << file << "empty" << KeyringBackup::EmptyReason;
    }
    // Whole packets that gpg1 still refuses.
    QTest::newRow("secring.gpg, key packet of nonsense")
        << Sec << "nonsense" << KeyringBackup::UnreadableReason;
    QTest::newRow("pubring.gpg, key packet of nonsense")
        << Pub << "nonsense" << KeyringBackup::UnreadableReason;
    // The trust database cut to its first 40 bytes still counts as fit and is restored.
    QTest::newRow("trustdb.gpg, version record only") << Trust << "versiononly" << QString();

    // Cut at a packet boundary: gpg1 lists each of these without a word.
    // Each pair's packets: key, user ID, signature, trust, subkey,
    // signature, trust.
    QTest::newRow("secring.gpg, the primary key only")
        << Sec << "packets 1" << KeyringBackup::NoUserIdReason;
    QTest::newRow("secring.gpg, a user ID without its signature")
        << Sec << "packets 2" << KeyringBackup::DamagedReason;
    QTest::newRow("secring.gpg, no secret subkey")
        << Sec << "packets 4" << KeyringBackup::NoSecretSubkeyReason;
    QTest::newRow("secring.gpg, a subkey without its signature")
        << Sec << "packets 5" << KeyringBackup::DamagedReason;
    // Seven packets make the first pair complete, so the backup is fit even though the second pair
    // is gone.
    QTest::newRow("secring.gpg, the first pair whole") << Sec << "packets 7" << QString();
    QTest::newRow("secring.gpg, the second pair's primary key only")
        << Sec << "packets 8" << KeyringBackup::NoUserIdReason;
    QTest::newRow("pubring.gpg, the primary key only")
        << Pub << "packets 1" << KeyringBackup::NoUserIdReason;
    QTest::newRow("pubring.gpg, a user ID without its signature")
        << Pub << "packets 2" << KeyringBackup::DamagedReason;
    // A whole packet after the last key that gpg1 would take as a user ID.
    QTest::newRow("secring.gpg, a user ID after the last key")
        << Sec << "trailing" << KeyringBackup::DamagedReason;
    QTest::newRow("pubring.gpg, a user ID after the last key")
        << Pub << "trailing" << KeyringBackup::DamagedReason;

    // Not a file to copy; %P is the backed-up file's path.
    const QString notRegular = RegularFile::notRegularText(QStringLiteral("%P"));
    QTest::newRow("secring.gpg, a folder") << Sec << "folder" << notRegular;
#ifndef Q_OS_WIN
    QTest::newRow("secring.gpg, a named pipe") << Sec << "fifo" << notRegular;
    QTest::newRow("secring.gpg, a link to /dev/zero") << Sec << "devzero" << notRegular;
    QTest::newRow("pubring.gpg, a link to /dev/zero") << Pub << "devzero" << notRegular;
    // A regular file that is larger when read than when it was looked at.
    QTest::newRow("secring.gpg, a file that grows while read")
        << Sec << "grows" << RegularFile::changedText(QStringLiteral("%P"));
#endif
    QTest::newRow("secring.gpg, larger than any keyring")
        << Sec << "toolarge"
        << RegularFile::tooLargeText(QStringLiteral("%P"), KeyringBackup::MaxKeyringBytes);
}

// A backup file replaces the working one only when gpg1 can use it; every
// other file of the same restore still comes back.
void TestKeyringBackup::restoreChecksEachFile()
{
    QFETCH(QString, file);
    QFETCH(QString, damage);
    QFETCH(QString, reason);

    // The environment supplies the program folder handed to unfitFiles as gpgDir.
    TestEnv env;
    const QByteArray good = readFileOrMissing(m_home + "/" + file);
    // Over 40 bytes, so the 40-byte cut and the single-byte cut both leave a shorter file.
    QVERIFY(good.size() > 40);
    for (const QString& name : KeyringBackup::fileNames())
        QVERIFY(QFile::copy(m_home + "/" + name, m_save + "/" + name));
    QByteArray backup = good;
    if (damage == QLatin1String("random")) {
#ifdef Q_OS_WIN
        backup = QByteArray(good.size(), Qt::Uninitialized);
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(backup.data()),
                                              backup.size() / 4);
#else
        QFile random(QStringLiteral("/dev/urandom"));
        QVERIFY(random.open(QIODevice::ReadOnly));
        backup = random.read(good.size());
#endif
        backup[0] = char(0x01); // neither a packet nor a trust record start
    } else if (damage == QLatin1String("cut")) {
        backup.truncate(100);
    } else if (damage == QLatin1String("lastbyte")) {
        backup.chop(1);
    } else if (damage == QLatin1String("empty")) {
        backup.clear();
    } else if (damage == QLatin1String("nonsense")) {
        backup = QByteArray(file == Sec ? "\x95\x00\x03"
                                          "abc"
                                        : "\x99\x00\x03"
                                          "abc",
                            6);
    } else if (damage == QLatin1String("versiononly")) {
        backup.truncate(40);
    } else if (damage.startsWith(QLatin1String("packets "))) {
        const QList<qsizetype> ends = packetEnds(good);
        const qsizetype count = damage.section(u' ', 1).toInt();
        // At least one packet must remain after the cut, or the cut would keep the whole file.
        QVERIFY(ends.size() > count);
        // For "packets 4" this keeps key, user ID, signature and trust, ending right before the
        // subkey.
        backup.truncate(ends.at(count - 1));
    } else if (damage == QLatin1String("trailing")) {
        backup += QByteArray("\xb4\x04junk", 6);
    }
    const QString saved = m_save + "/" + file;
    // The good copy is removed first so a folder, pipe or link can be created at its path.
    QVERIFY(QFile::remove(saved));
    if (damage == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(saved));
    } else if (damage == QLatin1String("fifo")) {
#ifndef Q_OS_WIN
        QVERIFY(::mkfifo(QFile::encodeName(saved).constData(), 0600) == 0);
#endif
    } else if (damage == QLatin1String("devzero")) {
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), saved));
    } else if (damage == QLatin1String("grows")) {
        // Its size says 0; reading it gives lines.
        QVERIFY(QFile::link(QStringLiteral("/proc/self/status"), saved));
    } else if (damage == QLatin1String("toolarge")) {
        QFile sparse(saved);
        QVERIFY(sparse.open(QIODevice::WriteOnly));
        // The file starts with real keyring bytes, then grows sparsely to one byte over the limit.
        QVERIFY(sparse.write(good.left(100)) == 100);
        QVERIFY(sparse.resize(KeyringBackup::MaxKeyringBytes + 1));
    } else {
        // The "none" row writes the good bytes back unchanged.
        QVERIFY(writeFile(saved, backup));
    }
    reason.replace(QLatin1String("%P"), QDir::toNativeSeparators(saved));
    // The working files are damaged too, so a restored one shows.
    QHash<QString, QByteArray> before;
    // The file under test is left whole, so a refused restore must leave exactly the good bytes in
    // the home.
    for (const QString& name : KeyringBackup::fileNames()) {
        QByteArray current = readFileOrMissing(m_home + "/" + name);
        if (name != file)
            current.chop(1);
        QVERIFY(writeFile(m_home + "/" + name, current));
        before.insert(name, current);
    }

    const QHash<QString, QString> unfit = unfitFiles(env.progDir(), m_save);
    QCOMPARE(unfit.value(file), reason);
    // Only the file under test may be found unfit; the other two backups are untouched copies.
    QCOMPARE(unfit.size(), reason.isEmpty() ? 0 : 1);

    // Three Yes answers cover every question; the callback below takes from the queue without
    // checking for empty, so an extra question would fail the test.
    m_answers = {true, true, true};
    const Outcome outcome = KeyringBackup::copyKeyrings(
        m_save, m_home,
        [this](const QString& name) {
            m_asked.append(name);
            return m_answers.takeFirst();
        },
        unfit);
    QCOMPARE(outcome.error, QString());
    QStringList asked = KeyringBackup::fileNames();
    if (!reason.isEmpty())
        asked.removeOne(file);
    // A rejected file is never asked about; the other two are asked in the usual order.
    QCOMPARE(m_asked, asked);
    for (const QString& name : KeyringBackup::fileNames()) {
        // Each working file ends up equal to its backup, except a refused file under test, which
        // keeps the good bytes.
        const QByteArray expected = name == file ? (reason.isEmpty() ? backup : good)
                                                 : readFileOrMissing(m_save + "/" + name);
        QCOMPARE(readFileOrMissing(m_home + "/" + name), expected);
    }

    QStringList lines;
    if (reason.isEmpty()) {
        lines << QStringLiteral("3 von 3 Dateien nach %1 wiederhergestellt")
                     .arg(QDir::toNativeSeparators(m_home));
    } else {
        lines << QStringLiteral("2 von 3 Dateien nach %1 wiederhergestellt")
                     .arg(QDir::toNativeSeparators(m_home))
              << QStringLiteral("Datei %1 wurde nicht wiederhergestellt: %2").arg(file, reason);
    }
    // The passphrase note is left off only when the secret keyring itself was refused.
    if (file != Sec || reason.isEmpty())
        lines << QStringLiteral("Für die privaten Schlüssel gilt wieder die Passphrase, die sie "
                                "zur Zeit der Sicherung hatten.");
    // Report lines are joined with "\n\r", the same separator PassNote begins with.
    QCOMPARE(KeyringBackup::restoreReport(outcome, m_home), lines.join(QStringLiteral("\n\r")));
}

// A file far larger than a copy's piece arrives whole, and nothing of the
// writer is left beside it.
void TestKeyringBackup::copiesLargeFilesInPieces()
{
    // 3 MiB plus 17 bytes, so the size is not a multiple of any power-of-two piece.
    QByteArray big(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    for (qsizetype i = 0; i < big.size(); ++i)
        big[i] = char(i * 7 + i / 65536);
    QVERIFY(writeFile(m_home + "/" + Pub, big));
    const Outcome outcome = copy(m_home, m_save);
    QCOMPARE(outcome.error, QString());
    QCOMPARE(readFileOrMissing(m_save + "/" + Pub), big);
    // Hidden files are counted too, so any leftover temporary file would push the count above the
    // three keyrings.
    QCOMPARE(QDir(m_save).entryList(QDir::Files | QDir::Hidden).size(), qsizetype(3));
}

// Runs the tests with a core application and no GUI.
QTEST_GUILESS_MAIN(TestKeyringBackup)
#include "tst_keyringbackup.moc"
