/*
 * Table-driven check of FingerprintForm::fingerprintLines, where each row pairs raw gpg listing
 * lines with the lines expected out. Taken together, the rows show the following rules. A line
 * whose first three characters, before trimming, are exactly "sub" is dropped. Blanks and control
 * characters go from both ends of every kept line. A bidirectional control inside a line is
 * written out as "<U+XXXX>" text. Empty lines and an empty listing pass through unchanged.
 */
#include "FingerprintForm.h"

#include <QtTest>

class TestFingerprintForm : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void listingBecomesFingerprintLines_data();
    void listingBecomesFingerprintLines();
};

void TestFingerprintForm::listingBecomesFingerprintLines_data()
{
    QTest::addColumn<QStringList>("listing");
    QTest::addColumn<QStringList>("lines");

    const QString pub = QStringLiteral("pub   1024D/0123ABCD 2026-12-12");
    const QString fpr =
        QStringLiteral("Schl.-Fingerabdruck = 0123 4567 89AB CDEF 0123  4567 89AB CDEF 0123 ABCD");
    const QString uid = QStringLiteral("uid                  Dr. Test <test@praxis.test>");

    // The pub line loses its two trailing blanks and the fingerprint line its six leading ones,
    // while the empty QString at the end survives as an empty line.
    QTest::newRow("listing of one key: the subkey line goes, the empty line stays")
        << QStringList{pub + QStringLiteral("  "), QStringLiteral("      ") + fpr, uid,
                       QStringLiteral("sub   2048g/89ABCDEF 2026-12-12"), QString()}
        << QStringList{pub, fpr, uid, QString()};
    // The case-sensitive check reads the untrimmed line, so "  sub" stays, trimmed to "sub
    // 2048g/89ABCDEF". "Sub x" and "su" stay too, and only "subway" goes.
    QTest::newRow("only the first three characters count")
        << QStringList{QStringLiteral("  sub   2048g/89ABCDEF"), QStringLiteral("Sub x"),
                       QStringLiteral("subway"), QStringLiteral("su")}
        << QStringList{QStringLiteral("sub   2048g/89ABCDEF"), QStringLiteral("Sub x"),
                       QStringLiteral("su")};
    // DEL, 0x01 and 0x1f are stripped like tabs and CRs at the ends, but the tab inside stays. A
    // line holding nothing else becomes an empty line but is still kept.
    QTest::newRow("control characters go at both ends, blanks inside stay")
        << QStringList{QStringLiteral("\t\r uid  a\tb \x7f\r"), QStringLiteral(" \x01 \x1f")}
        << QStringList{QStringLiteral("uid  a\tb"), QString()};
    // On paper as on screen: the office must read what the practice saw.
    QTest::newRow("a direction control in a user ID is written out")
        << QStringList{QStringLiteral("uid  Dr. Test \u202Efdp.exe")}
        << QStringList{QStringLiteral("uid  Dr. Test <U+202E>fdp.exe")};
    QTest::newRow("empty listing") << QStringList{} << QStringList{};
}

void TestFingerprintForm::listingBecomesFingerprintLines()
{
    QFETCH(QStringList, listing);
    QFETCH(QStringList, lines);
    QCOMPARE(FingerprintForm::fingerprintLines(listing), lines);
}

QTEST_GUILESS_MAIN(TestFingerprintForm)
#include "tst_fingerprintform.moc"
