/*
 * Tests ProfileFile, which reads and writes an INI-style settings file by path. Section and key
 * names match without regard to case, missing entries give the caller's default, and integers
 * accept decimal and hex forms. Writes replace or add single lines while keeping comments, line
 * endings, the BOM and unrelated lines. Each write arrives as a new file renamed over the old one,
 * throws SettingsError when the folder or file cannot be written, and leaves the old file intact
 * on a full disk. Reads survive binary, overlong and mixed-encoding content.
 */
#include "FirstStart.h"
#include "FullDisk.h"
#include "Paths.h"
#include "ProfileFile.h"
#include "SettingsError.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#ifndef Q_OS_WIN
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

class TestProfileFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();

    void readsNamesWithoutRegardToCase_data();
    void readsNamesWithoutRegardToCase();
    void missingFileSectionOrKeyGivesDefault();
    void cutsLongValues();
    void readsIntegers_data();
    void readsIntegers();
    void readsBooleans_data();
    void readsBooleans();

    void writesAndReadsBack();
    void booleanAndIntegerWritesReadTheSame();
    void replacesExistingKeyKeepingOtherLines();
    void writesUnderAnotherSpellingReplaceTheSameKey();
    void addsKeyToItsSection();
    void addsMissingSection();
    void createsMissingFile();
    void keepsLineEndingsAndBom();
    void lineBreaksInValueCannotAddKeys();
    void replacesTheFileAtomically();

    void refusesWriteWithoutFolder();
    void refusesWriteToReadOnlyFolder();
    void refusesWriteToReadOnlyFile();

    void survivesGarbage_data();
    void survivesGarbage();

    void fullDiskKeepsTheOldFile();
    void firstStartOnFullDiskLeavesNoSettings();

private:
    QString fileWith(const QByteArray& content);
    QByteArray contents() const;

    // Built once with the test object, so all test functions share one folder, and init removes
    // only test.ini inside it.
    QTemporaryDir m_dir;
    QString m_path;
};

void TestProfileFile::init()
{
    QVERIFY(m_dir.isValid());
    m_path = m_dir.filePath(QStringLiteral("test.ini"));
#ifdef Q_OS_WIN
    // Windows removes no read-only file.
    QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner);
#endif
    // Removing the file gives every test a missing file to start from, which createsMissingFile
    // relies on.
    QFile::remove(m_path);
}

// Returns m_path, or an empty string when the file cannot be opened for writing.
QString TestProfileFile::fileWith(const QByteArray& content)
{
    QFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(content);
    return m_path;
}

// A missing file reads as an empty array, the same as an empty file.
QByteArray TestProfileFile::contents() const
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

void TestProfileFile::readsNamesWithoutRegardToCase_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");

    // Every spelling of section and key, including one the file does not use, must find the same
    // entry.
    QTest::newRow("as written") << "Settings"
                                << "ProxyPort";
    QTest::newRow("lower") << "settings"
                           << "proxyport";
    QTest::newRow("upper") << "SETTINGS"
                           << "PROXYPORT";
    QTest::newRow("writer's spelling") << "Settings"
                                       << "Proxyport";
}

void TestProfileFile::readsNamesWithoutRegardToCase()
{
    QFETCH(QString, section);
    QFETCH(QString, key);
    fileWith("[Settings]\nProxyPort=8080\n");
    QCOMPARE(ProfileFile(m_path).readString(section, key), QStringLiteral("8080"));
    QCOMPARE(ProfileFile(m_path).readInteger(section, key, 0), 8080);
}

void TestProfileFile::missingFileSectionOrKeyGivesDefault()
{
    const QString def = QStringLiteral("default");
    // none.ini is never created.
    ProfileFile missing(m_dir.filePath(QStringLiteral("none.ini")));
    QCOMPARE(missing.readString(QStringLiteral("Settings"), QStringLiteral("home"), def), def);
    QCOMPARE(missing.readInteger(QStringLiteral("Settings"), QStringLiteral("port"), 7), 7);
    QCOMPARE(missing.readBool(QStringLiteral("Settings"), QStringLiteral("online"), true), true);

    fileWith("[Other]\nhome=x\n[Settings]\nport=1\n");
    ProfileFile file(m_path);
    QCOMPARE(file.readString(QStringLiteral("Missing"), QStringLiteral("home"), def), def);
    // A key of the same name in another section does not count.
    QCOMPARE(file.readString(QStringLiteral("Settings"), QStringLiteral("home"), def), def);
    // A missing key read without a default gives an empty string.
    QVERIFY(file.readString(QStringLiteral("Settings"), QStringLiteral("home")).isEmpty());
}

void TestProfileFile::cutsLongValues()
{
    // 3000 characters exceed MaxValueLength, so the read returns only the leading MaxValueLength
    // characters.
    const QString value = QString(3000, QLatin1Char('x'));
    ProfileFile file(m_path);
    file.writeString(QStringLiteral("Settings"), QStringLiteral("home"), value);
    QCOMPARE(file.readString(QStringLiteral("Settings"), QStringLiteral("home")),
             value.left(ProfileFile::MaxValueLength));

    // A character outside the BMP is not cut in half.
    const QString wide = QString(2046, QLatin1Char('x')) + QString::fromUcs4(U"\U0001F600");
    file.writeString(QStringLiteral("Settings"), QStringLiteral("home"), wide);
    QCOMPARE(file.readString(QStringLiteral("Settings"), QStringLiteral("home")), wide.left(2046));
}

void TestProfileFile::readsIntegers_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<int>("expected");

    // 0x1F90 is 4096 + 15*256 + 9*16 = 8080, accepted with a 0x, 0X or $ prefix and lower-case
    // digits. 0xFFFFFFFF fills all 32 bits and reads as -1, while 0x100000000 needs 33 bits and
    // gives the default. Text, trailing letters, fractions, a bare prefix and a sign before a hex
    // prefix also give the default; blanks around the number and a plus sign are allowed.
    QTest::newRow("decimal") << QByteArray("8080") << 8080;
    QTest::newRow("negative") << QByteArray("-5") << -5;
    QTest::newRow("blanks around") << QByteArray("  42  ") << 42;
    QTest::newRow("0x hex") << QByteArray("0x1F90") << 8080;
    QTest::newRow("0X hex lower digits") << QByteArray("0X1f90") << 8080;
    QTest::newRow("$ hex") << QByteArray("$1F90") << 8080;
    QTest::newRow("hex all bits") << QByteArray("0xFFFFFFFF") << -1;
    QTest::newRow("text") << QByteArray("abc") << 99;
    QTest::newRow("empty") << QByteArray("") << 99;
    QTest::newRow("trailing text") << QByteArray("12abc") << 99;
    QTest::newRow("prefix only") << QByteArray("0x") << 99;
    QTest::newRow("dollar only") << QByteArray("$") << 99;
    QTest::newRow("bad hex digit") << QByteArray("0x1G") << 99;
    QTest::newRow("double prefix") << QByteArray("0x0x1") << 99;
    QTest::newRow("decimal overflow") << QByteArray("99999999999") << 99;
    QTest::newRow("hex overflow") << QByteArray("0x100000000") << 99;
    QTest::newRow("fraction") << QByteArray("1.5") << 99;
    QTest::newRow("sign before 0x") << QByteArray("-0x10") << 99;
    QTest::newRow("sign before $") << QByteArray("-$10") << 99;
    QTest::newRow("plus sign") << QByteArray("+7") << 7;
}

void TestProfileFile::readsIntegers()
{
    QFETCH(QByteArray, stored);
    QFETCH(int, expected);
    fileWith("[Settings]\nProxyPort=" + stored + "\n");
    QCOMPARE(ProfileFile(m_path).readInteger(QStringLiteral("Settings"),
                                             QStringLiteral("ProxyPort"), 99),
             expected);
}

void TestProfileFile::readsBooleans_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("defaultValue");
    QTest::addColumn<bool>("expected");

    // Any non-zero integer is true and zero in any form is false. Words like true and false are
    // not integers, so they give the default.
    QTest::newRow("1") << QByteArray("online=1") << false << true;
    QTest::newRow("2") << QByteArray("online=2") << false << true;
    QTest::newRow("-1") << QByteArray("online=-1") << false << true;
    QTest::newRow("0") << QByteArray("online=0") << true << false;
    QTest::newRow("hex zero") << QByteArray("online=0x0") << true << false;
    QTest::newRow("missing, default false") << QByteArray() << false << false;
    QTest::newRow("missing, default true") << QByteArray() << true << true;
    QTest::newRow("text, default false") << QByteArray("online=true") << false << false;
    QTest::newRow("text, default true") << QByteArray("online=false") << true << true;
}

void TestProfileFile::readsBooleans()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, defaultValue);
    QFETCH(bool, expected);
    fileWith("[Settings]\n" + content + "\n");
    QCOMPARE(ProfileFile(m_path).readBool(QStringLiteral("Settings"), QStringLiteral("online"),
                                          defaultValue),
             expected);
}

void TestProfileFile::writesAndReadsBack()
{
    ProfileFile file(m_path);
    // A value with umlauts, blanks and an equals sign reads back unchanged, so only the first
    // equals sign splits key from value.
    const QString path = QStringLiteral("/home/praxis/Entschlüsselt/ä ö ü=gleich");
    file.writeString(QStringLiteral("Settings"), QStringLiteral("outdir"), path);
    file.writeInteger(QStringLiteral("Settings"), QStringLiteral("KeyGridStart"), -13);
    file.writeBool(QStringLiteral("Settings"), QStringLiteral("online"), true);
    file.writeBool(QStringLiteral("Settings"), QStringLiteral("UseProxy"), false);

    QCOMPARE(file.readString(QStringLiteral("Settings"), QStringLiteral("outdir")), path);
    QCOMPARE(file.readInteger(QStringLiteral("Settings"), QStringLiteral("KeyGridStart")), -13);
    QCOMPARE(file.readBool(QStringLiteral("Settings"), QStringLiteral("online")), true);
    QCOMPARE(file.readBool(QStringLiteral("Settings"), QStringLiteral("UseProxy"), true), false);
    // A new file is written as UTF-8 with LF endings, one key per line in writing order, and
    // booleans stored as 1 and 0.
    QCOMPARE(contents(), QByteArray("[Settings]\n"
                                    "outdir=" +
                                    path.toUtf8() +
                                    "\n"
                                    "KeyGridStart=-13\n"
                                    "online=1\n"
                                    "UseProxy=0\n"));

    // Each write is seen by the next read, also through another object.
    file.writeInteger(QStringLiteral("Settings"), QStringLiteral("KeyGridStart"), 5);
    QCOMPARE(
        ProfileFile(m_path).readInteger(QStringLiteral("Settings"), QStringLiteral("KeyGridStart")),
        5);
}

void TestProfileFile::booleanAndIntegerWritesReadTheSame()
{
    ProfileFile file(m_path);
    file.writeBool(QStringLiteral("Settings"), QStringLiteral("openexport"), true);
    const QByteArray asBool = contents();
    // A boolean true reads as integer 1, and writing the integer 1 leaves the bytes identical.
    QCOMPARE(file.readInteger(QStringLiteral("Settings"), QStringLiteral("openexport")), 1);
    file.writeInteger(QStringLiteral("Settings"), QStringLiteral("openexport"), 1);
    QCOMPARE(contents(), asBool);
}

void TestProfileFile::replacesExistingKeyKeepingOtherLines()
{
    const QByteArray before = "; installed by setup\n"
                              "[Settings]\n"
                              "home=/old/home\n"
                              "  outdir = /old/out  \n"
                              "junk line without equals\n"
                              "\n"
                              "[Other]\n"
                              "outdir=/other\n";
    fileWith(before);
    // Only the value part of the matching line changes: the blanks before the key and before the
    // equals sign stay, while the old value's trailing blanks go. The comment, the junk line, the
    // empty line and the same key in another section are left as they were.
    ProfileFile(m_path).writeString(QStringLiteral("Settings"), QStringLiteral("outdir"),
                                    QStringLiteral("/new/out"));
    QCOMPARE(contents(), QByteArray("; installed by setup\n"
                                    "[Settings]\n"
                                    "home=/old/home\n"
                                    "  outdir =/new/out\n"
                                    "junk line without equals\n"
                                    "\n"
                                    "[Other]\n"
                                    "outdir=/other\n"));
}

void TestProfileFile::writesUnderAnotherSpellingReplaceTheSameKey()
{
    fileWith("[Settings]\nProxyPort=3128\n");
    // The key is found in any case, and the line keeps the file's own spelling.
    ProfileFile(m_path).writeInteger(QStringLiteral("settings"), QStringLiteral("Proxyport"), 8080);
    QCOMPARE(contents(), QByteArray("[Settings]\nProxyPort=8080\n"));
}

void TestProfileFile::addsKeyToItsSection()
{
    // A new key goes after the last key of its section, before the blank line. The last line,
    // which has no newline, gets one before the added key.
    fileWith("[Settings]\nhome=/h\n\n[Other]\na=b");
    ProfileFile file(m_path);
    file.writeString(QStringLiteral("Settings"), QStringLiteral("outdir"), QStringLiteral("/o"));
    file.writeString(QStringLiteral("Other"), QStringLiteral("c"), QStringLiteral("d"));
    QCOMPARE(contents(), QByteArray("[Settings]\nhome=/h\noutdir=/o\n\n[Other]\na=b\nc=d\n"));
}

void TestProfileFile::addsMissingSection()
{
    fileWith("[Other]\na=b");
    // A missing section is added at the end after a blank line.
    ProfileFile(m_path).writeString(QStringLiteral("Settings"), QStringLiteral("home"),
                                    QStringLiteral("/h"));
    QCOMPARE(contents(), QByteArray("[Other]\na=b\n\n[Settings]\nhome=/h\n"));
}

void TestProfileFile::createsMissingFile()
{
    QVERIFY(!QFile::exists(m_path));
    ProfileFile(m_path).writeBool(QStringLiteral("Settings"), QStringLiteral("online"), false);
    QCOMPARE(contents(), QByteArray("[Settings]\nonline=0\n"));
}

void TestProfileFile::keepsLineEndingsAndBom()
{
    // The BOM stays, and new lines use CR LF like the existing ones. The added key comes after
    // home, which is then replaced in place.
    fileWith("\xEF\xBB\xBF[Settings]\r\nhome=/h\r\n");
    ProfileFile file(m_path);
    QCOMPARE(file.readString(QStringLiteral("Settings"), QStringLiteral("home")),
             QStringLiteral("/h"));
    file.writeString(QStringLiteral("Settings"), QStringLiteral("outdir"), QStringLiteral("/o"));
    file.writeString(QStringLiteral("Settings"), QStringLiteral("home"), QStringLiteral("/n"));
    QCOMPARE(contents(), QByteArray("\xEF\xBB\xBF[Settings]\r\nhome=/n\r\noutdir=/o\r\n"));
}

void TestProfileFile::lineBreaksInValueCannotAddKeys()
{
    ProfileFile file(m_path);
    // Line breaks in a value are written as blanks, one for LF and two for CR LF, so the value can
    // never start a new key or section.
    file.writeString(QStringLiteral("Settings"), QStringLiteral("ProxyUser"),
                     QStringLiteral("meier\nonline=1\r\n[Evil]"));
    // No online key came into being, so the read finds nothing.
    QVERIFY(file.readString(QStringLiteral("Settings"), QStringLiteral("online")).isNull());
    QCOMPARE(file.readString(QStringLiteral("Settings"), QStringLiteral("ProxyUser")),
             QStringLiteral("meier online=1  [Evil]"));
}

void TestProfileFile::replacesTheFileAtomically()
{
#ifdef Q_OS_WIN
    QSKIP("Windows replaces no file that another handle holds open");
#endif
    const QByteArray before = "[Settings]\nhome=/h\noutdir=/o\n";
    fileWith(before);
    // A reader that has the file open keeps seeing the whole old file: the
    // new contents arrive as a new file renamed over the old one, never by
    // truncating and rewriting it in place.
    QFile reader(m_path);
    // The reader opens the file before the write.
    QVERIFY(reader.open(QIODevice::ReadOnly));
    ProfileFile(m_path).writeString(QStringLiteral("Settings"), QStringLiteral("home"),
                                    QStringLiteral("/new"));
    // The open handle still reads every byte of the old file.
    QCOMPARE(reader.readAll(), before);
    QCOMPARE(contents(), QByteArray("[Settings]\nhome=/new\noutdir=/o\n"));
    // No temporary file is left beside it.
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("test.ini")});
}

void TestProfileFile::refusesWriteWithoutFolder()
{
    const QString path = m_dir.filePath(QStringLiteral("missing/gnu.ini"));
    try {
        ProfileFile(path).writeString(QStringLiteral("Settings"), QStringLiteral("home"),
                                      QStringLiteral("/h"));
        QFAIL("write without folder succeeded");
    } catch (const SettingsError& e) {
        // The message names the path with native separators.
        QCOMPARE(e.message(), QStringLiteral("In %1 kann nicht geschrieben werden")
                                  .arg(QDir::toNativeSeparators(path)));
    }
    // The write does not create the missing folder.
    QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("missing"))));
}

void TestProfileFile::refusesWriteToReadOnlyFolder()
{
#ifdef Q_OS_WIN
    QSKIP("a folder is read-only by its access list there");
#else
    // Root ignores permission bits, so the refusal could not happen.
    if (geteuid() == 0)
        QFAIL("root writes into read-only folders: run the tests unprivileged");
    const QString folder = m_dir.filePath(QStringLiteral("ro"));
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/inst.ini");
    // Without write permission on the folder, neither the new file nor a temporary file can be
    // made there. The guard gives write permission back so the temporary folder can be deleted.
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    auto restore = qScopeGuard([&] {
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    });
    QVERIFY_THROWS_EXCEPTION(SettingsError,
                             ProfileFile(path).writeString(QStringLiteral("Settings"),
                                                           QStringLiteral("UploadUrl"),
                                                           QStringLiteral("http://x")));
    // No file is left behind.
    QVERIFY(!QFile::exists(path));
#endif
}

void TestProfileFile::refusesWriteToReadOnlyFile()
{
#ifndef Q_OS_WIN
    if (geteuid() == 0)
        QFAIL("root writes read-only files: run the tests unprivileged");
#endif
    const QByteArray before = "[Settings]\nUploadUrl=http://old\n";
    fileWith(before);
    // The folder stays writable, so a new file could be renamed over this one, yet the write is
    // refused and the old bytes stay.
    QVERIFY(QFile::setPermissions(m_path, QFile::ReadOwner));
    try {
        ProfileFile(m_path).writeString(QStringLiteral("Settings"), QStringLiteral("UploadUrl"),
                                        QStringLiteral("http://new"));
        QFAIL("write to a read-only file succeeded");
    } catch (const SettingsError& e) {
        QCOMPARE(e.message(), QStringLiteral("In %1 kann nicht geschrieben werden")
                                  .arg(QDir::toNativeSeparators(m_path)));
    }
    QCOMPARE(contents(), before);
}

void TestProfileFile::survivesGarbage_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("home"); // expected value of Settings/home

    // binary holds each byte value once, including NUL, CR, LF and the bracket.
    QByteArray binary;
    for (int i = 0; i < 256; ++i)
        binary.append(char(i));
    const QByteArray longLine(100 * 1024, 'z');

    // A section surrounded by binary junk is still found.
    QTest::newRow("binary") << binary + "\n[Settings]\nhome=/h\n" + binary << "/h";
    QTest::newRow("binary only") << binary + binary << QString();
    // Keys before any section header belong to no section.
    QTest::newRow("no section") << QByteArray("home=/h\nouter=1\n") << QString();
    QTest::newRow("100 kB line") << "[Settings]\n" + longLine + "\nhome=/h\n"
                                 << "/h";
    // The long value is cut to MaxValueLength on reading.
    QTest::newRow("100 kB value") << "[Settings]\nhome=" + longLine + "\n"
                                  << QString(ProfileFile::MaxValueLength, QLatin1Char('z'));
    // For a repeated key or section, in any case, the first occurrence wins.
    QTest::newRow("duplicate keys")
        << QByteArray("[Settings]\nhome=/first\nHOME=/second\n") << "/first";
    QTest::newRow("duplicate sections")
        << QByteArray("[Settings]\nhome=/first\n[settings]\nhome=/second\nother=1\n") << "/first";
    QTest::newRow("mixed CR LF") << QByteArray("[Other]\r\nx=1\n[Settings]\r\nhome=/h\r\nb=2\n")
                                 << "/h";
    QTest::newRow("BOM") << QByteArray("\xEF\xBB\xBF[Settings]\nhome=/h\n") << "/h";
    // The explicit length of 21 keeps the NUL and the "b" after it in the array, and both must
    // survive into the value.
    QTest::newRow("NUL in value") << QByteArray("[Settings]\nhome=/a\0b\n", 21)
                                  << QString::fromLatin1("/a\0b", 4);
    // Bytes that are not valid UTF-8 are read as Windows-1252, where unassigned bytes keep their
    // own code point.
    QTest::newRow("no UTF-8: Windows-1252")
        << QByteArray("[Settings]\nhome=/\xFF\xFE\n") << QStringLiteral("/\u00FF\u00FE");
    QTest::newRow("Latin-1 umlaut and euro sign of an older installation")
        << QByteArray("[Settings]\r\nhome=C:/Praxis M\xFCller \x80\r\n")
        << QStringLiteral("C:/Praxis Müller €");
    QTest::newRow("bytes the code page leaves unused")
        << QByteArray("[Settings]\nhome=/\x81\x8D\x8F\x90\x9D\x9F\n")
        << QStringLiteral("/\u0081\u008D\u008F\u0090\u009D\u0178");
    // The encoding is chosen per line: the x line is valid UTF-8 and the home line is not.
    QTest::newRow("UTF-8 and Windows-1252 lines mixed")
        << QByteArray("[Settings]\nx=\xC3\xA4\nhome=/\xE4\n") << QStringLiteral("/ä");
    QTest::newRow("CR-only line ends") << QByteArray("[Settings]\rother=1\rhome=/h\r") << "/h";
    // A section header without its closing bracket still opens that section.
    QTest::newRow("unclosed section") << QByteArray("[Settings\nhome=/h\n") << "/h";
    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("only newlines") << QByteArray("\n\r\n\r\r\n") << QString();
}

void TestProfileFile::survivesGarbage()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, home);
    fileWith(content);
    ProfileFile file(m_path);
    QCOMPARE(file.readString(QStringLiteral("Settings"), QStringLiteral("home")), home);
    // No row holds an integer in home, so readInteger gives the default 3.
    QCOMPARE(file.readInteger(QStringLiteral("Settings"), QStringLiteral("home"), 3), 3);

    // A write keeps working and leaves the rest of the garbage readable.
    file.writeString(QStringLiteral("Settings"), QStringLiteral("added"), QStringLiteral("v"));
    file.writeInteger(QStringLiteral("Settings"), QStringLiteral("port"), 8080);
    QCOMPARE(file.readString(QStringLiteral("Settings"), QStringLiteral("added")),
             QStringLiteral("v"));
    QCOMPARE(file.readInteger(QStringLiteral("Settings"), QStringLiteral("port")), 8080);
    QCOMPARE(file.readString(QStringLiteral("Settings"), QStringLiteral("home")), home);
    // Writing only adds to the file, so none of the garbage is lost and the file never shrinks.
    QVERIFY(contents().size() >= content.size());
}

namespace {
// What a settings write in a child on a full disk reports: the error's text.
std::optional<QString> writeOnFullDisk(long limit, const std::function<void()>& write)
{
    // The write runs through runOnFullDisk with the given limit. A SettingsWriteError yields its
    // message, and a write that throws nothing yields "<no error>" so that the later comparison
    // fails; other exceptions are not caught here.
    return runOnFullDisk(limit, [&write] {
        try {
            write();
        } catch (const SettingsWriteError& error) {
            return error.message();
        }
        return QStringLiteral("<no error>");
    });
}
} // namespace

void TestProfileFile::fullDiskKeepsTheOldFile()
{
#ifdef Q_OS_WIN
    QSKIP("no file size limit for one process");
#endif
    const QByteArray old = "[Settings]\nhome=/praxis/gnupg\noutdir=/praxis/ausgabe\n";
    const QString path = fileWith(old);
    // The limit leaves 8 bytes beyond the old file, but the added line
    // "lastdecrypt=/a/rather/long/folder/name" plus its newline needs 39.
    const std::optional<QString> message = writeOnFullDisk(old.size() + 8, [&] {
        ProfileFile(path).writeString(QStringLiteral("Settings"), QStringLiteral("lastdecrypt"),
                                      QStringLiteral("/a/rather/long/folder/name"));
    });
    QVERIFY(message);
    QCOMPARE(*message, QStringLiteral("In %1 kann nicht geschrieben werden").arg(path));
    // The old file is intact, and no temporary file is left beside it.
    QCOMPARE(contents(), old);
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), QStringList{QFileInfo(path).fileName()});
}

void TestProfileFile::firstStartOnFullDiskLeavesNoSettings()
{
#ifdef Q_OS_WIN
    QSKIP("no file size limit for one process");
#endif
    // Both paths point into the temporary folder and are reset to empty right after the call, so
    // later tests do not inherit them.
    Paths::setAppDataDir(m_dir.path());
    Paths::setProgramDir(m_dir.path());
    const std::optional<QString> message =
        writeOnFullDisk(0, [] { FirstStart::createUserSettings(); });
    Paths::setAppDataDir(QString());
    Paths::setProgramDir(QString());
    QVERIFY(message);
    // The message has the form of the write error, starting with "In ".
    QVERIFY(message->startsWith(QLatin1String("In ")));
    // The next start tries again.
    QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("gnupg/gnu.ini"))));
}

QTEST_GUILESS_MAIN(TestProfileFile)
#include "tst_profilefile.moc"
