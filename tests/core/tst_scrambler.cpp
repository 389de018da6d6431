/*
 * Checks the UEncrypt scrambler against fixed known answers and against round trips. The detail
 * layer has two parts. postProcess packs bytes into text: each group of three bytes becomes four
 * characters, taken from the lowest bits first. preProcess unpacks that text back into bytes.
 * Encrypt XORs each byte with the high byte of a running 16-bit seed that starts from the key,
 * then packs the result, and Decrypt undoes both steps. The tests also pin down the output length
 * and the alphabet, show that a change stays local, and cover how foreign or leftover characters
 * are read. The proxy-password helpers are checked as well; they pass a QString through the
 * Windows-1252 code page before scrambling.
 */
#include "Scrambler.h"
#include "ScramblerDetail.h"

#include <QRandomGenerator>
#include <QtTest>

#include <algorithm>
#include <cctype>

using UEncrypt::Decrypt;
using UEncrypt::Encrypt;

// Each private slot is one Qt Test function, and each slot ending in _data supplies the rows for
// the slot of the same name without the suffix.
class TestUEncrypt : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void packsLowestBitsFirst_data();
    void packsLowestBitsFirst();
    void packingRoundTripsEveryLength();
    void scramblesKnownTexts_data();
    void scramblesKnownTexts();
    void lengthOfScrambledText_data();
    void lengthOfScrambledText();
    void roundTrips_data();
    void roundTrips();
    void changeInLastByteOnlyChangesLastGroup();
    void foreignCharactersDecodeAsA_data();
    void foreignCharactersDecodeAsA();
    void singleCharacterLastGroupIsIgnored();
    void wrongKeyGivesOtherBytes();
    void proxyPasswordThroughWindows1252_data();
    void proxyPasswordThroughWindows1252();
};

// Worked example: 'a' is 0x61. Its six lowest bits give 33, which is 'h', and its two remaining
// bits give 1, which is 'B'. So "a" packs to "hB". The rows "zero" and "all ones" show that 0 maps
// to 'A' and 63 maps to '/'.
void TestUEncrypt::packsLowestBitsFirst_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("a") << QByteArray("a") << QByteArray("hB");
    QTest::newRow("ab") << QByteArray("ab") << QByteArray("hJG");
    QTest::newRow("abc") << QByteArray("abc") << QByteArray("hJ2Y");
    QTest::newRow("abcd") << QByteArray("abcd") << QByteArray("hJ2YkB");
    QTest::newRow("zero") << QByteArray(1, '\0') << QByteArray("AA");
    QTest::newRow("all ones") << QByteArray(3, '\xFF') << QByteArray("////");
    // The six lowest bits of 0x3E give 62, and 62 appears as '+', the one character besides '/'
    // outside letters and digits.
    QTest::newRow("0x3E 0x3F") << QByteArray("\x3E\x3F\x00", 3) << QByteArray("+8DA");
}

void TestUEncrypt::packsLowestBitsFirst()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, text);
    // The same row is checked in both directions, so packing and unpacking must be exact inverses
    // on these inputs.
    QCOMPARE(UEncrypt::detail::postProcess(bytes), text);
    QCOMPARE(UEncrypt::detail::preProcess(text), bytes);
}

// Since 7 is odd, i*7+3 taken modulo 256 hits every byte value once. Lengths 0 to 12 give every
// remainder modulo 3 several times, so full groups and both kinds of partial last group are all
// covered.
void TestUEncrypt::packingRoundTripsEveryLength()
{
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes.append(char(i * 7 + 3));
    for (int length = 0; length <= 12; ++length) {
        const QByteArray part = bytes.left(length);
        QCOMPARE(UEncrypt::detail::preProcess(UEncrypt::detail::postProcess(part)), part);
    }
    QCOMPARE(UEncrypt::detail::preProcess(UEncrypt::detail::postProcess(bytes)), bytes);
}

void TestUEncrypt::scramblesKnownTexts_data()
{
    // Computed independently from the seed rule: c = b ^ (seed >> 8),
    // seed = (c + seed) * 61187 + 57203 mod 65536, then packed.
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<int>("key");
    QTest::addColumn<QByteArray>("scrambled");

    // With key 0, seed >> 8 is 0 for the first byte, so that byte passes unchanged and the output
    // matches the plain packing of "a".
    QTest::newRow("key 0 leaves the first byte") << QByteArray("a") << 0 << QByteArray("hB");
    QTest::newRow("key 65535") << QByteArray("x") << 65535 << QByteArray("HC");
    QTest::newRow("two bytes, key 1") << QByteArray("\x00\xFF", 2) << 1 << QByteArray("AED");
    // The settings tests use this same text as a stored proxy password.
    QTest::newRow("geheim") << QByteArray("geheim") << int(UEncrypt::ProxyKey)
                            << QByteArray("fXo4XSjv");
    QTest::newRow("Passwort123!") << QByteArray("Passwort123!") << int(UEncrypt::ProxyKey)
                                  << QByteArray("obSMWkVVA/Yj4bnY");
}

void TestUEncrypt::scramblesKnownTexts()
{
    QFETCH(QByteArray, plain);
    QFETCH(int, key);
    QFETCH(QByteArray, scrambled);
    QCOMPARE(Encrypt(plain, quint16(key)), scrambled);
    QCOMPARE(Decrypt(scrambled, quint16(key)), plain);
}

// No padding is written: each full group of three bytes gives four characters, and a leftover of n
// bytes gives n+1 characters. For example, 5 bytes give 4 + 3 = 7.
void TestUEncrypt::lengthOfScrambledText_data()
{
    QTest::addColumn<int>("bytes");
    QTest::addColumn<int>("characters");

    QTest::newRow("0") << 0 << 0;
    QTest::newRow("1") << 1 << 2;
    QTest::newRow("2") << 2 << 3;
    QTest::newRow("3") << 3 << 4;
    QTest::newRow("4") << 4 << 6;
    QTest::newRow("5") << 5 << 7;
    QTest::newRow("6") << 6 << 8;
}

void TestUEncrypt::lengthOfScrambledText()
{
    QFETCH(int, bytes);
    QFETCH(int, characters);
    const QByteArray scrambled = Encrypt(QByteArray(bytes, 'p'), UEncrypt::ProxyKey);
    QCOMPARE(scrambled.size(), characters);
    // Every output character must be a letter, a digit, '+' or '/'. On failure, QVERIFY2 prints
    // the whole scrambled text.
    for (const char c : scrambled)
        QVERIFY2(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/',
                 scrambled.constData());
}

void TestUEncrypt::roundTrips_data()
{
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<int>("key");

    // These rows feed every byte value through the scrambler, in both orders and under the extreme
    // keys 0 and 65535.
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    QByteArray reversed = all;
    std::reverse(reversed.begin(), reversed.end());

    QTest::newRow("empty") << QByteArray() << int(UEncrypt::ProxyKey);
    QTest::newRow("password") << QByteArray(" Geheim:ßäü ") << int(UEncrypt::ProxyKey);
    QTest::newRow("all byte values") << all << int(UEncrypt::ProxyKey);
    QTest::newRow("all byte values, key 0") << all << 0;
    QTest::newRow("all byte values reversed, key 65535") << reversed << 65535;
    QTest::newRow("zeros") << QByteArray(100, '\0') << 12345;
    // The seed simply runs on beyond 65535 bytes.
    QTest::newRow("70000 bytes") << QByteArray(70000, 'x') << int(UEncrypt::ProxyKey);

    // A fixed seed makes the random rows the same in every run. Lengths run from 1 to 199 and keys
    // from 0 to 65535.
    QRandomGenerator random(20240611);
    for (int i = 0; i < 20; ++i) {
        QByteArray bytes(int(random.bounded(1, 200)), Qt::Uninitialized);
        for (char& c : bytes)
            c = char(random.bounded(256));
        QTest::addRow("random %d", i) << bytes << int(random.bounded(65536));
    }
}

void TestUEncrypt::roundTrips()
{
    QFETCH(QByteArray, plain);
    QFETCH(int, key);
    QCOMPARE(Decrypt(Encrypt(plain, quint16(key)), quint16(key)), plain);
}

// Each output byte depends only on the bytes before it, through the seed. Changing the last plain
// byte therefore changes only its own scrambled byte, and so only the last packed group.
void TestUEncrypt::changeInLastByteOnlyChangesLastGroup()
{
    for (int length = 1; length <= 9; ++length) {
        QByteArray a(length, 'k');
        QByteArray b = a;
        b[length - 1] = 'm';
        const QByteArray sa = Encrypt(a, UEncrypt::ProxyKey);
        const QByteArray sb = Encrypt(b, UEncrypt::ProxyKey);
        // This is the start of the last group of characters. For example, length 7 gives 6 / 3 * 4
        // = 8, so the first eight characters must stay equal.
        const qsizetype lastGroup = (length - 1) / 3 * 4;
        QCOMPARE(sa.left(lastGroup), sb.left(lastGroup));
        QVERIFY(sa.mid(lastGroup) != sb.mid(lastGroup));
    }
}

void TestUEncrypt::foreignCharactersDecodeAsA_data()
{
    QTest::addColumn<QByteArray>("foreign");

    QTest::newRow("equals sign") << QByteArray("=");
    QTest::newRow("blank") << QByteArray(" ");
    QTest::newRow("minus") << QByteArray("-");
    QTest::newRow("NUL") << QByteArray(1, '\0');
    QTest::newRow("high byte") << QByteArray("\xC3");
}

// Every position of a real scrambled text is tried. Swapping in the foreign character must decode
// exactly as 'A' would, that is, as the value 0.
void TestUEncrypt::foreignCharactersDecodeAsA()
{
    QFETCH(QByteArray, foreign);
    const QByteArray scrambled = Encrypt(QByteArray("Passwort123!"), UEncrypt::ProxyKey);
    for (qsizetype at = 0; at < scrambled.size(); ++at) {
        QByteArray withA = scrambled;
        withA[at] = 'A';
        QByteArray withForeign = scrambled;
        withForeign[at] = foreign.at(0);
        QCOMPARE(Decrypt(withForeign, UEncrypt::ProxyKey), Decrypt(withA, UEncrypt::ProxyKey));
    }
    // Two characters unpack to one byte. Both count as 0, and key 0 XORs that byte with 0, so one
    // NUL byte comes out.
    QCOMPARE(Decrypt(foreign + foreign, 0), QByteArray(1, '\0'));
}

void TestUEncrypt::singleCharacterLastGroupIsIgnored()
{
    // Six bytes are two full groups, which is eight characters. An extra "Q" then forms a last
    // group of one character, which holds only six bits and so cannot fill a byte.
    const QByteArray scrambled = Encrypt(QByteArray("abcdef"), UEncrypt::ProxyKey);
    QCOMPARE(scrambled.size(), 8);
    QCOMPARE(Decrypt(scrambled + "Q", UEncrypt::ProxyKey), QByteArray("abcdef"));
    QCOMPARE(Decrypt("Q", UEncrypt::ProxyKey), QByteArray());
    // The trailing '/' is dropped in the same way, leaving the four characters that pack "abc".
    QCOMPARE(UEncrypt::detail::preProcess("hJ2Y/"), QByteArray("abc"));
}

void TestUEncrypt::wrongKeyGivesOtherBytes()
{
    const QByteArray plain("Passwort123!");
    const QByteArray scrambled = Encrypt(plain, UEncrypt::ProxyKey);
    // Decrypting with a neighbouring key still yields one byte per plain byte, but different
    // bytes.
    const QByteArray other = Decrypt(scrambled, UEncrypt::ProxyKey + 1);
    QCOMPARE(other.size(), plain.size());
    QVERIFY(other != plain);
}

// The password column is passed through Windows-1252 and scrambled. stored is the expected
// scrambled text, where it is known, and readBack is what unscrambling gives back.
void TestUEncrypt::proxyPasswordThroughWindows1252_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("readBack");

    // The known answer of the scrambling for the bytes 50 61 80 DF 20 77 6F 72 74.
    QTest::newRow("euro sign and sharp s")
        << QStringLiteral("Pa€ß wort") << QStringLiteral("obiwZoBP7YXm")
        << QStringLiteral("Pa€ß wort");
    // stored is left empty here, so only the round trip is checked.
    QTest::newRow("every character of the code page's upper half")
        << QStringLiteral("„Grüße“ – ‚œ‘ Š™ ¤¿") << QString()
        << QStringLiteral("„Grüße“ – ‚œ‘ Š™ ¤¿");
    QTest::newRow("characters the code page lacks are lost")
        << QStringLiteral("Ω\U0001F600x") << QString::fromLatin1(Encrypt("??x", UEncrypt::ProxyKey))
        << QStringLiteral("??x");
    QTest::newRow("empty") << QString() << QString() << QString();
}

void TestUEncrypt::proxyPasswordThroughWindows1252()
{
    QFETCH(QString, password);
    QFETCH(QString, stored);
    QFETCH(QString, readBack);
    const QString scrambled = UEncrypt::scrambleProxyPassword(password);
    // The scrambled text is compared only when a known answer is given, or when the password is
    // empty, in which case the expected text is empty too.
    if (!stored.isEmpty() || password.isEmpty())
        QCOMPARE(scrambled, stored);
    QCOMPARE(UEncrypt::unscrambleProxyPassword(scrambled), readBack);
}

QTEST_GUILESS_MAIN(TestUEncrypt)
#include "tst_scrambler.moc"
