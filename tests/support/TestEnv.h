#pragma once

#include <QString>
#include <QTemporaryDir>
#include <memory>

// A throw-away installation and user folder for one test:
//   root/prog            program folder with inst.ini and gpg -> gpg1
//   root/appdata         the user's configuration folder (<appdata>)
//   root/appdata/gnupg   default GnuPG home, gnu.ini
// The Paths seam points at them for the lifetime of the object, so no test
// ever touches the user's own folders; the object is also the tests' one
// context for the other seams: on its end terminal, clock, network state,
// printer list and run bound go back to the program's own.
class TestEnv
{
public:
    struct Options
    {
        bool writeInstIni = true;
        bool linkGpg = true; // prog/gpg -> gpg1
        QString arz = QStringLiteral("tst");
        QString version = QStringLiteral("1.0");
        int keyGridStart = 13;
    };

    TestEnv();
    explicit TestEnv(const Options& options);
    ~TestEnv();

    QString root() const;
    QString progDir() const;
    QString appData() const;
    QString gnupgDir() const; // appData()/gnupg (created)

    // Writes gnu.ini with home (and outdir) so that the windows find keys there.
    void writeGnuIni(const QString& home, const QString& outDir = QString()) const;

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

// The GnuPG homes with real keys made by gpg1 once per test run (the ctest
// fixture make_test_keys). Each test copies the one it needs.
namespace TestKeys {

// Names and data of the two pairs.
inline const char* const WithPassName = "Dr. Test Mitpass";
inline const char* const WithPassEmail = "mitpass@praxis.test";
inline const char* const Passphrase = "geheim123";
inline const char* const NoPassName = "Dr. Test Ohnepass";
inline const char* const NoPassEmail = "ohnepass@praxis.test";

// Generates both homes into `dir` (used by the fixture program).
bool generate(const QString& dir);

// Copies the home holding both pairs into `target`; returns false on failure.
bool copyHome(const QString& target);
// Key IDs (8 hex digits) of the two pairs, read from the shared home.
QString keyIdWithPass();
QString keyIdNoPass();

} // namespace TestKeys

// Runs gpg1 directly, for test set-up and checks; returns stdout+stderr.
QString runGpg1(const QString& home, const QStringList& args, int* exitCode = nullptr,
                const QByteArray& stdinData = QByteArray());

// A wrapper script around gpg1 that records each call's arguments: the
// program folder `dir` gets a `gpg` that appends the arguments NUL-separated,
// one call per line of the log, then runs gpg1 with them.
void installRecordingGpg(const QString& dir, const QString& logFile);
// A wrapper around gpg1 in the program folder `dir` that, after each call
// naming an output file ("-o" or "--output"), appends that file's permission
// bits in octal (or "-" when there is none) as a line to `modeFile`: the
// mode gpg gave the file, before the program does anything more with it.
void installModeRecordingGpg(const QString& dir, const QString& modeFile);
// The recorded calls, each as its argument list.
QList<QStringList> recordedCalls(const QString& logFile);
