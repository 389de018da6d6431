// The program told to end by a signal at any moment: its children end, the
// key generation's parameter file goes, nothing is asked.
#include "AppWindows.h"
#include "DecryptDialog.h"
#include "NewKeyDialog.h"
#include "NewKeyLogic.h"
#include "ScriptedPrompts.h"
#include "Startup.h"
#include "TestEnv.h"
#include "TestFiles.h"
#include "X11.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <csignal>

namespace {

// A gpg that records its process and then takes its time where `slowAt`
// appears among its arguments; every other call ends at once.
void installSlowGpg(const QString& progDir, const QString& slowAt, const QString& pidFile)
{
    const QString gpg = progDir + QStringLiteral("/gpg");
    QFile::remove(gpg);
    QVERIFY(writeFile(gpg, "#!/bin/sh\ncase \"$*\" in *" + slowAt.toUtf8() + "*) echo $$ > '" +
                               pidFile.toUtf8() + "'; exec sleep 120;; esac\nexit 0\n"));
    QFile::setPermissions(gpg,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

bool running(const QString& pidFile)
{
    const QByteArray pid = readFile(pidFile).trimmed();
    if (pid.isEmpty())
        return false;
    const QByteArray stat =
        readFile(QStringLiteral("/proc/") + QString::fromLatin1(pid) + QStringLiteral("/stat"));
    // A zombie has ended; only its parent has not looked yet.
    return !stat.isEmpty() && !stat.contains(") Z ");
}

// Runs the application's event loop and sends SIGTERM once `ready`; the
// exit code of the loop, 99 when the program did not end.
int endBySignalOnce(const std::function<bool()>& ready)
{
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (ready()) {
            poll.stop();
            ::raise(SIGTERM);
        }
    });
    poll.start();
    QTimer::singleShot(30000, qApp, [] { QCoreApplication::exit(99); });
    return QCoreApplication::exec();
}

} // namespace

class TestSignals : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void signalDuringKeyGeneration();
    void signalWhileTheTerminalWaits();
};

void TestSignals::initTestCase()
{
    if (!X11::available())
        QSKIP("needs an X server");
    Startup::endCleanlyOnSignals();
}

void TestSignals::signalDuringKeyGeneration()
{
    TestEnv env;
    const QString home = env.gnupgDir() + QStringLiteral("/keys");
    QVERIFY(QDir().mkpath(home));
    env.writeGnuIni(home);
    const QString pidFile = env.root() + QStringLiteral("/gpg.pid");
    installSlowGpg(env.progDir(), QStringLiteral("--gen-key"), pidFile);
    ScriptedPrompts prompts;
    const QString parameterFile = NewKeyLogic::createFilePath(home);

    AppWindows windows;
    NewKeyDialog& form = windows.newKey();
    form.show();
    const QStringList names{QStringLiteral("userIdEdit"),   QStringLiteral("nameEdit"),
                            QStringLiteral("emailEdit"),    QStringLiteral("emailRepeatEdit"),
                            QStringLiteral("passwordEdit"), QStringLiteral("passwordRepeatEdit")};
    const QStringList values{QStringLiteral("4711"),          QStringLiteral("Dr. Max Muster"),
                             QStringLiteral("max@praxis.de"), QStringLiteral("max@praxis.de"),
                             QStringLiteral("geheim123"),     QStringLiteral("geheim123")};
    for (int i = 0; i < names.size(); ++i)
        form.findChild<QLineEdit*>(names.at(i))->setText(values.at(i));
    form.findChild<QAction*>(QStringLiteral("createKeyAction"))->trigger();

    bool fileWhileRunning = false;
    const int code = endBySignalOnce([&] {
        fileWhileRunning = QFile::exists(parameterFile);
        return running(pidFile);
    });
    QCOMPARE(code, 0);
    QVERIFY(fileWhileRunning);
    QTRY_VERIFY(!running(pidFile));
    QVERIFY(!QFile::exists(parameterFile));
    QVERIFY(prompts.events.isEmpty());
}

void TestSignals::signalWhileTheTerminalWaits()
{
    TestEnv env;
    env.writeGnuIni(env.gnupgDir());
    const QString pidFile = env.root() + QStringLiteral("/gpg.pid");
    installSlowGpg(env.progDir(), QStringLiteral("--decrypt"), pidFile);
    const QString document = env.root() + QStringLiteral("/Befund.pdf.gpg");
    QVERIFY(writeFile(document, "verschlüsselt"));
    ScriptedPrompts prompts;

    AppWindows windows;
    DecryptDialog& dialog = windows.decrypt();
    dialog.prepare(document);
    dialog.show();
    dialog.findChild<QAction*>(QStringLiteral("decryptAction"))->trigger();
    QVERIFY(dialog.isDecrypting());

    const int code = endBySignalOnce([&] { return running(pidFile); });
    QCOMPARE(code, 0);
    // The terminal and gpg go as a group; on a loaded machine that takes a while.
    QTRY_VERIFY_WITH_TIMEOUT(!running(pidFile), 20000);
    QTRY_VERIFY(X11::waitForWindow(env.progDir() + QStringLiteral("/gpg"), 100).isEmpty());
    QVERIFY(prompts.events.isEmpty());
}

QTEST_MAIN(TestSignals)
#include "tst_signals.moc"
