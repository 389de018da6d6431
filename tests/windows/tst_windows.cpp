// What only the Windows program does, run under Wine with the real gpg.exe:
// a decryption whose passphrase is typed into gpg's console, the registry's
// legacy key at a first start, the upload with libcurl.dll through a proxy.
#include "CommandBase.h"
#include "DecryptFileCommand.h"
#include "FirstStart.h"
#include "GpgCommands.h"
#include "Job.h"
#include "KeyExport.h"
#include "KeyUploader.h"
#include "ScriptedPrompts.h"
#include "Settings.h"
#include "TestEnv.h"
#include "TestFiles.h"
#include "UserStore.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <windows.h>

#include <tlhelp32.h>

#include <vector>

namespace {

void setRegistryNumber(const QString& key, const QString& name, DWORD value)
{
    HKEY handle = nullptr;
    QVERIFY(RegCreateKeyExW(HKEY_CURRENT_USER, reinterpret_cast<LPCWSTR>(key.utf16()), 0, nullptr,
                            0, KEY_SET_VALUE, nullptr, &handle, nullptr) == ERROR_SUCCESS);
    RegSetValueExW(handle, reinterpret_cast<LPCWSTR>(name.utf16()), 0, REG_DWORD,
                   reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(handle);
}

void setRegistryString(const QString& key, const QString& name, const QString& text)
{
    HKEY handle = nullptr;
    QVERIFY(RegCreateKeyExW(HKEY_CURRENT_USER, reinterpret_cast<LPCWSTR>(key.utf16()), 0, nullptr,
                            0, KEY_SET_VALUE, nullptr, &handle, nullptr) == ERROR_SUCCESS);
    RegSetValueExW(handle, reinterpret_cast<LPCWSTR>(name.utf16()), 0, REG_SZ,
                   reinterpret_cast<const BYTE*>(text.utf16()),
                   DWORD((text.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(handle);
}

// Whether gpg, run with its status lines going to a file below `dir`,
// has said that it asks for a passphrase: the answer waits for the
// question, as the user's does.
bool gpgAsksForPassphrase(const QString& dir)
{
    QDirIterator files(dir, {QStringLiteral("status")}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        if (readFileOrMissing(files.next()).contains("[GNUPG:] NEED_PASSPHRASE "))
            return true;
    }
    return false;
}

// The gpg.exe this test started, or 0.
DWORD childGpg()
{
    const DWORD self = GetCurrentProcessId();
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    DWORD gpg = 0;
    for (BOOL more = Process32FirstW(snapshot, &entry); more && !gpg;
         more = Process32NextW(snapshot, &entry)) {
        if (entry.th32ParentProcessID == self &&
            QString::fromWCharArray(entry.szExeFile)
                    .compare(QLatin1String("gpg.exe"), Qt::CaseInsensitive) == 0)
            gpg = entry.th32ProcessID;
    }
    CloseHandle(snapshot);
    return gpg;
}

// Types `text` and Return into the console of gpg, as its keyboard would:
// key events in the console's input buffer.
bool typeIntoGpgConsole(const QString& text)
{
    const DWORD gpg = childGpg();
    FreeConsole();
    if (!gpg || !AttachConsole(gpg))
        return false;
    HANDLE input =
        CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    bool typed = false;
    if (input != INVALID_HANDLE_VALUE) {
        std::vector<INPUT_RECORD> keys;
        for (const QChar c : text + QLatin1Char('\r')) {
            for (const BOOL down : {TRUE, FALSE}) {
                INPUT_RECORD key = {};
                key.EventType = KEY_EVENT;
                key.Event.KeyEvent.bKeyDown = down;
                key.Event.KeyEvent.wRepeatCount = 1;
                key.Event.KeyEvent.wVirtualKeyCode = c == QLatin1Char('\r') ? VK_RETURN : 0;
                key.Event.KeyEvent.uChar.UnicodeChar = c.unicode();
                keys.push_back(key);
            }
        }
        DWORD written = 0;
        typed = WriteConsoleInputW(input, keys.data(), DWORD(keys.size()), &written) &&
                written == keys.size();
        CloseHandle(input);
    }
    FreeConsole();
    return typed;
}

// Answers gpg's passphrase question in its console once gpg asks.
bool answerPassphrase(const QString& statusDir, const QString& text)
{
    return QTest::qWaitFor([&] { return gpgAsksForPassphrase(statusDir); }, 30000) &&
           typeIntoGpgConsole(text);
}

class FakeView final : public CommandView
{
public:
    QWidget* dialogParent() const override { return nullptr; }
    void setBusy(bool, JobSpec::Kind) override {}
};

} // namespace

class TestWindows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void decryptionAsksForThePassphraseInAConsole();
    void legacyKeyTakenOverAtFirstStart();
    void firstStartWritesWindowsPaths();
    void exportLinesShowWindowsPaths();
    void uploadThroughTheProxy_data();
    void uploadThroughTheProxy();

private:
    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_home;
};

void TestWindows::init()
{
    m_env = std::make_unique<TestEnv>();
    m_dir = std::make_unique<QTemporaryDir>();
    m_home = m_dir->filePath(QStringLiteral("home"));
    QVERIFY(TestKeys::copyHome(m_home));
}

void TestWindows::cleanup()
{
    ChildJob::endAll();
    m_dir.reset();
    m_env.reset();
}

// The whole decryption as the user has it: gpg asks in its console, the
// passphrase is typed there, the document lands in the output folder.
void TestWindows::decryptionAsksForThePassphraseInAConsole()
{
    const QString plain = m_dir->filePath(QStringLiteral("brief.txt"));
    QVERIFY(writeFile(plain, "Rechnung für Müller\r\n"));
    const QString encrypted = m_dir->filePath(QStringLiteral("Brief.gpg"));
    int status = -1;
    runGpg1(m_home,
            {QStringLiteral("--batch"), QStringLiteral("--always-trust"), QStringLiteral("-r"),
             TestKeys::keyIdWithPass(), QStringLiteral("-o"), encrypted, QStringLiteral("-e"),
             plain},
            &status);
    QCOMPARE(status, 0);
    const QString out = m_dir->filePath(QStringLiteral("ausgabe"));
    QVERIFY(QDir().mkpath(out));

    // The command's scratch folder, with gpg's status lines, lies here.
    const QString statusDir = m_dir->filePath(QStringLiteral("temp"));
    QVERIFY(QDir().mkpath(statusDir));
    const QByteArray systemTemp = qgetenv("TMP");
    qputenv("TMP", QDir::toNativeSeparators(statusDir).toLocal8Bit());
    const auto restoreTemp = qScopeGuard([&] { qputenv("TMP", systemTemp); });

    ScriptedPrompts prompts;
    FakeView view;
    const GpgCommands gpg(m_env->progDir(), m_home);
    DecryptFileCommand command(prompts, Runner::current(), view, gpg,
                               {encrypted, out, QStringLiteral("KTO_Brief.txt"), false});
    QSignalSpy finished(&command, &CommandBase::finished);
    command.start();
    QVERIFY2(answerPassphrase(statusDir, QString::fromLatin1(TestKeys::Passphrase)),
             "gpg did not ask for the passphrase");
    QVERIFY2(finished.wait(60000), "the decryption did not end");
    QCOMPARE(prompts.messages(), QStringList());
    QVERIFY(command.closesWindow());
    QCOMPARE(readFileOrMissing(QDir(out).filePath(QStringLiteral("KTO_Brief.txt"))),
             QByteArray("Rechnung für Müller\r\n"));
}

// An older installation left its settings in the registry: the first start
// takes them into gnu.ini, each in the type the older program wrote.
void TestWindows::legacyKeyTakenOverAtFirstStart()
{
    // The real key, not the tests' private part of the registry; the Wine
    // installation is the test run's own.
    UserStore::setRootForTests(QString());
    const QString legacy = QStringLiteral("Software\\SIGILLA");
    const QString home = QDir::toNativeSeparators(m_home);
    setRegistryString(legacy, QStringLiteral("home"), home);
    setRegistryString(legacy, QStringLiteral("outdir"), QStringLiteral("C:\\Ausgabe"));
    setRegistryString(legacy, QStringLiteral("lastdecrypt"), QStringLiteral("C:\\Post"));
    setRegistryNumber(legacy, QStringLiteral("online"), 1);
    setRegistryNumber(legacy, QStringLiteral("openexport"), 2);
    setRegistryNumber(legacy, QStringLiteral("UseProxy"), 1);
    setRegistryString(legacy, QStringLiteral("Proxyserver"), QStringLiteral("proxy.praxis.test"));
    setRegistryNumber(legacy, QStringLiteral("ProxyPort"), 3128);
    setRegistryString(legacy, QStringLiteral("ProxyUser"), QStringLiteral("empfang"));
    setRegistryString(legacy, QStringLiteral("ProxyPass"), QStringLiteral("hJ2Y"));
    const bool created = FirstStart::createUserSettings();
    RegDeleteTreeW(HKEY_CURRENT_USER, reinterpret_cast<LPCWSTR>(legacy.utf16()));
    QVERIFY(created);
    QCOMPARE(QDir::toNativeSeparators(Settings::homeDir()), home);
    QCOMPARE(QDir::toNativeSeparators(Settings::outputDir()), QStringLiteral("C:\\Ausgabe"));
    QCOMPARE(Settings::proxyServer(), QStringLiteral("proxy.praxis.test"));
    QCOMPARE(Settings::proxyPort(), 3128);
}

// Without a legacy key the defaults lie under <appdata>, written as Windows
// writes paths.
void TestWindows::firstStartWritesWindowsPaths()
{
    QVERIFY(FirstStart::createUserSettings());
    const QString gnupg = QDir::toNativeSeparators(m_env->appData() + QStringLiteral("/gnupg"));
    QCOMPARE(Settings::homeDir(), gnupg);
    QCOMPARE(Settings::outputDir(), gnupg + QStringLiteral("\\ausgabe"));
    QCOMPARE(Settings::lastDecryptDir(), gnupg + QStringLiteral("\\ausgabe"));
    QVERIFY(QFileInfo(Settings::outputDir()).isDir());
}

// The folder chooser answers with "/"; the user reads paths as Windows
// writes them.
void TestWindows::exportLinesShowWindowsPaths()
{
    QCOMPARE(KeyExport::savedLine(KeyExport::Kind::Public, QStringLiteral("E:/Stick"),
                                  QStringLiteral("0A1B2C3D")),
             QStringLiteral("Schlüssel wurde nach E:\\Stick\\0A1B2C3D_pubkey.asc gespeichert!"));
    QVERIFY(!KeyExport::writtenLine(KeyExport::Kind::Public, m_home, QStringLiteral("0A1B2C3D"))
                 .contains(QLatin1Char('/')));
}

void TestWindows::uploadThroughTheProxy_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<long>("status");
    QTest::newRow("the proxy's login") << QStringLiteral("geheim") << 200L;
    // tinyproxy refuses a wrong login with 401, not 407.
    QTest::newRow("a wrong password") << QStringLiteral("falsch") << 401L;
}

// libcurl.dll beside the program, through a proxy that wants a login: the
// Windows program's upload as the Linux one's.
void TestWindows::uploadThroughTheProxy()
{
    QFETCH(QString, password);
    QFETCH(long, status);
    const bool delivered = status == 200;
    const QString servers = qEnvironmentVariable("SIGILLA_TEST_SERVERS");
    QFile portsFile(servers + QStringLiteral("/ports"));
    QVERIFY2(portsFile.open(QIODevice::ReadOnly), "the test servers did not start");
    QMap<QByteArray, int> ports;
    for (const QByteArray& line : portsFile.readAll().split('\n')) {
        const QList<QByteArray> pair = line.trimmed().split('=');
        if (pair.size() == 2)
            ports.insert(pair.at(0), pair.at(1).toInt());
    }
    const QString keyFile = m_dir->filePath(QStringLiteral("0A1B2C3D_pubkey.asc"));
    const QByteArray key = "-----BEGIN PGP PUBLIC KEY BLOCK-----\r\nmQENBF\r\n";
    QVERIFY(writeFile(keyFile, key));

    UploadRequest request;
    request.uploadUrl = QStringLiteral("http://127.0.0.1:%1/windows").arg(ports.value("server"));
    request.arz = QStringLiteral("tst");
    request.version = QStringLiteral("1.0");
    request.userId = QStringLiteral("Dr. Test Müller");
    request.keyFilePath = keyFile;
    request.now = QDateTime::currentDateTime();
    request.proxy = {true, QStringLiteral("127.0.0.1"), ports.value("proxy"),
                     QStringLiteral("empfang"), password};
    KeyUploader uploader;
    QSignalSpy finished(&uploader, &KeyUploader::finished);
    QVERIFY(uploader.send(request));
    QVERIFY(finished.wait(60000));
    const auto result = finished.first().first().value<UploadResult>();
    QVERIFY2(result.ok == delivered, qPrintable(result.error));
    QCOMPARE(result.httpStatus, status);
    if (delivered) {
        // The request as the server stored it: the key and who sent it.
        QDir record(servers + QStringLiteral("/record"));
        bool found = false;
        for (const QString& name : record.entryList({QStringLiteral("*.raw")})) {
            const QByteArray raw = readFileOrMissing(record.filePath(name));
            if (raw.contains("/windows/upload.php") && raw.contains(key) &&
                raw.contains(keyFile.section(QLatin1Char('/'), -1).toUtf8()))
                found = true;
        }
        QVERIFY(found);
    }
}

QTEST_GUILESS_MAIN(TestWindows)
#include "tst_windows.moc"
