/*
 * Tests the log sink that Log::install points at a file inside a fresh temporary folder for each
 * test function. init installs the sink and cleanup removes it, clears the category filter rules
 * and deletes the folder, so every test starts with no log file and default rules. Each test emits
 * through Qt logging categories and then reads the file back with readFile. The tests check which
 * categories reach the file, the line format, the size bound with rotation to a ".1" file, file
 * modes, the handling of links, and that a failed settings write is logged without its value.
 */
#include "Log.h"
#include "ProfileFile.h"
#include "SettingsError.h"
#include "TestFiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

// A category outside the program's own names, enabled from info level on, so its info line is
// emitted and must still be kept out of the file.
Q_LOGGING_CATEGORY(lcElsewhere, "qt.elsewhere", QtInfoMsg)

class TestLog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void keepsOnlyTheProgramsLines();
    void debugLinesWhenTheRulesAskForThem();
    void neverGrowsPastItsBound_data();
    void neverGrowsPastItsBound();
    void staysTheUsersOwn();
    void settingsErrorsWithoutTheirValue();
    void defaultPathFollowsXdgState();

private:
    // The log sits two folders below the temporary folder, and neither folder exists when init
    // calls Log::install; staysTheUsersOwn finds the folder with mode 0700 before any line is
    // written.
    QString logFile() const { return m_dir->filePath(QStringLiteral("state/sigilla/sigilla.log")); }
    // Held by pointer so that init can make a new folder for each test function and cleanup can
    // delete it after the log is uninstalled.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestLog::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    Log::install(logFile());
}

void TestLog::cleanup()
{
    // The log is uninstalled before its folder goes away. The filter rules are then cleared so
    // that the debug rule of debugLinesWhenTheRulesAskForThem does not reach later tests.
    Log::uninstall();
    QLoggingCategory::setFilterRules(QString());
    m_dir.reset();
}

void TestLog::keepsOnlyTheProgramsLines()
{
    // Five messages go out, but only the two from the program's categories at info and warning
    // level may reach the file; the foreign category, the default category and the disabled debug
    // line may not.
    qCInfo(lcUpload) << "sending to" << 42;
    qCWarning(lcSettings).noquote() << "zwei\nZeilen";
    qCInfo(lcElsewhere) << "not ours";
    qInfo() << "not ours either";
    qCDebug(lcGpg) << "debug is off";

    // The final newline leaves an empty last element, so two written lines split into three
    // elements.
    const QList<QByteArray> lines = readFile(logFile()).split('\n');
    QCOMPARE(lines.size(), qsizetype(3));
    // Each line ends in level, category name, a colon and the message, with QDebug's spacing
    // joining "sending to" and 42.
    QVERIFY2(lines.at(0).endsWith(" info sigilla.upload: sending to 42"), lines.at(0).constData());
    // The newline inside the message is written as a blank, so one message never spans two lines
    // of the file.
    QVERIFY(lines.at(1).endsWith(" warning sigilla.settings: zwei Zeilen"));
    // The first space-separated field of each line is an ISO timestamp with milliseconds.
    QVERIFY(
        QDateTime::fromString(QString::fromUtf8(lines.at(0).split(' ').first()), Qt::ISODateWithMs)
            .isValid());
    QCOMPARE(lines.at(2), QByteArray());
}

void TestLog::debugLinesWhenTheRulesAskForThem()
{
    // The rule enables debug for every category under the program's prefix; cleanup clears it
    // again.
    QLoggingCategory::setFilterRules(QStringLiteral("sigilla.*.debug=true"));
    qCDebug(lcGpg) << "now on";
    QVERIFY(readFile(logFile()).contains(" debug sigilla.gpg: now on\n"));
}

void TestLog::neverGrowsPastItsBound_data()
{
    // What stands at the older log's name before the first rotation.
    QTest::addColumn<QString>("atOlderName");
    // With nothing at the older name, and likewise with an older log, rotation may put the current
    // log there.
    QTest::newRow("nothing") << QString();
    QTest::newRow("an older log") << QStringLiteral("file");
    QTest::newRow("a folder") << QStringLiteral("folder");
#ifndef Q_OS_WIN
    // Links and named pipes are made with Unix calls, so these rows exist only off Windows.
    QTest::newRow("a link to a file") << QStringLiteral("link");
    QTest::newRow("a named pipe") << QStringLiteral("fifo");
#endif
}

// At 1 MiB the log becomes sigilla.log.1, replacing the one before; what is
// not a log there never lets it grow past its bound, and stays as it was.
void TestLog::neverGrowsPastItsBound()
{
    QFETCH(QString, atOlderName);
    const QString older = logFile() + QStringLiteral(".1");
    const QString elsewhere = m_dir->filePath(QStringLiteral("fremd"));
    // The folder is made here so that something can stand at the older name before the first line
    // is logged.
    QVERIFY(QDir().mkpath(QFileInfo(logFile()).absolutePath()));
    if (atOlderName == QLatin1String("file")) {
        QVERIFY(writeFile(older, "alt\n"));
    } else if (atOlderName == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(older));
        QVERIFY(writeFile(older + QStringLiteral("/darin"), "bleibt\n"));
    } else if (atOlderName == QLatin1String("link")) {
        QVERIFY(writeFile(elsewhere, "fremd\n"));
        // older becomes a link to the file "fremd", whose content must survive unchanged.
        QVERIFY(QFile::link(elsewhere, older));
    } else if (atOlderName == QLatin1String("fifo")) {
#ifndef Q_OS_WIN
        QVERIFY(::mkfifo(QFile::encodeName(older).constData(), 0600) == 0);
#endif
    }
    // Only an empty name or a regular file may be replaced. For a folder, a link or a pipe, the
    // log must keep under its bound without touching what stands there.
    const bool rotates = atOlderName.isEmpty() || atOlderName == QLatin1String("file");

    // Each line holds about 200 characters plus the timestamp, level, category and number, roughly
    // 250 bytes. 15000 of them come to well over 3 MB, so the log passes 1 MiB several times.
    const QString line(200, QLatin1Char('x'));
    for (int i = 0; i < 15000; ++i)
        qCInfo(lcUpload).noquote() << i << line;
    // A line longer than any real one is cut, so no line passes the bound.
    qCInfo(lcUpload).noquote() << QString(5 * 1024 * 1024, QLatin1Char('y'));
    // The line written after the oversized one must still land in the current log.
    qCInfo(lcUpload) << "last";

    QVERIFY(QFileInfo(logFile()).size() <= Log::MaxBytes);
    QVERIFY(readFile(logFile()).contains("sigilla.upload: last\n"));
    // Only one older log is kept; no ".2" ever appears.
    QVERIFY(!QFile::exists(logFile() + ".2"));
    const QFileInfo olderInfo(older);
    if (rotates) {
        QVERIFY(olderInfo.isFile() && !olderInfo.isSymLink());
        QVERIFY(olderInfo.size() <= Log::MaxBytes);
        // More than half the bound shows that the older file holds a whole rotated log, not a
        // scrap.
        QVERIFY(olderInfo.size() > Log::MaxBytes / 2);
        QVERIFY(!readFile(older).contains(": 0 xxx"));
#ifndef Q_OS_WIN
        QCOMPARE(fileMode(older), 0600u);
#endif
    } else if (atOlderName == QLatin1String("folder")) {
        QVERIFY(olderInfo.isDir());
        // The folder still holds exactly its one entry.
        QCOMPARE(QDir(older).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{QStringLiteral("darin")});
    } else if (atOlderName == QLatin1String("link")) {
        QVERIFY(olderInfo.isSymLink());
        // The link was not followed: the file it points to is unchanged.
        QCOMPARE(readFile(elsewhere), QByteArray("fremd\n"));
    } else {
        // The pipe still exists and is neither a regular file nor a folder.
        QVERIFY(!olderInfo.isFile() && !olderInfo.isDir() && olderInfo.exists());
    }
}

// Owner-only in a folder others may read, and never written through a link
// planted in its place.
void TestLog::staysTheUsersOwn()
{
#ifdef Q_OS_WIN
    QSKIP("Unix file modes and symbolic links");
#else
    const QString dir = QFileInfo(logFile()).absolutePath();
    QCOMPARE(fileMode(dir), 0700u);
    // The folder is opened to other users, so only the file's own mode can keep others out.
    QVERIFY(::chmod(QFile::encodeName(dir).constData(), 0755) == 0);
    qCInfo(lcUpload) << "eins";
    QCOMPARE(fileMode(logFile()), 0600u);
    // readableByAnotherUser gives no value where it cannot tell; then only the mode check above
    // counts.
    if (const std::optional<bool> readable = readableByAnotherUser(logFile()))
        QVERIFY(!*readable);

    // The log is uninstalled and its file removed, so the next install meets a link planted at the
    // log's name.
    Log::uninstall();
    QVERIFY(QFile::remove(logFile()));
    const QString elsewhere = m_dir->filePath(QStringLiteral("fremd"));
    QVERIFY(writeFile(elsewhere, "fremd\n"));
    QVERIFY(QFile::link(elsewhere, logFile()));
    Log::install(logFile());
    qCInfo(lcUpload) << "zwei";
    // Logging "zwei" must leave the link's target unchanged.
    QCOMPARE(readFile(elsewhere), QByteArray("fremd\n"));
#endif
}

void TestLog::settingsErrorsWithoutTheirValue()
{
    const QString path = m_dir->filePath(QStringLiteral("gnu.ini"));
    QVERIFY(QDir().mkpath(path)); // a folder where the file should be
    // A folder stands at the file's path, so the write cannot succeed.
    ProfileFile file(path, true);
    QVERIFY_THROWS_EXCEPTION(SettingsWriteError,
                             file.writeString(QStringLiteral("Settings"),
                                              QStringLiteral("ProxyPass"),
                                              QStringLiteral("Verschluesselt9")));
    const QByteArray log = readFile(logFile());
    // The failure is logged as a settings warning that names the key and the encoded path.
    QVERIFY2(log.contains("warning sigilla.settings: cannot write ProxyPass to " +
                          QFile::encodeName(path)),
             log.constData());
    // The value itself must never reach the log.
    QVERIFY(!log.contains("Verschluesselt9"));
}

void TestLog::defaultPathFollowsXdgState()
{
#ifdef Q_OS_WIN
    QSKIP("the XDG state folder is Linux's");
#else
    const QByteArray saved = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", "/var/tmp/zustand");
    // The default path is XDG_STATE_HOME followed by sigilla/sigilla.log.
    QCOMPARE(Log::defaultPath(), QStringLiteral("/var/tmp/zustand/sigilla/sigilla.log"));
    qunsetenv("XDG_STATE_HOME");
    // With the variable unset, the path falls back to .local/state under the home folder.
    QCOMPARE(Log::defaultPath(),
             QDir::homePath() + QStringLiteral("/.local/state/sigilla/sigilla.log"));
    // qgetenv gives a null array for an unset variable, so the variable is restored only if it was
    // set before.
    if (!saved.isNull())
        qputenv("XDG_STATE_HOME", saved);
#endif
}

QTEST_GUILESS_MAIN(TestLog)
#include "tst_log.moc"
