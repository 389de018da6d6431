/*
 * Checks MD5String and MD5Buffer against fixed input and digest pairs, requiring both to give the
 * listed digest for every row. It also checks that MD5DigestToStr writes the 16 digest bytes in
 * order as upper-case hex.
 */
#include "MD5.h"

#include <QtTest>

class TestMD5 : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void digestsRfc1321Suite_data();
    void digestsRfc1321Suite();
    void bufferOfNothing();
    void formatsDigestInOrderUpperCase();
};

void TestMD5::digestsRfc1321Suite_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("digest");

    QTest::newRow("empty") << QByteArray("") << "D41D8CD98F00B204E9800998ECF8427E";
    QTest::newRow("a") << QByteArray("a") << "0CC175B9C0F1B6A831C399E269772661";
    QTest::newRow("abc") << QByteArray("abc") << "900150983CD24FB0D6963F7D28E17F72";
    QTest::newRow("message digest")
        << QByteArray("message digest") << "F96B697D7CB7938D525A2F31AAF161D0";
    QTest::newRow("alphabet") << QByteArray("abcdefghijklmnopqrstuvwxyz")
                              << "C3FCD3D76192E4007DFB496CCA67E13B";
    QTest::newRow("alphanumeric")
        << QByteArray("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789")
        << "D174AB98D277D9F5A5611C2C9F419D9F";
    QTest::newRow("80 digits") << QByteArray("1234567890123456789012345678901234567890"
                                             "1234567890123456789012345678901234567890")
                               << "57EDF4A22BE3C955AC49DA2E2107B67A";
    // An hourly upload key: date and hour as digits.
    QTest::newRow("upload key") << QByteArray("0912201814") << "24DF8219D1802B5C32CCB5903E5FE46B";
}

void TestMD5::digestsRfc1321Suite()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, digest);
    // The string form and the buffer form with an explicit length must agree for each input.
    QCOMPARE(MD5DigestToStr(MD5String(input)), digest);
    QCOMPARE(MD5DigestToStr(MD5Buffer(input.constData(), std::size_t(input.size()))), digest);
}

void TestMD5::bufferOfNothing()
{
    // A null pointer with length zero is hashed as empty input, giving the same digest as the
    // "empty" row.
    QCOMPARE(MD5DigestToStr(MD5Buffer(nullptr, 0)),
             QStringLiteral("D41D8CD98F00B204E9800998ECF8427E"));
}

void TestMD5::formatsDigestInOrderUpperCase()
{
    TMD5Digest digest{};
    // Each byte is i*17, so its two hex digits are equal; for example, i = 10 gives 170, which is
    // AA. The expected string therefore shows both byte order and upper case.
    for (std::size_t i = 0; i < digest.size(); ++i)
        digest[i] = static_cast<unsigned char>(i * 17);
    QCOMPARE(MD5DigestToStr(digest), QStringLiteral("00112233445566778899AABBCCDDEEFF"));
}

QTEST_GUILESS_MAIN(TestMD5)
#include "tst_md5.moc"
