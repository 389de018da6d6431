// Listing lines to rows, kinds and key IDs; the context menu's rule.
#include "CommandRunner.h"
#include "GpgCommands.h"
#include "KeyListing.h"
#include "SampleListings.h"
#include "TestEnv.h"
#include "TestJobs.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A key whose ECC subkey gpg1 cannot read lists that subkey with size 0.
const QStringList EccSubkeyListing{
    QStringLiteral("/tmp/bench/pubring.gpg"),
    QStringLiteral("----------------------"),
    QStringLiteral("pub   4096R/7536EF88 2009-06-03"),
    QStringLiteral("uid                  Debian Entwickler <dev@debian.test>"),
    QStringLiteral("sub   0C/7536EF88 2019-01-01"),
    QString(),
};

// One letter per row: p(ub), s(ec), - passive.
QString kinds(const QStringList& lines)
{
    // Maps each line through KeyListing::rowKind to one letter, giving a string as long as the
    // listing.
    QString result;
    for (const QString& line : lines) {
        switch (KeyListing::rowKind(line)) {
        case KeyListing::RowKind::Public:
            result += QLatin1Char('p');
            break;
        case KeyListing::RowKind::Secret:
            result += QLatin1Char('s');
            break;
        case KeyListing::RowKind::Passive:
            result += QLatin1Char('-');
            break;
        }
    }
    return result;
}

QStringList keyIds(const QStringList& lines, int keyGridStart)
{
    // Collects the key ID of each line isKeyRow accepts, read at keyGridStart.
    QStringList ids;
    for (const QString& line : lines) {
        if (KeyListing::isKeyRow(line))
            ids.append(KeyListing::keyId(line, keyGridStart));
    }
    return ids;
}

} // namespace

class TestKeyListing : public QObject
{
    Q_OBJECT

private:
    // One temporary folder for the whole case, holding the copied home that real reads from.
    QTemporaryDir m_dir;
    QString m_home;

private Q_SLOTS:
    void initTestCase()
    {
        m_home = m_dir.filePath(QStringLiteral("home"));
        QVERIFY(TestKeys::copyHome(m_home));
    }

    void rowsAndKinds_data()
    {
        QTest::addColumn<QStringList>("listing");
        QTest::addColumn<QString>("expectedKinds");
        QTest::addColumn<QStringList>("expectedIds");

        const QString withPass = TestKeys::keyIdWithPass();
        const QString noPass = TestKeys::keyIdNoPass();
        // Runs gpg1 on the copied home with one option. Splitting the output leaves an empty
        // string after the last newline, which is dropped.
        const auto real = [this](const char* option) {
            QStringList lines = runGpg1(m_home, {QLatin1String(option)}).split(QLatin1Char('\n'));
            if (lines.last().isEmpty())
                lines.removeLast();
            return lines;
        };
        // Key order on the keyring is creation order.
        QTest::newRow("gpg1 public")
            << real("--list-keys") << "--p---p---" << QStringList{withPass, noPass};
        QTest::newRow("gpg1 secret")
            << real("--list-secret-keys") << "--s---s---" << QStringList{withPass, noPass};
        QTest::newRow("german public")
            << GermanPublicListing << "--p---" << QStringList{QStringLiteral("EC6064D0")};
        QTest::newRow("german secret, trust check merged")
            << GermanSecretListing << "--s-------" << QStringList{QStringLiteral("EC6064D0")};
        // A subkey of size 0 is still a passive row, and it yields no second ID.
        QTest::newRow("subkey of size 0")
            << EccSubkeyListing << "--p---" << QStringList{QStringLiteral("7536EF88")};
        // A warning ahead of the header is passive too and only shifts the rows.
        QTest::newRow("warning before the header")
            << QStringList{QStringLiteral("gpg: WARNING: unsafe permissions on homedir"),
                           QStringLiteral("/h/pubring.gpg"), QStringLiteral("--------------"),
                           QStringLiteral("pub   2048R/19C6618C 2026-12-12")}
            << "---p" << QStringList{QStringLiteral("19C6618C")};
    }
    void rowsAndKinds()
    {
        QFETCH(QStringList, listing);
        QFETCH(QString, expectedKinds);
        QFETCH(QStringList, expectedIds);
        QCOMPARE(kinds(listing), expectedKinds);
        // Column 13, as in the keyId rows below.
        QCOMPARE(keyIds(listing, 13), expectedIds);
    }

    void keyId_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("keyGridStart");
        QTest::addColumn<QString>("expected");
        const QString line = QStringLiteral("pub   2048R/D129FFF8 2026-12-12");
        // "pub   2048R/" is twelve characters, so 1-based column 13 starts the ID and eight
        // characters are taken.
        QTest::newRow("column 13") << line << 13 << "D129FFF8";
        // A column of 0, below 1 or of 1 all read from the line's start: "pub   20".
        QTest::newRow("setting missing") << line << 0 << "pub   20";
        QTest::newRow("below 1") << line << -4 << "pub   20";
        QTest::newRow("column 1") << line << 1 << "pub   20";
        // A line that ends early gives what is left, and one ending before the column gives an
        // empty string.
        QTest::newRow("line ends early") << QStringLiteral("pub   2048R/D12") << 13 << "D12";
        QTest::newRow("line ends before") << QStringLiteral("pub") << 13 << "";
        // "sub   0C/" is nine characters, so the ID starts at column 10.
        QTest::newRow("size 0 subkey") << QStringLiteral("sub   0C/7536EF88") << 10 << "7536EF88";
    }
    void keyId()
    {
        QFETCH(QString, line);
        QFETCH(int, keyGridStart);
        QFETCH(QString, expected);
        QCOMPARE(KeyListing::keyId(line, keyGridStart), expected);
    }

    // Entries in menu order: change passphrase, delete, public export,
    // private export, fingerprint; "-" for no menu at all.
    void contextMenu_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("keyGridStart");
        QTest::addColumn<QString>("enabled");
        // A pub row offers public export and fingerprint, and a sec row offers passphrase change,
        // delete and private export. Rows of any other kind open no menu.
        QTest::newRow("pub") << "pub   2048R/D129FFF8 2026-12-12" << 13 << "00101";
        QTest::newRow("sec") << "sec   2048R/D129FFF8 2026-12-12" << 13 << "11010";
        QTest::newRow("uid") << "uid                  Dr. Test" << 13 << "-";
        QTest::newRow("sub") << "sub   1024g/B19B1666 2026-12-12" << 13 << "-";
        QTest::newRow("ssb") << "ssb   1024g/B19B1666 2026-12-12" << 13 << "-";
        QTest::newRow("empty") << "" << 13 << "-";
        QTest::newRow("keyring path") << "/home/p/.config/gnupg/pubring.gpg" << 13 << "-";
        // These two key IDs open no menu at column 13. With KeyGridStart 0 the ID is read from
        // column 1 as "pub   20", so the pub row's usual menu opens.
        QTest::newRow("operator pub") << "pub   2048R/5E1F0C2B 2020-01-01" << 13 << "-";
        QTest::newRow("operator sec") << "sec   2048R/7D3A9E04 2020-01-01" << 13 << "-";
        QTest::newRow("operator key, KeyGridStart missing")
            << "pub   2048R/5E1F0C2B 2020-01-01" << 0 << "00101";
    }
    void contextMenu()
    {
        QFETCH(QString, line);
        QFETCH(int, keyGridStart);
        QFETCH(QString, enabled);
        const KeyListing::MenuState menu = KeyListing::contextMenu(line, keyGridStart);
        if (enabled == QLatin1String("-")) {
            QVERIFY(!menu.opens);
            return;
        }
        QVERIFY(menu.opens);
        // Five 0/1 digits in menu order, compared as one string.
        const QString actual = QString::number(menu.changePwd) + QString::number(menu.deleteKey) +
                               QString::number(menu.publicKeyExport) +
                               QString::number(menu.privateKeyExport) +
                               QString::number(menu.fingerprint);
        QCOMPARE(actual, enabled);
    }

    void listingRows_data()
    {
        QTest::addColumn<QStringList>("previous");
        QTest::addColumn<QStringList>("output");
        QTest::addColumn<bool>("secret");
        QTest::addColumn<QStringList>("expected");
        const QStringList shown{QStringLiteral("/h/pubring.gpg"), QStringLiteral("-----"),
                                QStringLiteral("pub   2048R/D129FFF8 2026-12-12")};
        QTest::newRow("public, lines")
            << shown << GermanPublicListing << false << GermanPublicListing;
        // An empty public run keeps only the previous first row. An empty secret run gives one
        // empty row, and a secret run's single line is shown as it is.
        QTest::newRow("public, nothing printed keeps row 0")
            << shown << QStringList() << false << QStringList{shown.first()};
        QTest::newRow("secret, nothing printed")
            << shown << QStringList() << true << QStringList{QString()};
        QTest::newRow("secret, one line") << shown << QStringList{QStringLiteral("gpg: Fehler")}
                                          << true << QStringList{QStringLiteral("gpg: Fehler")};
    }
    void listingRows()
    {
        QFETCH(QStringList, previous);
        QFETCH(QStringList, output);
        QFETCH(bool, secret);
        QFETCH(QStringList, expected);
        QCOMPARE(KeyListing::listingRows(previous, output, secret), expected);
    }

    // A listing that changed under the window: the row the user was on is
    // found again by its key, not by its place.
    void rowAfterChange_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<int>("expected");
        const QString path = QStringLiteral("/h/secring.gpg");
        const QString dashes = QStringLiteral("--------------");
        const QString first = QStringLiteral("sec   2048R/D129FFF8 2026-12-12");
        const QString firstUid = QStringLiteral("uid                  Dr. Test Mitpass");
        const QString second = QStringLiteral("sec   2048R/0BADC0DE 2026-12-12");
        const QString secondUid = QStringLiteral("uid                  Dr. Test Ohnepass");
        const QString added = QStringLiteral("sec   2048R/12345678 2026-12-12");
        const QString renamed = QStringLiteral("uid                  Dr. Test Neuname");
        // Before: path, dashes, first, its uid, "", second, its uid, "".
        const QStringList addedFirst{path,      dashes,    added,    QStringLiteral("uid   Neu"),
                                     QString(), first,     firstUid, QString(),
                                     second,    secondUid, QString()};
        const QStringList firstGone{path, dashes, second, secondUid, QString()};
        const QStringList secondRenamed{path,      dashes, first,   firstUid,
                                        QString(), second, renamed, QString()};
        // The added block of three rows (key, uid, empty) before the first key moves the second
        // key from row 5 to 8, and its uid and end row move with it.
        QTest::newRow("key row moved down") << 5 << addedFirst << 8;
        QTest::newRow("its uid row moved with it") << 6 << addedFirst << 9;
        QTest::newRow("block's end moved with it") << 7 << addedFirst << 10;
        // Rows of a key no longer listed map to -1.
        QTest::newRow("key gone") << 2 << firstGone << -1;
        QTest::newRow("uid of a gone key") << 3 << firstGone << -1;
        QTest::newRow("key moved up") << 5 << firstGone << 2;
        // A uid row whose text changed maps to its key's row, 5.
        QTest::newRow("changed uid row: its key") << 6 << secondRenamed << 5;
        // The path row keeps row 0 only while the header text is the same.
        QTest::newRow("path row") << 0 << firstGone << 0;
        QTest::newRow("header changed") << 0 << QStringList{QStringLiteral("/x/secring.gpg")} << -1;
        QTest::newRow("no row") << -1 << firstGone << -1;
        // Same ID but a pub row, so it is not the secret key the user was on.
        QTest::newRow("public row is not the secret key")
            << 2 << QStringList{path, dashes, QStringLiteral("pub   2048R/D129FFF8 2026-12-12")}
            << -1;
    }
    void rowAfterChange()
    {
        QFETCH(int, row);
        QFETCH(QStringList, after);
        QFETCH(int, expected);
        const QStringList before{
            QStringLiteral("/h/secring.gpg"),
            QStringLiteral("--------------"),
            QStringLiteral("sec   2048R/D129FFF8 2026-12-12"),
            QStringLiteral("uid                  Dr. Test Mitpass"),
            QString(),
            QStringLiteral("sec   2048R/0BADC0DE 2026-12-12"),
            QStringLiteral("uid                  Dr. Test Ohnepass"),
            QString(),
        };
        QCOMPARE(KeyListing::rowAfterChange(before, row, after, 13), expected);
    }

    // The drawing rules: what each cell shows before and after the first
    // listing that filled the grid.
    void umlautsUnderAnyLocale_data();
    void umlautsUnderAnyLocale();
    void bidiControlsShownVisibly();
};

void TestKeyListing::umlautsUnderAnyLocale_data()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::newRow("C") << QByteArray("C");
    QTest::newRow("POSIX") << QByteArray("POSIX");
    QTest::newRow("German UTF-8") << QByteArray("de_DE.UTF-8");
    QTest::newRow("German Latin-1") << QByteArray("de_DE.ISO-8859-1");
}

// gpg1 prints user IDs in the charset of the locale; the list must show
// them right whatever the practice's computer is set to.
void TestKeyListing::umlautsUnderAnyLocale()
{
    QFETCH(QByteArray, locale);
#ifdef Q_OS_WIN
    // gpg for Windows knows no locales and writes Latin-1: one row says all.
    if (locale != "POSIX")
        QSKIP("no locales there");
#endif
    // The static folder keeps the generated key and the gpg link across the four rows. Generation
    // runs only while pubring.gpg is missing.
    static QTemporaryDir dir;
    const QString home = dir.filePath(QStringLiteral("umlaut"));
    if (!QFile::exists(home + QStringLiteral("/pubring.gpg"))) {
        QVERIFY(QDir().mkpath(home));
        QFile::setPermissions(home, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                        QFileDevice::ExeOwner);
        int code = -1;
        // Unattended key generation with a user ID holding umlauts and ß, fed to gpg1 as UTF-8 on
        // stdin.
        runGpg1(home, {QStringLiteral("--batch"), QStringLiteral("--gen-key")}, &code,
                QStringLiteral("Key-Type: RSA\nKey-Length: 1024\nName-Real: Dr. Jürgen Müßig\n"
                               "Name-Email: praxis@example.de\nExpire-Date: 0\n%commit\n")
                    .toUtf8());
        QCOMPARE(code, 0);
#ifdef Q_OS_WIN
        // A link there is a shortcut, which no program can start: a copy.
        QVERIFY(QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/gpg/gpg.exe"),
                            dir.filePath(QStringLiteral("gpg.exe"))));
#else
        // A link named gpg in the folder lets GpgCommands(dir.path(), ...) start gpg1 as its
        // program.
        QVERIFY(QFile::link(QStandardPaths::findExecutable(QStringLiteral("gpg1")),
                            dir.filePath(QStringLiteral("gpg"))));
#endif
    }
    const QByteArray saved = qgetenv("LC_ALL");
    // LC_ALL changes only around the listing, so other tests keep the caller's locale.
    qputenv("LC_ALL", locale);
    const RunResult listing = runCaptured(GpgCommands(dir.path(), home).listPublicKeys());
    qputenv("LC_ALL", saved);
    QVERIFY(listing.succeeded());
    // On failure, the whole listing is printed to show how the user ID came out.
    QVERIFY2(listing.lines.join(QLatin1Char('\n')).contains(QStringLiteral("Dr. Jürgen Müßig")),
             qPrintable(listing.lines.join(QLatin1Char('\n'))));
}

void TestKeyListing::bidiControlsShownVisibly()
{
    // U+202E and U+202C reorder the text on screen; visibleText must write both out as "<U+XXXX>".
    const QString spoofed =
        QStringLiteral("uid                  Praxis \u202Eexe.live\u202C <a@b.de>");
    QCOMPARE(KeyListing::visibleText(spoofed),
             QStringLiteral("uid                  Praxis <U+202E>exe.live<U+202C> <a@b.de>"));
}

QTEST_MAIN(TestKeyListing)
#include "tst_keylisting.moc"
