/*
 * Tests for the atomic-file routines: the permission bits a written or copied file ends with,
 * whether the target was absent, an existing file or a planted symbolic link. A forked writer
 * killed mid-write must leave exactly one temporary file, and removeStaleAtomicTemps must delete
 * that file and nothing that merely resembles it. A copy larger than five 64 KiB blocks must
 * arrive byte for byte. initTestCase sets the umask to 022 so the expected modes are fixed, and
 * cleanupTestCase restores the earlier mask.
 */
#include "AtomicFile.h"
#include "TestFiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

#ifndef Q_OS_WIN
// Permission bits of the entry itself, a link not followed.
unsigned ownMode(const QString& path)
{
    // lstat rather than stat, so a link's own bits are read rather than its target's; 07777 keeps
    // the permission, setuid, setgid and sticky bits, and a failed call gives 0.
    struct stat info = {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

bool isLink(const QString& path)
{
    return QFileInfo(path).isSymLink();
}
#endif

} // namespace

// Qt Test case for atomic writing, atomic copying and the sweep of leftover temporary files; on
// Unix it pins the umask for the whole run.
class TestAtomicFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void modeOfTheNewFile_data();
    void modeOfTheNewFile();
    void killedWriterLeavesATempThatTheSweepRemoves();
    void copyInPiecesKeepsEveryByte();

private:
#ifndef Q_OS_WIN
    // The umask in force before initTestCase, restored by cleanupTestCase.
    mode_t m_umask = 0;
#endif
};

void TestAtomicFile::initTestCase()
{
#ifndef Q_OS_WIN
    // With 022 in place, a writer asking for 0666 ends up with 0644, which is the mode the rows
    // expect when no mode is passed.
    m_umask = ::umask(022);
#endif
}

void TestAtomicFile::cleanupTestCase()
{
#ifndef Q_OS_WIN
    ::umask(m_umask);
#endif
}

void TestAtomicFile::modeOfTheNewFile_data()
{
    // "file" or "link" is followed by an octal mode, so "file0640" has mid(4) "0640", which parses
    // in base 8 to 0640.
    QTest::addColumn<QString>("before"); // what is in the target's place
    QTest::addColumn<int>("mode");       // -1: the writer's choice
    QTest::addColumn<unsigned>("expected");

    QTest::newRow("new file, usual mode") << "nothing" << -1 << 0644u;
    QTest::newRow("new file, secret") << "nothing" << 0600 << 0600u;
    QTest::newRow("own file keeps its mode") << "file0640" << -1 << 0640u;
    QTest::newRow("secret replaces an open file") << "file0666" << 0600 << 0600u;
    // A link into a 0666 file still yields 0644, showing that the target's mode is not inherited
    // through the link.
    QTest::newRow("link to an open file") << "link0666" << -1 << 0644u;
    QTest::newRow("link to an open file, secret") << "link0666" << 0600 << 0600u;
}

// A link planted in the target's place gives nothing away: the new file
// does not take its target's mode, and the target stays as it was.
void TestAtomicFile::modeOfTheNewFile()
{
#ifdef Q_OS_WIN
    QSKIP("Unix file modes and symbolic links");
#else
    QFETCH(QString, before);
    QFETCH(int, mode);
    QFETCH(unsigned, expected);

    QTemporaryDir dir;
    // Opening the directory to others leaves the file's own bits as the only thing that decides
    // readableByAnotherUser.
    QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
    const QString target = dir.filePath(QStringLiteral("gnu.ini"));
    const QString planted = dir.filePath(QStringLiteral("fremd"));
    if (before.startsWith(QLatin1String("file"))) {
        QVERIFY(writeFile(target, "alt"));
        QVERIFY(::chmod(QFile::encodeName(target).constData(), before.mid(4).toUInt(nullptr, 8)) ==
                0);
    } else if (before.startsWith(QLatin1String("link"))) {
        QVERIFY(writeFile(planted, "fremd"));
        QVERIFY(::chmod(QFile::encodeName(planted).constData(), 0666) == 0);
        QVERIFY(QFile::link(planted, target));
    }

    QString error;
    QVERIFY2(writeFileAtomically(target, "ProxyPass=geheim", &error,
                                 mode < 0 ? std::nullopt : std::optional<unsigned>(unsigned(mode))),
             qPrintable(error));

    QVERIFY(!isLink(target));
    QCOMPARE(ownMode(target), expected);
    QCOMPARE(readFile(target), QByteArray("ProxyPass=geheim"));
    if (before.startsWith(QLatin1String("link"))) {
        QCOMPARE(readFile(planted), QByteArray("fremd"));
        QCOMPARE(ownMode(planted), 0666u);
    }
    if (expected == 0600u) {
        // An empty optional means the check could not be made, and the assertion is then skipped.
        if (const std::optional<bool> readable = readableByAnotherUser(target))
            QVERIFY(!*readable);
    }
    // The copy takes the same way.
    const QString source = dir.filePath(QStringLiteral("quelle"));
    QVERIFY(writeFile(source, "kopie"));
    QVERIFY(::chmod(QFile::encodeName(source).constData(), 0666) == 0);
    const QString copied = dir.filePath(QStringLiteral("kopie"));
    // Only the link rows create planted, so only they turn copied into a link; in the other rows
    // the link fails and the missing planted satisfies the check.
    QVERIFY(QFile::link(planted, copied) || !QFile::exists(planted));
    QVERIFY(copyFileAtomically(source, copied, 1024, &error,
                               mode < 0 ? std::nullopt : std::optional<unsigned>(unsigned(mode))));
    QVERIFY(!isLink(copied));
    // The source is 0666, yet the copy gets the requested mode or 0644, so the source's mode is
    // not carried over.
    QCOMPARE(ownMode(copied), mode < 0 ? 0644u : unsigned(mode));
#endif
}

// A program killed between writing and renaming leaves its new file beside
// the target; the next start's sweep takes exactly those away.
void TestAtomicFile::killedWriterLeavesATempThatTheSweepRemoves()
{
#ifdef Q_OS_WIN
    QSKIP("needs fork and SIGKILL");
#else
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("secring.gpg"));
    QVERIFY(writeFile(target, "gut"));

    // The child opens a 0600 writer, writes 100000 bytes and kills itself before any commit; it
    // reaches _exit(1) only if open or write failed, and then WIFSIGNALED fails in the parent.
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        AtomicFileWriter writer(target, 0600);
        const QByteArray part(100000, 'x');
        if (writer.open() && writer.write(part.constData(), part.size()))
            ::kill(::getpid(), SIGKILL);
        ::_exit(1);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFSIGNALED(status));

    const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    // Exactly two entries: the untouched target and the killed writer's temporary file.
    QCOMPARE(left.size(), qsizetype(2));
    QString temp;
    for (const QString& name : left) {
        if (name != QLatin1String("secring.gpg"))
            temp = name;
    }
    QVERIFY2(isAtomicTempName(temp), qPrintable(temp));
    // The temporary file already carries the requested 0600 before any rename.
    QCOMPARE(ownMode(dir.filePath(temp)), 0600u);

    // Names that only look alike stay, and so does what is not a file.
    const QStringList others = {QStringLiteral("notizen.sigilla-tmp-1234"),
                                QStringLiteral("pubring.gpg.sigilla-tmp-ABCDEFG"),
                                QStringLiteral(".sigilla-tmp-Ab12Cd"),
                                QStringLiteral("notizen.sigilla-tmp-Ab_2Cd"),
                                QStringLiteral("notizen.sigilla-tmp-Ab12Cä"),
                                QStringLiteral("pubring.gpg"),
                                QStringLiteral("pubring.gpg~")};
    for (const QString& name : others)
        QVERIFY(writeFile(dir.filePath(name), "bleibt"));
    QVERIFY(QDir().mkdir(dir.filePath(QStringLiteral("ordner.sigilla-tmp-Ab12Cd"))));
    QVERIFY(QFile::link(target, dir.filePath(QStringLiteral("link.sigilla-tmp-Ab12Cd"))));

    // Of the eleven entries present besides the target, only the killed writer's temp is counted
    // and removed; the directory and the link stay even though their names end like temps.
    QCOMPARE(removeStaleAtomicTemps(dir.path()), 1);
    QVERIFY(!QFile::exists(dir.filePath(temp)));
    QCOMPARE(readFile(target), QByteArray("gut"));
    for (const QString& name : others)
        QVERIFY(QFile::exists(dir.filePath(name)));
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("ordner.sigilla-tmp-Ab12Cd"))).isDir());
    QVERIFY(isLink(dir.filePath(QStringLiteral("link.sigilla-tmp-Ab12Cd"))));
    // An empty directory path removes nothing and returns 0.
    QCOMPARE(removeStaleAtomicTemps(QString()), 0);
#endif
}

void TestAtomicFile::copyInPiecesKeepsEveryByte()
{
    QTemporaryDir dir;
    // 327683 bytes, five 64 KiB blocks plus 3, so the end does not fall on a 64 KiB boundary.
    QByteArray big(5 * 64 * 1024 + 3, Qt::Uninitialized);
    for (qsizetype i = 0; i < big.size(); ++i)
        big[i] = char((i * 31) ^ (i >> 9));
    const QString source = dir.filePath(QStringLiteral("gross"));
    QVERIFY(writeFile(source, big));
    const QString target = dir.filePath(QStringLiteral("ziel"));
    QVERIFY(copyFileAtomically(source, target, big.size()));
    QCOMPARE(readFile(target), big);
    // Only source and target remain, so the copy left no temporary file behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), qsizetype(2));
}

QTEST_GUILESS_MAIN(TestAtomicFile)
#include "tst_atomicfile.moc"
