/*
 * Builds a throw-away installation for each test, points the program's path seams at it, and
 * supplies gpg1-backed helpers. The constructor lays out prog and appdata, optionally places a gpg
 * beside the program and writes inst.ini, and only then sets the seams. The destructor resets
 * every seam, so a TestEnv must outlive whatever reads them. TestKeys makes two key pairs once
 * into a shared folder that tests copy from. The wrapper scripts and recordedCalls let a test see
 * how the program called gpg.
 */
#include "TestEnv.h"

#include "Clock.h"
#include "CommandRunner.h"
#include "Paths.h"
#include "UserStore.h"

#ifdef SIGILLA_TEST_WINDOWS
#include "FingerprintFormPrinter.h"
#include "NetworkState.h"
#include "Terminal.h"
#endif

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTextStream>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

namespace {

QString gpg1Path()
{
#ifdef Q_OS_WIN
    // The Windows build's gpg.exe, which the build puts beside the tests.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/gpg/gpg.exe");
#else
    const QString found = QStandardPaths::findExecutable(QStringLiteral("gpg1"));
    // Without a gpg1 on the search path, the fixed location is still returned, so a missing binary
    // shows up as a failed start rather than an empty path.
    return found.isEmpty() ? QStringLiteral("/usr/bin/gpg1") : found;
#endif
}

// A short write returns false, just like a failed open.
bool writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(data) == data.size();
}

QString sharedKeysDir()
{
    return qEnvironmentVariable("SIGILLA_TEST_KEYS");
}

// Trimming drops a trailing newline, and an unreadable file gives an empty ID.
QString readId(const QString& dir, const QString& name)
{
    QFile file(dir + QStringLiteral("/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.readAll().trimmed());
}

QString shortKeyId(const QString& home, const QString& email)
{
    const QString listing =
        runGpg1(home, {QStringLiteral("--with-colons"), QStringLiteral("--list-keys"), email});
    const QStringList lines = listing.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        // In gpg's colon listing, the fifth field of a pub record is the long key ID, and its last
        // eight digits form the short ID: 0123456789ABCDEF gives 89ABCDEF. Only the first pub line
        // counts, and no match yields an empty text.
        if (line.startsWith(QLatin1String("pub:")))
            return line.section(QLatin1Char(':'), 4, 4).right(8);
    }
    return {};
}

// Each test run makes its keys in a folder of its own when the shared
// fixture is absent (a test binary started by hand).
QString ensureKeys()
{
    QString dir = sharedKeysDir();
#ifdef Q_OS_WIN
    if (dir.isEmpty()) // the temporary folder is the user's own there
        dir = QDir::tempPath() + QStringLiteral("/sigilla-test-keys");
#else
    // The user ID in the name keeps two users of one machine from clashing over a folder in the
    // common temporary path.
    if (dir.isEmpty())
        dir =
            QDir::tempPath() + QStringLiteral("/sigilla-test-keys-") + QString::number(::getuid());
#endif
    // The withpass file is written only after both pairs were made and listed, so its presence
    // marks a finished generation.
    if (!QFile::exists(dir + QStringLiteral("/ids/withpass")))
        TestKeys::generate(dir);
    return dir;
}

} // namespace

TestEnv::TestEnv() : TestEnv(Options{}) {}

// QTemporaryDir removes its folder with the object, taking everything below root with it.
TestEnv::TestEnv(const Options& options) : m_dir(std::make_unique<QTemporaryDir>())
{
    QDir root(m_dir->path());
    root.mkpath(QStringLiteral("prog"));
    root.mkpath(QStringLiteral("appdata/gnupg"));
#ifdef Q_OS_WIN
    // A link there is a shortcut, which no program can start: a copy.
    if (options.linkGpg)
        QFile::copy(gpg1Path(), progDir() + QStringLiteral("/gpg.exe"));
#else
    // prog/gpg becomes a symbolic link, so the program folder's gpg is gpg1 itself.
    if (options.linkGpg)
        QFile::link(gpg1Path(), progDir() + QStringLiteral("/gpg"));
#endif
    if (options.writeInstIni) {
        QByteArray ini = "[Settings]\r\n";
        ini += "progdir=" + progDir().toUtf8() + "\r\n";
        ini += "arz=" + options.arz.toUtf8() + "\r\n";
        ini += "version=" + options.version.toUtf8() + "\r\n";
        // KeyGridStart is written only when positive, so 0 leaves the key out entirely.
        if (options.keyGridStart > 0)
            ini += "KeyGridStart=" + QByteArray::number(options.keyGridStart) + "\r\n";
        // The upload address points at the loopback interface, so an upload never leaves the
        // machine.
        ini += "UploadUrl=http://127.0.0.1:1\r\n";
        writeFile(progDir() + QStringLiteral("/inst.ini"), ini);
    }
#if defined(SIGILLA_TEST_WINDOWS) && !defined(Q_OS_WIN)
    // A terminal that no test answers would hold its run for good; this
    // one ends after a bound, so the test fails within seconds instead.
    const QString terminal = root.filePath(QStringLiteral("bounded-xterm"));
    // exec replaces the shell with timeout, which kills xterm with SIGKILL after 20 seconds.
    writeFile(terminal, "#!/bin/sh\nexec timeout -s KILL 20 xterm \"$@\"\n");
    QFile::setPermissions(terminal,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    Terminal::setTerminalProgram(terminal);
#endif

    // The seams are set only after the folders and ini exist.
    Paths::setProgramDir(progDir());
    Paths::setAppDataDir(appData());
#ifdef Q_OS_WIN
    UserStore::setRootForTests(QStringLiteral("Software\\SigillaTests\\") +
                               QFileInfo(root.path()).fileName());
#endif
}

// Every seam goes back to the program's own answer.
TestEnv::~TestEnv()
{
    // Seams that only tests set, such as the clock, timeout, network state and printers, are reset
    // here too, so tests need no cleanup of their own.
    Paths::setProgramDir(QString());
    Paths::setAppDataDir(QString());
#ifdef Q_OS_WIN
    UserStore::setRootForTests(QString());
#endif
    Clock::setFixed(QDateTime());
    CommandRunner::setDefaultTimeoutMs(0);
#ifdef SIGILLA_TEST_WINDOWS
#ifndef Q_OS_WIN
    Terminal::setTerminalProgram(QString());
#endif
    NetworkState::setOverride({});
    FingerprintFormPrinter::setPrinterNames({});
#endif
}

QString TestEnv::root() const
{
    return m_dir->path();
}
QString TestEnv::progDir() const
{
    return root() + QStringLiteral("/prog");
}
QString TestEnv::appData() const
{
    return root() + QStringLiteral("/appdata");
}
QString TestEnv::gnupgDir() const
{
    return appData() + QStringLiteral("/gnupg");
}

void TestEnv::writeGnuIni(const QString& home, const QString& outDir) const
{
    // Only home is required; outdir is written only when given, with the same CR LF line ends as
    // inst.ini.
    QByteArray ini = "[Settings]\r\nhome=" + home.toUtf8() + "\r\n";
    if (!outDir.isEmpty())
        ini += "outdir=" + outDir.toUtf8() + "\r\n";
    writeFile(Paths::gnuIniPath(), ini);
}

namespace TestKeys {

bool generate(const QString& dir)
{
    const QString home = dir + QStringLiteral("/home");
    QDir().mkpath(home);
    QFile::setPermissions(home,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QString params;
    QTextStream out(&params);
    // Both pairs are committed in one batch. The second has no Passphrase line, so its secret key
    // is unprotected.
    out << "Key-Type: RSA\nKey-Length: 2048\nSubkey-Type: ELG-E\nSubkey-Length: 1024\n"
        << "Name-Real: " << WithPassName << "\nName-Comment: 4711\n"
        << "Name-Email: " << WithPassEmail << "\nExpire-Date: 0\n"
        << "Passphrase: " << Passphrase << "\n%commit\n"
        << "Key-Type: RSA\nKey-Length: 2048\nSubkey-Type: ELG-E\nSubkey-Length: 1024\n"
        << "Name-Real: " << NoPassName << "\nName-Comment: 4712\n"
        << "Name-Email: " << NoPassEmail << "\nExpire-Date: 0\n%commit\n";
    out.flush();
    int exitCode = -1;
    // The parameters reach gpg on standard input, which runGpg1 closes after writing so that batch
    // generation sees the end.
    runGpg1(home, {QStringLiteral("--batch"), QStringLiteral("--gen-key")}, &exitCode,
            params.toUtf8());
    if (exitCode != 0)
        return false;
    // Each ID is looked up by its pair's email, so the two cannot be swapped.
    const QString withPass = shortKeyId(home, QLatin1String(WithPassEmail));
    const QString noPass = shortKeyId(home, QLatin1String(NoPassEmail));
    if (withPass.isEmpty() || noPass.isEmpty())
        return false;
    QDir(dir).mkpath(QStringLiteral("ids"));
    return writeFile(dir + QStringLiteral("/ids/withpass"), withPass.toLatin1()) &&
           writeFile(dir + QStringLiteral("/ids/nopass"), noPass.toLatin1());
}

bool copyHome(const QString& target)
{
    const QString source = ensureKeys() + QStringLiteral("/home");
    QDir().mkpath(target);
    bool ok = true;
    for (const char* name : {"pubring.gpg", "secring.gpg", "trustdb.gpg"}) {
        const QString to = target + QStringLiteral("/") + QLatin1String(name);
        // QFile::copy does not overwrite an existing file, so the old one is removed first.
        QFile::remove(to);
        // ok comes last in the &&, so the remaining files are still copied after one fails.
        ok = QFile::copy(source + QStringLiteral("/") + QLatin1String(name), to) && ok;
        QFile::setPermissions(to, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    return ok;
}

QString keyIdWithPass()
{
    return readId(ensureKeys(), QStringLiteral("ids/withpass"));
}
QString keyIdNoPass()
{
    return readId(ensureKeys(), QStringLiteral("ids/nopass"));
}

} // namespace TestKeys

QString runGpg1(const QString& home, const QStringList& args, int* exitCode,
                const QByteArray& stdinData)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
#ifndef Q_OS_WIN
    // setsid gives gpg a new session without a controlling terminal, so it can only use its
    // arguments and standard input.
    process.setChildProcessModifier([] { ::setsid(); });
#endif
    // --homedir and --no-permission-warning come before the caller's arguments; the latter keeps
    // permission notes out of the merged output.
    QStringList all{QStringLiteral("--homedir"), home, QStringLiteral("--no-permission-warning")};
    all += args;
    process.start(gpg1Path(), all);
    // Neither wait has a time bound, so a gpg that never ends holds the test.
    process.waitForStarted(-1);
    if (!stdinData.isEmpty())
        process.write(stdinData);
    // Closing the write channel gives gpg end of input even when nothing was written.
    process.closeWriteChannel();
    process.waitForFinished(-1);
    // -1 stands for a failed start or a crash; only a normal exit yields gpg's own code.
    if (exitCode)
        *exitCode = process.error() == QProcess::FailedToStart     ? -1
                    : process.exitStatus() == QProcess::NormalExit ? process.exitCode()
                                                                   : -1;
    return QString::fromUtf8(process.readAll());
}

void installRecordingGpg(const QString& dir, const QString& logFile)
{
    QString quotedLog = logFile;
    // Inside single quotes, a quote is written as '\'' (close, escaped quote, reopen): a'b becomes
    // 'a'\''b'.
    quotedLog.replace(QLatin1String("'"), QLatin1String("'\\''"));
    // Each argument ends in a NUL and each call in byte 036, so arguments may hold newlines. exec
    // then runs gpg1 in the script's place with the same arguments.
    const QString script =
        QStringLiteral("#!/bin/sh\n"
                       "for a in \"$@\"; do printf '%s\\0' \"$a\"; done >> '%1'\n"
                       "printf '\\036' >> '%1'\n"
                       "exec '%2' \"$@\"\n")
            .arg(quotedLog, gpg1Path());
    const QString path = dir + QStringLiteral("/gpg");
    // Removing first matters when prog/gpg is a link to gpg1: writing through it would overwrite
    // gpg1 itself.
    QFile::remove(path);
    writeFile(path, script.toUtf8());
    QFile::setPermissions(path,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void installModeRecordingGpg(const QString& dir, const QString& modeFile)
{
    const auto quoted = [](QString text) {
        return QLatin1Char('\'') + text.replace(QLatin1String("'"), QLatin1String("'\\''")) +
               QLatin1Char('\'');
    };
    // gpg runs first and its status is kept for the final exit. The loop takes the argument after
    // each -o or --output, so the last one wins.
    const QString script =
        QStringLiteral("#!/bin/sh\n"
                       "%2 \"$@\"\n"
                       "status=$?\n"
                       "out=\n"
                       "prev=\n"
                       "for a in \"$@\"; do\n"
                       "    case \"$prev\" in -o|--output) out=$a ;; esac\n"
                       "    prev=$a\n"
                       "done\n"
                       "if [ -n \"$out\" ]; then\n"
                       "    stat -c %a \"$out\" >> %1 2>/dev/null || echo - >> %1\n"
                       "fi\n"
                       "exit $status\n")
            .arg(quoted(modeFile), quoted(gpg1Path()));
    const QString path = dir + QStringLiteral("/gpg");
    QFile::remove(path);
    writeFile(path, script.toUtf8());
    QFile::setPermissions(path,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

QList<QStringList> recordedCalls(const QString& logFile)
{
    QFile file(logFile);
    QList<QStringList> calls;
    if (!file.open(QIODevice::ReadOnly))
        return calls;
    // Splitting on 036 leaves an empty piece after the last call. Empty pieces are skipped, which
    // also drops a call made with no arguments.
    const QList<QByteArray> records = file.readAll().split('\036');
    for (const QByteArray& record : records) {
        if (record.isEmpty())
            continue;
        QStringList args;
        QList<QByteArray> parts = record.split('\0');
        // "a\0b\0" splits into a, b and an empty last piece, which is dropped here.
        parts.removeLast(); // every argument ends in NUL
        for (const QByteArray& part : parts)
            args.append(QString::fromUtf8(part));
        calls.append(args);
    }
    return calls;
}
