/*
 * Tests NewKeyLogic. check validates the entries of a new-key form against a keyring listing and
 * returns a message with the field to focus, trimField and umlaute normalise text, and
 * createFileContent builds the batch parameters for key generation. writePrivateFile and
 * FileRemover handle the file holding those parameters. Where rows show the order of the rules,
 * empty fields are reported in field order and the address form is checked before the passphrase
 * length. The file tests each work in their own temporary folder and look at modes, links and
 * cleanup.
 */
#include "NewKeyLogic.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>
#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

using namespace NewKeyLogic;

// These declarations let Field, Entries and Command serve as QTest column types.
Q_DECLARE_METATYPE(NewKeyLogic::Field)
Q_DECLARE_METATYPE(NewKeyLogic::Entries)
Q_DECLARE_METATYPE(Command)

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    // An unreadable file yields a visible marker rather than an empty array, so it cannot match an
    // empty expectation.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    // Truncate ensures that no tail of older, longer data survives, and success needs every byte
    // written.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

#ifndef Q_OS_WIN
unsigned modeOf(const QString& path)
{
    struct stat info
    {
    };
    // lstat reports a link's own mode rather than its target's. A failed call gives 0, which
    // matches no expected mode.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    // The mask keeps the permission, setuid, setgid and sticky bits and drops the file type.
    return info.st_mode & 07777;
}
#endif

Entries valid()
{
    // An entry set that passes every check; the rows change one or two of its fields. The fields
    // run user ID, name, address, address repeat, passphrase and passphrase repeat.
    return {QStringLiteral("4711"),          QStringLiteral("Dr. Max Muster"),
            QStringLiteral("max@praxis.de"), QStringLiteral("max@praxis.de"),
            QStringLiteral("geheim123"),     QStringLiteral("geheim123")};
}

} // namespace

class TestNewKeyLogic : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void check_data();
    void check();
    void trimField_data();
    void trimField();
    void umlaute_data();
    void umlaute();
    void createFileContentIsExact();
    void privateFileIsOwnerOnlyAndReplacesOldOne();
    void privateFileDoesNotFollowLink();
    void privateFileInMissingFolderFails();
    void fileRemoverRemovesOnException();
};

void TestNewKeyLogic::check_data()
{
    QTest::addColumn<Entries>("entries");
    QTest::addColumn<QStringList>("listing");
    QTest::addColumn<QString>("message");
    QTest::addColumn<Field>("focus");

    const QStringList noKeys;
    // The lines mimic a keyring listing. The path line also contains the valid address, which is
    // why the row "any line takes part" finds a duplicate through it and not through a uid line.
    const QStringList keyring = {
        QStringLiteral("/srv/max@praxis.de/gnupg/pubring.gpg"),
        QStringLiteral("------------------------------------"),
        QStringLiteral("pub   2048R/19C6618C 2026-12-12"),
        QStringLiteral("uid                  Dr. Anna Alt (0815) <Anna.Alt@Praxis-Alt.de>"),
        QStringLiteral("uid                  Dr. Jörg Übel <JÖRG@UEBEL.DE>"),
        QStringLiteral("sub   1024g/0A1B2C3D 2026-12-12"),
        QString(),
    };
    const QString empty;

    // With every field empty, the user ID is the first one reported.
    QTest::newRow("all empty") << Entries{} << noKeys
                               << QStringLiteral("edUserID darf nicht leer sein!") << Field::UserID;
    Entries e = valid();
    // Name and address are both empty, and the name, which comes first, is reported.
    e.name.clear();
    e.email.clear();
    QTest::newRow("first empty field wins")
        << e << noKeys << QStringLiteral("edName darf nicht leer sein!") << Field::Name;
    e = valid();
    e.email.clear();
    e.emailRepeat.clear();
    QTest::newRow("empty email") << e << noKeys << QStringLiteral("edEmail darf nicht leer sein!")
                                 << Field::Email;
    e = valid();
    e.emailRepeat.clear();
    QTest::newRow("empty email repeat")
        << e << noKeys << QStringLiteral("edEmailWiederh darf nicht leer sein!")
        << Field::EmailWiederh;
    e = valid();
    e.passphraseRepeat.clear();
    QTest::newRow("empty passphrase repeat")
        << e << noKeys << QStringLiteral("edPasswortWiederh darf nicht leer sein!")
        << Field::PasswortWiederh;
    e = valid();
    e.userId = QStringLiteral(" ");
    // A single blank counts as filled, because check does not trim before testing for empty.
    QTest::newRow("blank is not empty before leaving") << e << noKeys << empty << Field::None;

    e = valid();
    e.emailRepeat = QStringLiteral("Max@praxis.de");
    // The repeat is compared exactly, so a case difference and a trailing blank both count as a
    // mismatch. Focus goes to the first address field.
    QTest::newRow("repeat differs in case")
        << e << noKeys << QStringLiteral("Emailadressen stimmen nicht überein!") << Field::Email;
    e = valid();
    e.emailRepeat = QStringLiteral("max@praxis.de ");
    QTest::newRow("repeat with trailing blank")
        << e << noKeys << QStringLiteral("Emailadressen stimmen nicht überein!") << Field::Email;

    const QString invalid = QStringLiteral("Email-Adresse ist nicht gültig!");
    // These lack, in turn, the at sign, a dot in the domain, a local part, and a label before the
    // domain's dot.
    for (const char* address : {"max.praxis.de", "max@praxis", "@praxis.de", "max@.de"}) {
        e = valid();
        e.email = e.emailRepeat = QString::fromUtf8(address);
        QTest::addRow("invalid %s", address) << e << noKeys << invalid << Field::Email;
    }
    e = valid();
    e.email = e.emailRepeat = QStringLiteral("max@praxis");
    e.passphrase = e.passphraseRepeat = QStringLiteral("kurz");
    QTest::newRow("address checked before passphrase") << e << noKeys << invalid << Field::Email;
    // An address inside surrounding text, a non-ASCII local part, and underscores, hyphens and
    // dots all pass the form check.
    for (const char* address :
         {"Praxis: max@praxis.de (Empfang)", "müller@praxis.de", "a_b-c.d@x-y.z.de"}) {
        e = valid();
        e.email = e.emailRepeat = QString::fromUtf8(address);
        QTest::addRow("accepted %s", address) << e << noKeys << empty << Field::None;
    }

    const QString tooShort = QStringLiteral("Passwort muss min. 8 Zeichen lang sein!");
    e = valid();
    e.passphrase = e.passphraseRepeat = QStringLiteral("1234567");
    // Seven characters fail and eight pass, and an inner blank counts as a character.
    QTest::newRow("7 characters") << e << noKeys << tooShort << Field::Passwort;
    e.passphrase = e.passphraseRepeat = QStringLiteral("12345678");
    QTest::newRow("8 characters") << e << noKeys << empty << Field::None;
    e.passphrase = e.passphraseRepeat = QStringLiteral("1234 678");
    QTest::newRow("8 with a blank inside") << e << noKeys << empty << Field::None;
    e.passphrase = e.passphraseRepeat = QStringLiteral("äöüßäöü");
    // Seven umlauts are 14 bytes in UTF-8 yet still too short, so length is counted in characters,
    // not bytes.
    QTest::newRow("7 umlauts") << e << noKeys << tooShort << Field::Passwort;
    e = valid();
    // The repeat differs only in the case of its first letter. Passphrases compare with case, and
    // focus goes to the first passphrase field.
    e.passphraseRepeat = QStringLiteral("Geheim123");
    QTest::newRow("passphrase mismatch")
        << e << noKeys << QStringLiteral("Passwörter stimmen nicht überein!") << Field::Passwort;

    const QString duplicate =
        QStringLiteral("PulicK Key mit dieselber EMail ist schon vorhandeln!");
    const auto withEmail = [](const char* address) {
        Entries entries = valid();
        entries.email = entries.emailRepeat = QString::fromUtf8(address);
        return entries;
    };
    // The listing is searched without regard to case, umlauts included, and a substring match is
    // enough. An address that is not contained in any line passes, and so does any address when
    // the listing is empty.
    QTest::newRow("on keyring in another case")
        << withEmail("anna.alt@praxis-alt.de") << keyring << duplicate << Field::Email;
    QTest::newRow("inside a longer address")
        << withEmail("alt@praxis-alt.de") << keyring << duplicate << Field::Email;
    QTest::newRow("umlauts lower-cased")
        << withEmail("jörg@uebel.de") << keyring << duplicate << Field::Email;
    QTest::newRow("any line takes part")
        << withEmail("MAX@praxis.de") << keyring << duplicate << Field::Email;
    QTest::newRow("other address")
        << withEmail("anna@praxis-alt.de") << keyring << empty << Field::None;
    QTest::newRow("no listing") << withEmail("anna.alt@praxis-alt.de") << noKeys << empty
                                << Field::None;
}

void TestNewKeyLogic::check()
{
    QFETCH(Entries, entries);
    QFETCH(QStringList, listing);
    QFETCH(QString, message);
    QFETCH(Field, focus);

    const CheckResult result = NewKeyLogic::check(entries, listing);
    QCOMPARE(result.message, message);
    QCOMPARE(result.focus, focus);
    // ok() must hold exactly when the message is empty.
    QCOMPARE(result.ok(), message.isEmpty());
}

void TestNewKeyLogic::trimField_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("trimmed");
    // Leading and trailing whitespace and control characters are removed, including DEL and C1
    // controls, while inner blanks and a no-break space at the edge stay.
    QTest::newRow("blanks only") << QStringLiteral("   ") << QString();
    QTest::newRow("blanks and controls")
        << QStringLiteral("\t x y\x01\r\n") << QStringLiteral("x y");
    QTest::newRow("inner blanks stay")
        << QStringLiteral("geh eim 1") << QStringLiteral("geh eim 1");
    QTest::newRow("C1 control") << QStringLiteral("\u0085abc\u007f") << QStringLiteral("abc");
    QTest::newRow("no-break space stays")
        << QStringLiteral("\u00a0abc") << QStringLiteral("\u00a0abc");
}

void TestNewKeyLogic::trimField()
{
    QFETCH(QString, text);
    QFETCH(QString, trimmed);
    QCOMPARE(NewKeyLogic::trimField(text), trimmed);
}

void TestNewKeyLogic::umlaute_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("result");
    // Each umlaut becomes two letters in the case of the umlaut, so an upper-case one gives two
    // capitals, and ß becomes ss. Other accented letters and the capital sharp s stay as they are.
    QTest::newRow("name") << QStringLiteral("Dr. Jürgen Müßig-Özdemir")
                          << QStringLiteral("Dr. Juergen Muessig-OEzdemir");
    QTest::newRow("all, case kept")
        << QStringLiteral("ÄäÖöÜüß") << QStringLiteral("AEaeOEoeUEuess");
    QTest::newRow("others unchanged")
        << QStringLiteral("Éléonore ẞ 4711") << QStringLiteral("Éléonore ẞ 4711");
    QTest::newRow("empty") << QString() << QString();
}

void TestNewKeyLogic::umlaute()
{
    QFETCH(QString, text);
    QFETCH(QString, result);
    QCOMPARE(NewKeyLogic::umlaute(text), result);
}

void TestNewKeyLogic::createFileContentIsExact()
{
    const Entries entries{QStringLiteral("Ö-4711"),           QStringLiteral("Dr. Jürgen Weiß"),
                          QStringLiteral("jürgen@praxis.de"), QStringLiteral("jürgen@praxis.de"),
                          QStringLiteral("Grüße 2 Alle"),     QStringLiteral("Grüße 2 Alle")};
    // The name and the comment, which holds the user ID, go through umlaute, while the address and
    // the passphrase keep their UTF-8 bytes. Every line ends in CR LF. The literal is split after
    // the last escape because a C++ hex escape would otherwise also swallow the following "e".
    const QByteArray expected = "%echo Generiere Schl\xc3\xbcssel\r\n"
                                "Key-Type: RSA\r\n"
                                "Key-Length: 2048\r\n"
                                "Subkey-Type: ELG-E\r\n"
                                "Subkey-Length: 1024\r\n"
                                "Name-Real: Dr. Juergen Weiss\r\n"
                                "Name-Comment: OE-4711\r\n"
                                "Name-Email: j\xc3\xbcrgen@praxis.de\r\n"
                                "Expire-Date: 0\r\n"
                                "Passphrase: Gr\xc3\xbc\xc3\x9f"
                                "e 2 Alle\r\n"
                                "%commit\r\n"
                                "%echo fertig\r\n";
    QCOMPARE(createFileContent(entries), expected);
}

void TestNewKeyLogic::privateFileIsOwnerOnlyAndReplacesOldOne()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("create.txt"));
    // An older, longer file stands at the path, so the check shows that writePrivateFile replaces
    // it rather than writing over its start.
    QVERIFY(writeFile(path, "an older, longer file from an interrupted run\r\n"));
#ifdef Q_OS_WIN
    // Unix modes mean nothing there; the replacement still counts.
    QVERIFY(writePrivateFile(path, "Passphrase: x\r\n"));
    QCOMPARE(readAll(path), QByteArray("Passphrase: x\r\n"));
#else
    // With the old file at 0666 and the umask at 0, only writePrivateFile itself can bring the
    // mode down to 0600; it may neither keep the old mode nor rely on the umask.
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0666) == 0);

    const mode_t oldMask = ::umask(0);
    // The umask is restored straight after the call, before a failing QVERIFY could return and
    // leave it at 0 for later tests.
    const bool written = writePrivateFile(path, "Passphrase: x\r\n");
    ::umask(oldMask);

    QVERIFY(written);
    QCOMPARE(readAll(path), QByteArray("Passphrase: x\r\n"));
    QCOMPARE(modeOf(path), 0600u);
#endif
}

void TestNewKeyLogic::privateFileDoesNotFollowLink()
{
#ifdef Q_OS_WIN
    QSKIP("symbolic links");
#else
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("elsewhere"));
    const QString path = dir.filePath(QStringLiteral("create.txt"));
    QVERIFY(writeFile(target, "untouched"));
    // path becomes a link to target.
    QVERIFY(QFile::link(target, path));

    // Writing at the link's name puts a regular file there and leaves the link's target untouched.
    QVERIFY(writePrivateFile(path, "secret"));
    QCOMPARE(readAll(target), QByteArray("untouched"));
    QVERIFY(!QFileInfo(path).isSymLink());
    QCOMPARE(readAll(path), QByteArray("secret"));
#endif
}

void TestNewKeyLogic::privateFileInMissingFolderFails()
{
    QTemporaryDir dir;
    // When the folder is missing, the write fails and creates neither the folder nor any stray
    // file.
    QVERIFY(!writePrivateFile(dir.filePath(QStringLiteral("missing/create.txt")), "secret"));
    QVERIFY(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

void TestNewKeyLogic::fileRemoverRemovesOnException()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("create.txt"));
    try {
        // The remover deletes the path when destroyed, here while the throw unwinds, so the secret
        // file is gone once the exception is caught.
        const FileRemover remover(path);
        QVERIFY(writePrivateFile(path, "secret"));
        throw std::runtime_error("interrupted");
    } catch (const std::runtime_error&) {
    }
    QVERIFY(!QFile::exists(path));
}

QTEST_MAIN(TestNewKeyLogic)
#include "tst_newkeylogic.moc"
