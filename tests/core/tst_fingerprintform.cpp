#include "FingerprintForm.h"

#include <QtTest>

class TestFingerprintForm : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void memoBecomesFingerprintLines_data();
    void memoBecomesFingerprintLines();
};

void TestFingerprintForm::memoBecomesFingerprintLines_data()
{
    QTest::addColumn<QStringList>("memo");
    QTest::addColumn<QStringList>("lines");

    const QString pub = QStringLiteral("pub   1024D/0123ABCD 2026-12-12");
    const QString fpr =
        QStringLiteral("Schl.-Fingerabdruck = 0123 4567 89AB CDEF 0123  4567 89AB CDEF 0123 ABCD");
    const QString uid = QStringLiteral("uid                  Dr. Test <test@praxis.test>");

    QTest::newRow("listing of one key: the subkey line goes, the empty line stays")
        << QStringList{pub + QStringLiteral("  "), QStringLiteral("      ") + fpr, uid,
                       QStringLiteral("sub   2048g/89ABCDEF 2026-12-12"), QString()}
        << QStringList{pub, fpr, uid, QString()};
    QTest::newRow("only the first three characters count")
        << QStringList{QStringLiteral("  sub   2048g/89ABCDEF"), QStringLiteral("Sub x"),
                       QStringLiteral("subway"), QStringLiteral("su")}
        << QStringList{QStringLiteral("sub   2048g/89ABCDEF"), QStringLiteral("Sub x"),
                       QStringLiteral("su")};
    QTest::newRow("control characters go at both ends, blanks inside stay")
        << QStringList{QStringLiteral("\t\r uid  a\tb \x7f\r"), QStringLiteral(" \x01 \x1f")}
        << QStringList{QStringLiteral("uid  a\tb"), QString()};
    QTest::newRow("empty memo") << QStringList{} << QStringList{};
}

void TestFingerprintForm::memoBecomesFingerprintLines()
{
    QFETCH(QStringList, memo);
    QFETCH(QStringList, lines);
    QCOMPARE(FingerprintForm::fingerprintLines(memo), lines);
}

QTEST_GUILESS_MAIN(TestFingerprintForm)
#include "tst_fingerprintform.moc"
