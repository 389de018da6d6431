// Makes the GnuPG homes with test keys once per test run.
#include "TestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fputs("usage: make-test-keys DIR\n", stderr);
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    // Clears whatever an earlier run left in DIR, so the keys are generated into an empty folder;
    // a DIR that does not exist yet is fine.
    QDir(dir).removeRecursively();
    if (!TestKeys::generate(dir)) {
        std::fputs("gpg1 could not make the test keys\n", stderr);
        return 1;
    }
    // Exit codes: 2 for a missing DIR, 1 when generation fails, 0 once both key IDs are printed.
    std::printf("with passphrase: %s\nwithout: %s\n", qPrintable(TestKeys::keyIdWithPass()),
                qPrintable(TestKeys::keyIdNoPass()));
    return 0;
}
