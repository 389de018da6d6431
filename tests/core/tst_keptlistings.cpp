// Kept listings read exactly as gpg1 prints them now, and a change made
// behind the program's back (gpg1 on the command line, an option file, the
// date, the language, another gpg) is never answered from what was kept.
#include "Clock.h"
#include "CommandRunner.h"
#include "GpgCommands.h"
#include "KeptListings.h"
#include "ScriptedRunner.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using Kind = KeptListings::Kind;

// What gpg1 writes for `command`, both channels as they come, untouched.
QByteArray rawOutput(const Command& command)
{
    // Both channels are merged so gpg's remarks land among the listing lines in the order gpg
    // writes them. The same environment and child setup as CommandRunner's captured runs makes the
    // comparison fair. A null stdin keeps gpg from waiting on input.
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setProcessEnvironment(CommandRunner::capturedEnvironment());
    process.setStandardInputFile(QProcess::nullDevice());
#ifndef Q_OS_WIN
    process.setChildProcessModifier(CommandRunner::prepareCapturedChild);
#endif
    process.start(command.program(), command.arguments());
    process.waitForFinished(-1);
    return process.readAll();
}

// Turns kept lines back into the bytes gpg printed. A non-empty list gets a line end after its
// last line, and an empty list becomes empty bytes, as from a gpg that printed nothing.
QByteArray asPrinted(const QStringList& lines)
{
#ifdef Q_OS_WIN
    // gpg for Windows ends its lines in CR LF and writes Latin-1.
    return lines.isEmpty()
               ? QByteArray()
               : (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toLatin1();
#else
    return lines.isEmpty() ? QByteArray() : (lines.join(QLatin1Char('\n')) + '\n').toUtf8();
#endif
}

QString fingerprintOf(const QString& home, const QString& key)
{
    // Keeps what follows the first "fpr:::::::::" of gpg1's colon output, up to the next colon:
    // the fingerprint field of the first fpr record. It is empty when there is none.
    return runGpg1(home, {QStringLiteral("--with-colons"), QStringLiteral("--fingerprint"), key})
        .section(QStringLiteral("fpr:::::::::"), 1)
        .section(QLatin1Char(':'), 0, 0);
}

bool writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    // True only when the file opened and every byte was written.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

// Each value is one way the keyring's inputs can change outside KeptListings; makeChange carries
// it out.
enum class Change
{
    None,
    DeleteKeyByGpg,
    ImportKeyByGpg,
    TrustByGpg,
    TrustRewrittenInPlace,
    OptionFile,
    TrustCheckDue,
    NextDay,
    Language,
    OtherGpg
};

} // namespace

class TestKeptListings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void keptListingIsWhatGpgPrints_data();
    void keptListingIsWhatGpgPrints();
    void fingerprintIsWhatTheKeysRunPrints_data();
    void fingerprintIsWhatTheKeysRunPrints();
    void changeBehindTheBackIsNeverAnsweredFromWhatWasKept_data();
    void changeBehindTheBackIsNeverAnsweredFromWhatWasKept();
    void changeWhileGpgListsIsNotKept_data();
    void changeWhileGpgListsIsNotKept();
    void requestJoinsTheBackgroundRunOfTheSameFiles();
    void listingWithRemarksOrAKeyExpiringThatDayIsNotKept_data();
    void listingWithRemarksOrAKeyExpiringThatDayIsNotKept();
    void optionFileNamingAnotherKeyringKeepsNothing();

private:
    GpgCommands gpg() const { return GpgCommands(m_env->progDir(), m_home); }
    void keepAll(KeptListings& listings);
    void makeChange(Change change);

    // A fresh environment per test function, made in init and removed in cleanup.
    std::unique_ptr<TestEnv> m_env;
    QString m_home;
    // The caller's LANGUAGE and LC_ALL, put back in cleanup after tests that switch gpg1 to
    // German.
    QByteArray m_savedLanguage;
    QByteArray m_savedLocale;
};

void TestKeptListings::init()
{
    m_env = std::make_unique<TestEnv>();
    m_home = m_env->root() + QStringLiteral("/home");
    QVERIFY(TestKeys::copyHome(m_home));
    // The home is readable and writable by its owner only. A looser folder can make gpg print a
    // "gpg: " permissions remark, and a listing carrying such a remark is not kept.
    QVERIFY(QFile::setPermissions(m_home, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner));
    m_savedLanguage = qgetenv("LANGUAGE");
    m_savedLocale = qgetenv("LC_ALL");
}

void TestKeptListings::cleanup()
{
    // An unset LANGUAGE is unset again, not left set to an empty value.
    if (m_savedLanguage.isNull())
        qunsetenv("LANGUAGE");
    else
        qputenv("LANGUAGE", m_savedLanguage);
    qputenv("LC_ALL", m_savedLocale);
    // An empty QDateTime goes to Clock::setFixed, replacing any date fixed by the NextDay change.
    Clock::setFixed(QDateTime());
    m_env.reset();
}

// Follows the home until every listing is kept.
void TestKeptListings::keepAll(KeptListings& listings)
{
    // follow starts the background listing. Each kind is then polled for up to 20 s, and once all
    // three are kept, no listing may still be running.
    listings.follow(gpg());
    for (const Kind kind : {Kind::PublicKeys, Kind::SecretKeys, Kind::Fingerprints})
        QTRY_VERIFY_WITH_TIMEOUT(listings.current(gpg(), kind).has_value(), 20000);
    QVERIFY(!listings.isListing());
}

void TestKeptListings::makeChange(Change change)
{
    const QString noPass = TestKeys::keyIdNoPass();
    int exitCode = -1;
    switch (change) {
    case Change::None:
        break;
    case Change::DeleteKeyByGpg:
        // The second pair has no passphrase; gpg1 deletes both halves.
        runGpg1(m_home,
                {QStringLiteral("--batch"), QStringLiteral("--yes"),
                 QStringLiteral("--delete-secret-and-public-key"), fingerprintOf(m_home, noPass)},
                &exitCode);
        QCOMPARE(exitCode, 0);
        break;
    case Change::ImportKeyByGpg: {
        // QFINDTESTDATA gives an empty string when the file is not found, hence the check before
        // importing.
        const QString office = QFINDTESTDATA("../../resources/demo/gpg/sign_key.asc");
        QVERIFY(!office.isEmpty());
        runGpg1(m_home, {QStringLiteral("--batch"), QStringLiteral("--import"), office}, &exitCode);
        QCOMPARE(exitCode, 0);
        break;
    }
    case Change::TrustByGpg: {
        // gpg1 writes trustdb.gpg in place, locking it with files in the
        // home folder, and sets a trust check due; the listing's trust may change.
        runGpg1(m_home, {QStringLiteral("--import-ownertrust")}, &exitCode,
                fingerprintOf(m_home, noPass).toLatin1() + ":3:\n");
        QCOMPARE(exitCode, 0);
        break;
    }
    case Change::TrustRewrittenInPlace: {
        // Another owner trust, checked, written over trustdb.gpg in place:
        // neither the folder changes nor is a trust check due.
        const QString copy = m_env->root() + QStringLiteral("/trust");
        // gpg1 works on a separate copy, so m_home's trustdb.gpg is touched only by the raw write
        // below and no lock files appear in m_home.
        QVERIFY(TestKeys::copyHome(copy));
        runGpg1(copy, {QStringLiteral("--import-ownertrust")}, &exitCode,
                fingerprintOf(copy, noPass).toLatin1() + ":4:\n");
        QCOMPARE(exitCode, 0);
        runGpg1(copy, {QStringLiteral("--check-trustdb")}, &exitCode);
        QCOMPARE(exitCode, 0);
        QFile checked(copy + QStringLiteral("/trustdb.gpg"));
        QVERIFY(checked.open(QIODevice::ReadOnly));
        const QByteArray trust = checked.readAll();
        QFile trustdb(m_home + QStringLiteral("/trustdb.gpg"));
        QVERIFY(trustdb.open(QIODevice::ReadWrite));
        // The new bytes must differ, or this row would change nothing.
        QVERIFY(trustdb.readAll() != trust);
        QVERIFY(trustdb.seek(0));
        QCOMPARE(trustdb.write(trust), trust.size());
        // The resize cuts off any old tail when the new database is shorter.
        QVERIFY(trustdb.resize(trust.size()));
        break;
    }
    case Change::OptionFile:
        // A new option file is a changed input in the home, and with long key IDs gpg1 also prints
        // the key rows differently.
        QVERIFY(writeFile(m_home + QStringLiteral("/gpg.conf"), "keyid-format long\n"));
        break;
    case Change::TrustCheckDue: {
        // The time of the next trust check, set to the past.
        QFile trustdb(m_home + QStringLiteral("/trustdb.gpg"));
        QVERIFY(trustdb.open(QIODevice::ReadWrite));
        // Four bytes at offset 16 are overwritten in place. The folder keeps the same files, and
        // only the content of trustdb.gpg differs.
        QVERIFY(trustdb.seek(16));
        QCOMPARE(trustdb.write(QByteArray("\x00\x00\x00\x10", 4)), 4);
        break;
    }
    case Change::NextDay:
        // The program's clock moves one day ahead, while gpg1 and the files stay as they were.
        Clock::setFixed(QDateTime::currentDateTimeUtc().addDays(1));
        break;
    case Change::Language:
        // Toggling between "de" and "en" always yields a value other than the current one.
        qputenv("LANGUAGE", qgetenv("LANGUAGE") == "de" ? "en" : "de");
        break;
    case Change::OtherGpg: {
        // The same gpg1 behind a new link is another program to the state.
        const QString link = m_env->progDir() + QStringLiteral("/gpg");
        const QString target = QFile::symLinkTarget(link);
        QVERIFY(QFile::remove(link));
        QVERIFY(QFile::copy(target, link));
        // The copy must stay executable for the owner, or the next listing could not start gpg.
        QVERIFY(QFile::setPermissions(link, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        break;
    }
    }
}

void TestKeptListings::keptListingIsWhatGpgPrints_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("language");
    // An empty language leaves the environment as init found it, and "de" switches gpg1 to German.
    for (const char* language : {"", "de"}) {
        const QByteArray suffix = *language ? QByteArray(" German") : QByteArray();
        QTest::newRow("public" + suffix) << int(Kind::PublicKeys) << QByteArray(language);
        QTest::newRow("secret" + suffix) << int(Kind::SecretKeys) << QByteArray(language);
        QTest::newRow("fingerprints" + suffix) << int(Kind::Fingerprints) << QByteArray(language);
    }
}

void TestKeptListings::keptListingIsWhatGpgPrints()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, language);
#ifdef Q_OS_WIN
    if (!language.isEmpty())
        QSKIP("gpg for Windows speaks English only");
#endif
    if (!language.isEmpty()) {
        qputenv("LANGUAGE", language);
        qputenv("LC_ALL", "de_DE.UTF-8");
    }
    KeptListings listings;
    keepAll(listings);
    const std::optional<QStringList> kept = listings.current(gpg(), Kind(kind));
    QVERIFY(kept);
    const Command command = Kind(kind) == Kind::PublicKeys   ? gpg().listPublicKeys()
                            : Kind(kind) == Kind::SecretKeys ? gpg().listSecretKeys()
                                                             : gpg().listFingerprints();
    // The kept listing must match, byte for byte, what a fresh gpg1 run prints with the same
    // command.
    QCOMPARE(asPrinted(*kept), rawOutput(command));
    // This proves the German locale actually reached gpg1, so the comparison above is not between
    // two English listings.
    if (!language.isEmpty() && Kind(kind) == Kind::Fingerprints)
        QVERIFY(kept->join(QLatin1Char('\n')).contains(QLatin1String("Schl.-Fingerabdruck")));
}

void TestKeptListings::fingerprintIsWhatTheKeysRunPrints_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("fromKept");
    QTest::newRow("first pair") << TestKeys::keyIdWithPass() << true;
    QTest::newRow("second pair") << TestKeys::keyIdNoPass() << true;
    QTest::newRow("lower case") << TestKeys::keyIdNoPass().toLower() << true;
    // An empty key means the subkey's ID is read from the kept public listing at run time.
    QTest::newRow("subkey ID") << QString() << true;
    // What gpg says about a key it lacks belongs to a run.
    QTest::newRow("unknown key") << QStringLiteral("0BADC0DE") << false;
    // Not a key ID: gpg looks for a user ID containing it.
    QTest::newRow("column off") << QStringLiteral("48R/ABCD") << false;
    QTest::newRow("user ID") << QStringLiteral("Mitpass") << false;
}

void TestKeptListings::fingerprintIsWhatTheKeysRunPrints()
{
    QFETCH(QString, key);
    QFETCH(bool, fromKept);
    // German throughout, so the cut is compared with gpg1's German fingerprint output.
    qputenv("LANGUAGE", "de");
    qputenv("LC_ALL", "de_DE.UTF-8");
    KeptListings listings;
    keepAll(listings);
    if (key.isEmpty()) {
        // The subkey's ID is the key ID on the "sub" line of the second pair.
        const QStringList lines = *listings.current(gpg(), Kind::PublicKeys);
        // The last "sub" line wins, and in creation order that is the second pair's.
        for (const QString& line : lines) {
            if (line.startsWith(QLatin1String("sub")))
                key = line.mid(12, 8);
        }
        QVERIFY(!key.isEmpty());
    }
    const std::optional<QStringList> cut = listings.fingerprint(gpg(), key);
    // Only IDs found in the kept listing are answered from it. For anything else, fingerprint
    // gives nothing and the caller must run gpg.
    QCOMPARE(cut.has_value(), fromKept);
    if (cut)
        QCOMPARE(asPrinted(*cut), rawOutput(gpg().fingerprint(key)));
}

void TestKeptListings::changeBehindTheBackIsNeverAnsweredFromWhatWasKept_data()
{
    QTest::addColumn<int>("change");
    // The true rows change files in the home. The others change the trust check time, the date,
    // the language or the program, for which no background relisting is expected unless a trust
    // check shows up.
    QTest::addColumn<bool>("filesChange"); // a new listing follows in the background
    QTest::newRow("key deleted by gpg1") << int(Change::DeleteKeyByGpg) << true;
    QTest::newRow("key imported by gpg1") << int(Change::ImportKeyByGpg) << true;
    QTest::newRow("owner trust set by gpg1") << int(Change::TrustByGpg) << true;
    QTest::newRow("trust database rewritten in place")
        << int(Change::TrustRewrittenInPlace) << true;
    QTest::newRow("gpg.conf written") << int(Change::OptionFile) << true;
    QTest::newRow("trust check due") << int(Change::TrustCheckDue) << false;
    QTest::newRow("next day") << int(Change::NextDay) << false;
    QTest::newRow("other language") << int(Change::Language) << false;
    QTest::newRow("other gpg") << int(Change::OtherGpg) << false;
}

void TestKeptListings::changeBehindTheBackIsNeverAnsweredFromWhatWasKept()
{
    QFETCH(int, change);
    QFETCH(bool, filesChange);
#ifdef Q_OS_WIN
    if (Change(change) == Change::OtherGpg)
        QSKIP("the program folder's gpg is no link to replace");
#endif
    KeptListings listings;
    keepAll(listings);
    const QStringList before = *listings.current(gpg(), Kind::PublicKeys);
    const QString noPass = TestKeys::keyIdNoPass();
    makeChange(Change(change));
    // A failed QVERIFY inside makeChange returns only from makeChange, so the test stops here.
    if (QTest::currentTestFailed())
        return;

    // At once, before the watcher has said anything: nothing kept counts.
    QVERIFY(!listings.current(gpg(), Kind::PublicKeys));
    QVERIFY(!listings.current(gpg(), Kind::SecretKeys));
    QVERIFY(!listings.fingerprint(gpg(), noPass));

    // The next opening runs gpg and shows what it prints now.
    ListingRequest* request = listings.request(gpg(), Kind::PublicKeys, this);
    QSignalSpy ended(request, &ListingRequest::finished);
    QVERIFY(ended.wait(20000));
    const RunResult result = ended.at(0).at(0).value<RunResult>();
    // A trust check that fell due is run and reported by this listing, not
    // by the next; the rows besides gpg's remarks are what gpg1 prints now.
    QStringList rows = result.lines;
    // The "gpg: " remark rows are removed. If any were there, gpg printed a trust check, and the
    // remaining rows must still equal a fresh run.
    rows.erase(
        std::remove_if(rows.begin(), rows.end(),
                       [](const QString& row) { return row.startsWith(QLatin1String("gpg: ")); }),
        rows.end());
    const bool trustChecked = rows.size() != result.lines.size();
    if (Change(change) == Change::TrustByGpg || Change(change) == Change::TrustCheckDue)
        QVERIFY(trustChecked);
    QCOMPARE(asPrinted(rows), rawOutput(gpg().listPublicKeys()));
    // A deleted key's ID must be gone, an import must lengthen the listing, and otherwise, without
    // a trust check, the length stays the same.
    if (Change(change) == Change::DeleteKeyByGpg)
        QVERIFY(!result.lines.join(QLatin1Char('\n')).contains(noPass));
    else if (Change(change) == Change::ImportKeyByGpg)
        QVERIFY(result.lines.size() > before.size());
    else if (!trustChecked)
        QCOMPARE(result.lines.size(), before.size());
    // The request is owned by the caller here, so it is deleted by hand.
    delete request;

    // The secret listing relisted in the background must again be byte for byte what gpg1 prints.
    if (filesChange || trustChecked) {
        // The watcher has the changed keyring listed again in the background.
        QTRY_VERIFY_WITH_TIMEOUT(listings.current(gpg(), Kind::Fingerprints).has_value(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(listings.current(gpg(), Kind::SecretKeys).has_value(), 20000);
        QCOMPARE(asPrinted(*listings.current(gpg(), Kind::SecretKeys)),
                 rawOutput(gpg().listSecretKeys()));
    }
}

void TestKeptListings::changeWhileGpgListsIsNotKept_data()
{
    // The same rows plus a "nothing changed" control. The filesChange column is added but not
    // fetched here.
    changeBehindTheBackIsNeverAnsweredFromWhatWasKept_data();
    QTest::newRow("nothing changed") << int(Change::None) << false;
}

// gpg read the files before they changed under it: what it printed is
// handed to whoever asked, but is no listing of the files as they are now.
void TestKeptListings::changeWhileGpgListsIsNotKept()
{
    QFETCH(int, change);
#ifdef Q_OS_WIN
    if (Change(change) == Change::OtherGpg)
        QSKIP("the program folder's gpg is no link to replace");
#endif
    // The copy's first listing would check the trust database and say so.
    runGpg1(m_home, {QStringLiteral("--list-keys")});
    const QByteArray printed = rawOutput(gpg().listPublicKeys());
    QStringList lines = QString::fromUtf8(printed).split(QLatin1Char('\n'));
    // The split leaves an empty string after the final newline, and it is dropped so the lines
    // match a listing result.
    lines.removeLast();

    // With hold set, the request's gpg job waits (heldCount 1) until releaseOne, and the change
    // falls in between. Its answer is the captured lines with exit code 0.
    ScriptedRunner gpgListing;
    gpgListing.hold = true;
    gpgListing.answer = [&lines](const JobSpec&) { return ScriptedRunner::exited(0, lines); };
    KeptListings listings;
    ListingRequest* request = listings.request(gpg(), Kind::PublicKeys, this);
    QCOMPARE(gpgListing.heldCount(), 1);
    makeChange(Change(change));
    if (QTest::currentTestFailed())
        return;
    QSignalSpy ended(request, &ListingRequest::finished);
    gpgListing.releaseOne();
    // finished is already in the spy right after releaseOne, with no waiting.
    QCOMPARE(ended.size(), 1);
    QCOMPARE(ended.at(0).at(0).value<RunResult>().lines, lines);
    // The lines are handed over either way, but they are kept only when nothing changed while the
    // job was held.
    QCOMPARE(listings.current(gpg(), Kind::PublicKeys).has_value(), Change(change) == Change::None);
    delete request;
}

void TestKeptListings::requestJoinsTheBackgroundRunOfTheSameFiles()
{
#ifdef Q_OS_WIN
    QSKIP("the recording gpg is a shell script");
#endif
    const QString log = m_env->root() + QStringLiteral("/calls.log");
    // The copy's first listing would check the trust database and write it.
    runGpg1(m_home, {QStringLiteral("--list-keys")});
    const QByteArray printed = rawOutput(gpg().listPublicKeys());
    // From here on, each gpg call in the program folder is recorded in the log, one entry per run.
    installRecordingGpg(m_env->progDir(), log);
    KeptListings listings;
    listings.follow(gpg());
    QVERIFY(listings.isListing());
    // Asked for while the background has gpg list the public keys.
    ListingRequest* request = listings.request(gpg(), Kind::PublicKeys, this);
    // The request joins the running background listing instead of starting its own.
    QVERIFY(request->isRunning());
    QSignalSpy ended(request, &ListingRequest::finished);
    QVERIFY(ended.wait(20000));
    QVERIFY(!request->isRunning());
    QCOMPARE(asPrinted(ended.at(0).at(0).value<RunResult>().lines), printed);
    QTRY_VERIFY_WITH_TIMEOUT(listings.current(gpg(), Kind::SecretKeys).has_value(), 20000);
    QTRY_VERIFY(!listings.isListing());
    // The request started no listing of its own beside the background's.
    QStringList listed;
    // The last argument of each call names the listing. Sorted, exactly three calls show one run
    // per kind, none for the request.
    for (const QStringList& call : recordedCalls(log))
        listed.append(call.last());
    listed.sort();
    QCOMPARE(listed, QStringList({QStringLiteral("--fingerprint"), QStringLiteral("--list-keys"),
                                  QStringLiteral("--list-secret-keys")}));

    // Files unchanged: a further request is answered at once, no gpg.
    const qsizetype before = recordedCalls(log).size();
    QVERIFY(listings.current(gpg(), Kind::PublicKeys));
    QTest::qWait(400);
    QCOMPARE(recordedCalls(log).size(), before);
}

void TestKeptListings::listingWithRemarksOrAKeyExpiringThatDayIsNotKept_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("kept");
    // Dates are taken in UTC, as in the NextDay change.
    const QString today = QDateTime::currentDateTimeUtc().date().toString(Qt::ISODate);
    const QString tomorrow =
        QDateTime::currentDateTimeUtc().date().addDays(1).toString(Qt::ISODate);
    const QString header = QStringLiteral("/h/pubring.gpg");
    QTest::newRow("plain") << QStringList{header, QStringLiteral("pub   2048R/1234ABCD ") + today,
                                          QString()}
                           << true;
    // A key expiring tomorrow is kept, while one expiring today is not. Both the German "verfällt"
    // and the English "expires" forms count, on pub and on sub lines.
    QTest::newRow("expires tomorrow")
        << QStringList{header,
                       QStringLiteral("pub   2048R/1234ABCD 2020-01-01 [verfällt: %1]")
                           .arg(tomorrow),
                       QString()}
        << true;
    QTest::newRow("expires today")
        << QStringList{header,
                       QStringLiteral("pub   2048R/1234ABCD 2020-01-01 [verfällt: %1]").arg(today),
                       QString()}
        << false;
    QTest::newRow("subkey expires today, English")
        << QStringList{header, QStringLiteral("pub   2048R/1234ABCD 2020-01-01"),
                       QStringLiteral("sub   2048R/5678ABCD 2020-01-01 [expires: %1]").arg(today),
                       QString()}
        << false;
    // Any line starting with "gpg: " keeps a listing from being kept.
    QTest::newRow("remark of gpg")
        << QStringList{header, QStringLiteral("gpg: \"Trust-DB\" wird überprüft")} << false;
}

void TestKeptListings::listingWithRemarksOrAKeyExpiringThatDayIsNotKept()
{
#ifdef Q_OS_WIN
    QSKIP("the fake gpg is a shell script");
#endif
    QFETCH(QStringList, lines);
    QFETCH(bool, kept);
    // A gpg that prints the given lines and ends with 0.
    const QString printed = m_env->root() + QStringLiteral("/printed.txt");
    QVERIFY(writeFile(printed, asPrinted(lines)));
    const QString fake = m_env->progDir() + QStringLiteral("/gpg");
    // The old gpg entry is removed first. Writing through a symlink would overwrite the real gpg1
    // it points to.
    QFile::remove(fake);
    // The script ignores its arguments and prints the file. The path is in single quotes for the
    // shell.
    QVERIFY(writeFile(fake, "#!/bin/sh\nexec cat '" + printed.toUtf8() + "'\n"));
    QVERIFY(QFile::setPermissions(fake, QFileDevice::ReadOwner | QFileDevice::ExeOwner));

    KeptListings listings;
    ListingRequest* request = listings.request(gpg(), Kind::PublicKeys, this);
    QSignalSpy ended(request, &ListingRequest::finished);
    QVERIFY(ended.wait(20000));
    // The requester gets the lines as printed in every row, kept or not.
    QCOMPARE(ended.at(0).at(0).value<RunResult>().lines, lines);
    QCOMPARE(listings.current(gpg(), Kind::PublicKeys).has_value(), kept);
}

void TestKeptListings::optionFileNamingAnotherKeyringKeepsNothing()
{
    // Changes to a further keyring would go unseen.
    const QString other = m_env->root() + QStringLiteral("/other.gpg");
    QVERIFY(writeFile(m_home + QStringLiteral("/gpg.conf"),
                      "# keyring in a comment is harmless\n  keyring " + other.toUtf8() + "\n"));
    // A keyring option, even after leading blanks, leaves stateOf empty, so nothing is kept. The
    // same text behind "#" is only a comment.
    QVERIFY(KeptListings::stateOf(gpg()).isEmpty());
    QVERIFY(writeFile(m_home + QStringLiteral("/gpg.conf"), "# keyring " + other.toUtf8() + "\n"));
    QVERIFY(!KeptListings::stateOf(gpg()).isEmpty());
}

QTEST_GUILESS_MAIN(TestKeptListings)
#include "tst_keptlistings.moc"
