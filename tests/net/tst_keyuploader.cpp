#include "HttpKeyUploadService.h"
#include "KeyUploader.h"
#include "Log.h"
#include "NetFixtures.h"
#include "QuotedPrintable.h"
#include "Scrambler.h"
#include "Settings.h"
#include "TestEnv.h"
#include "TestFiles.h"

#include <QCryptographicHash>

#include <QtTest>

#include <dlfcn.h>

#include <optional>

namespace {

// One HTTP request as it arrived at the server.
struct HttpRequest
{
    QByteArray requestLine;
    QList<QByteArray> headerLines;
    QByteArray body;

    QList<QByteArray> values(const QByteArray& name) const
    {
        QList<QByteArray> found;
        for (const QByteArray& line : headerLines) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower())
                found << line.mid(colon + 1).trimmed();
        }
        return found;
    }
};

std::optional<HttpRequest> parseRequest(const QByteArray& raw)
{
    const qsizetype headEnd = raw.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return std::nullopt;
    HttpRequest request;
    QList<QByteArray> lines = raw.left(headEnd).split('\n');
    for (QByteArray& line : lines)
        line.chop(line.endsWith('\r') ? 1 : 0);
    request.requestLine = lines.takeFirst();
    request.headerLines = lines;
    request.body = raw.mid(headEnd + 4);
    return request;
}

struct Part
{
    QList<QByteArray> headerLines;
    QByteArray body;
};

// Splits a multipart body byte-exactly; nothing on any failure.
QList<Part> parseMultipart(const QByteArray& body, const QByteArray& boundary)
{
    const QByteArray delimiter = "--" + boundary;
    if (!body.startsWith(delimiter + "\r\n"))
        return {};
    QList<Part> parts;
    qsizetype pos = delimiter.size() + 2;
    for (;;) {
        const qsizetype next = body.indexOf("\r\n" + delimiter, pos);
        if (next < 0)
            return {};
        const QByteArray bytes = body.mid(pos, next - pos);
        const qsizetype headEnd = bytes.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return {};
        parts.append(Part{bytes.left(headEnd).split('\n'), bytes.mid(headEnd + 4)});
        for (QByteArray& line : parts.last().headerLines)
            line.chop(line.endsWith('\r') ? 1 : 0);
        const qsizetype after = next + 2 + delimiter.size();
        if (body.mid(after) == "--\r\n")
            return parts;
        if (body.mid(after, 2) != "\r\n")
            return {};
        pos = after + 2;
    }
}

// Python's own quoted-printable decoder, as a second opinion on ours.
QByteArray decodeWithPython(const QByteArray& encoded)
{
    QProcess python;
    python.start(python3(), {QStringLiteral("-c"),
                             QStringLiteral("import sys, binascii; sys.stdout.buffer.write("
                                            "binascii.a2b_qp(sys.stdin.buffer.read()))")});
    python.write(encoded);
    python.closeWriteChannel();
    python.waitForFinished(30000);
    return python.readAllStandardOutput();
}

} // namespace

class TestKeyUploader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void sendsAtOnceAfterLoadingAhead();

    void authKeyChangesWithTheHour();
    void authKeyFollowsLocalTime_data();
    void authKeyFollowsLocalTime();
    void proxySettingsReachTheRequest_data();
    void proxySettingsReachTheRequest();
    void logsEachSendWithoutSecrets();
    void quotedPrintable_data();
    void quotedPrintable();
    void quotedPrintableDecodesBack_data();
    void quotedPrintableDecodesBack();

    void sendsTheFormOnTheWire_data();
    void sendsTheFormOnTheWire();
    void reply_data();
    void reply();
    void replyCharset_data();
    void replyCharset();
    void runsInTheEventLoopAndCancelsOnDestruction();
    void boundsTheReply_data();
    void boundsTheReply();
    void cancelEndsTheTransfer();
    void proxyRoutes();
    void https_data();
    void https();

private:
    UploadRequest request(const QString& uploadUrl) const;
    std::optional<UploadResult> sendAndWait(KeyUploader& uploader, const UploadRequest& request);
    std::optional<HttpRequest> received(ScriptServer& server, const QString& recordDir,
                                        const QString& path);

    QTemporaryDir m_dir;
    QString m_keyFile;
    QString m_record;
    ScriptServer m_server;
    TestPki m_pki;
    int m_wireSends = 0;
};

void TestKeyUploader::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY2(!python3().isEmpty(), "python3 is needed for the test servers");
    m_record = m_dir.filePath(QStringLiteral("http"));
    QVERIFY(QDir().mkpath(m_record));
    QVERIFY2(m_server.start({QStringLiteral("serve"), QStringLiteral("--record"), m_record}),
             qPrintable(m_server.error()));
    m_keyFile = m_dir.filePath(QStringLiteral("ABCD1234_pubkey.asc"));
    QVERIFY(writeFile(m_keyFile, "-----BEGIN PGP PUBLIC KEY BLOCK-----\n...\n"));
}

void TestKeyUploader::sendsAtOnceAfterLoadingAhead()
{
    // First in the program: nothing has loaded libcurl yet.
    QVERIFY(!dlopen("libcurl.so.4", RTLD_NOW | RTLD_NOLOAD));
    KeyUploader::loadLibraryAhead();
    KeyUploader::loadLibraryAhead();
    // A send right away waits only for what is still loading.
    KeyUploader uploader;
    const auto result = sendAndWait(uploader, request(m_server.base() + QStringLiteral("/german")));
    QVERIFY(result);
    QVERIFY(result->ok);
    QCOMPARE(result->replyText(), QStringLiteral("Schlüssel empfangen"));
    void* const loaded = dlopen("libcurl.so.4", RTLD_NOW | RTLD_NOLOAD);
    QVERIFY(loaded);
    dlclose(loaded);
}

UploadRequest TestKeyUploader::request(const QString& uploadUrl) const
{
    UploadRequest r;
    r.uploadUrl = uploadUrl;
    r.arz = QStringLiteral("12345");
    r.version = QStringLiteral("2.1");
    r.userId = QStringLiteral("Dr. Test <test@praxis.test>");
    r.keyFilePath = m_keyFile;
    r.now = QDateTime(QDate(2019, 1, 5), QTime(8, 30));
    return r;
}

std::optional<UploadResult> TestKeyUploader::sendAndWait(KeyUploader& uploader,
                                                         const UploadRequest& request)
{
    QSignalSpy spy(&uploader, &KeyUploader::finished);
    if (!uploader.send(request) || !spy.wait(60000) || spy.size() != 1)
        return std::nullopt;
    return spy.at(0).at(0).value<UploadResult>();
}

std::optional<HttpRequest> TestKeyUploader::received(ScriptServer& server, const QString& recordDir,
                                                     const QString& path)
{
    const int number = server.waitForRequest(path);
    if (number == 0)
        return std::nullopt;
    return parseRequest(readFile(QDir(recordDir).filePath(QStringLiteral("%1.raw").arg(number))));
}

void TestKeyUploader::authKeyChangesWithTheHour()
{
    const QDate day(2019, 1, 5);
    // MD5 of "0501201908": day, month, year and hour.
    QCOMPARE(authKey(QDateTime(day, QTime(8, 0))),
             QStringLiteral("EFA07633EC91C128FB7DD847FE616227"));
    QCOMPARE(authKey(QDateTime(day, QTime(8, 59, 59))), authKey(QDateTime(day, QTime(8, 0))));
    // 24-hour clock: 14 o'clock is not 2 o'clock.
    QCOMPARE(authKey(QDateTime(day, QTime(14, 59))),
             QStringLiteral("3952E398952053C99BBEB4B0627E7556"));
    QVERIFY(authKey(QDateTime(day, QTime(14, 59))) != authKey(QDateTime(day, QTime(15, 0))));
    QCOMPARE(authKey(QDateTime(QDate(2018, 12, 9), QTime(14, 35))),
             QStringLiteral("24DF8219D1802B5C32CCB5903E5FE46B"));
}

void TestKeyUploader::quotedPrintable_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("encoded");

    QTest::newRow("plain") << QByteArray("12345_2.1") << QByteArray("12345_2.1");
    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("umlaut") << QString::fromUtf8("Dr. Müller").toUtf8()
                            << QByteArray("Dr. M=C3=BCller");
    QTest::newRow("equals sign") << QByteArray("a=b") << QByteArray("a=3Db");
    QTest::newRow("inner blanks stay") << QByteArray("a \tb") << QByteArray("a \tb");
    QTest::newRow("blank at the end") << QByteArray("ab ") << QByteArray("ab=20");
    QTest::newRow("tab at the end") << QByteArray("ab\t") << QByteArray("ab=09");
    QTest::newRow("line break") << QByteArray("a\r\nb\n") << QByteArray("a=0D=0Ab=0A");
    QTest::newRow("76 fit on one line") << QByteArray(76, 'x') << QByteArray(76, 'x');
    QTest::newRow("77 break softly")
        << QByteArray(77, 'x') << QByteArray(75, 'x') + "=\r\n" + QByteArray(2, 'x');
    // An encoded octet is never split by a soft break.
    QTest::newRow("octet at the edge")
        << QByteArray(74, 'x') + "\xfc" + "y" << QByteArray(74, 'x') + "=\r\n=FCy";
}

void TestKeyUploader::quotedPrintable()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, encoded);
    QCOMPARE(::quotedPrintable(input), encoded);
}

void TestKeyUploader::quotedPrintableDecodesBack_data()
{
    QTest::addColumn<QByteArray>("input");
    QByteArray everyByte;
    for (int i = 0; i < 256; ++i)
        everyByte += char(i);
    QTest::newRow("every byte value") << everyByte + everyByte;
    QTest::newRow("long umlaut text")
        << QString::fromUtf8("Praxis Dr. Jürgen Schäfer-Öztürk, Große Straße 12 — ")
               .repeated(5)
               .toUtf8();
    QTest::newRow("blanks before breaks") << QByteArray("word ").repeated(40);
}

void TestKeyUploader::quotedPrintableDecodesBack()
{
    QFETCH(QByteArray, input);
    const QByteArray encoded = ::quotedPrintable(input);
    for (const QByteArray& line : encoded.split('\n')) {
        QVERIFY2(line.size() <= 77, line.constData()); // 76 and the CR
        for (const char c : line)
            QVERIFY(c == '\r' || c == '\t' || (c >= 32 && c <= 126));
        QVERIFY(!line.endsWith(" ") && !line.endsWith(" \r"));
    }
    QCOMPARE(decodeWithPython(encoded), input);
}

void TestKeyUploader::sendsTheFormOnTheWire_data()
{
    QTest::addColumn<QByteArray>("keyBytes");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QByteArray>("firma");

    QByteArray everyByte;
    for (int round = 0; round < 4; ++round)
        for (int i = 0; i < 256; ++i)
            everyByte += char(i);
    QTest::newRow("every byte value")
        << everyByte << QStringLiteral("2.1") << QByteArray("12345_2.1");
    // Above 1 MiB curl would otherwise ask for 100-continue.
    QByteArray large(3 * 512 * 1024, '\0');
    for (qsizetype i = 0; i < large.size(); ++i)
        large[i] = char((i * 7 + i / 256) & 0xFF);
    QTest::newRow("large file, no version") << large << QString() << QByteArray("12345_");
}

void TestKeyUploader::sendsTheFormOnTheWire()
{
    QFETCH(QByteArray, keyBytes);
    QFETCH(QString, version);
    QFETCH(QByteArray, firma);

    const QString keyFile = m_dir.filePath(QStringLiteral("1A2B3C4D_pubkey.asc"));
    QVERIFY(writeFile(keyFile, keyBytes));
    const QString base = QStringLiteral("/wire%1").arg(++m_wireSends);
    UploadRequest r = request(m_server.base() + base);
    r.version = version;
    r.keyFilePath = keyFile;
    r.userId = QString::fromUtf8(" \t Dr. Müller <mueller@praxis.test>\r\n");

    KeyUploader uploader;
    const auto result = sendAndWait(uploader, r);
    QVERIFY(result);
    QVERIFY2(result->ok, qPrintable(result->error));
    const QString path = base + QStringLiteral("/upload.php");
    const auto http = received(m_server, m_record, path);
    QVERIFY(http);

    QCOMPARE(http->requestLine, "POST " + path.toUtf8() + " HTTP/1.1");
    QCOMPARE(http->values("Accept"), QList<QByteArray>{"text/html,*/*"});
    QCOMPARE(http->values("User-Agent"),
             QList<QByteArray>{"Mozilla/3.0 (compatible; Indy Library)"});
    QCOMPARE(http->values("Content-Length"),
             QList<QByteArray>{QByteArray::number(http->body.size())});
    QVERIFY(http->values("Expect").isEmpty());
    QVERIFY(http->values("Transfer-Encoding").isEmpty());
    QVERIFY(http->values("Proxy-Authorization").isEmpty());

    const QList<QByteArray> contentType = http->values("Content-Type");
    QCOMPARE(contentType.size(), 1);
    const QByteArray prefix = "multipart/form-data; boundary=";
    QVERIFY2(contentType.first().startsWith(prefix), contentType.first().constData());
    const QList<Part> parts = parseMultipart(http->body, contentType.first().mid(prefix.size()));
    QCOMPARE(parts.size(), 4);

    const auto textPart = [](const char* name) {
        return QList<QByteArray>{QByteArray("Content-Disposition: form-data; name=\"") + name + '"',
                                 "Content-Type: text/plain",
                                 "Content-Transfer-Encoding: quoted-printable"};
    };
    QCOMPARE(parts[0].headerLines, textPart("AuthKey"));
    QCOMPARE(parts[0].body, QByteArray("EFA07633EC91C128FB7DD847FE616227"));
    QCOMPARE(parts[1].headerLines, textPart("Firma"));
    QCOMPARE(parts[1].body, firma);
    QCOMPARE(parts[2].headerLines, textPart("UserId"));
    QCOMPARE(parts[2].body, QByteArray("Dr. M=C3=BCller <mueller@praxis.test>"));
    QCOMPARE(
        parts[3].headerLines,
        (QList<QByteArray>{
            "Content-Disposition: form-data; name=\"KeyFile\"; filename=\"1A2B3C4D_pubkey.asc\"",
            "Content-Type: application/octet-stream", "Content-Transfer-Encoding: binary"}));
    QVERIFY(parts[3].body == keyBytes);
}

void TestKeyUploader::authKeyFollowsLocalTime_data()
{
    QTest::addColumn<qint64>("utcSeconds");
    QTest::addColumn<QString>("utcStamp");
    QTest::addColumn<QString>("berlinStamp");

    const auto utc = [](int y, int mo, int d, int h, int mi, int s) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC).toSecsSinceEpoch();
    };
    QTest::newRow("winter") << utc(2019, 1, 5, 7, 30, 0) << "0501201907"
                            << "0501201908";
    // Berlin goes from 02:00 CET to 03:00 CEST at 01:00 UTC.
    QTest::newRow("before spring change") << utc(2019, 3, 31, 0, 59, 59) << "3103201900"
                                          << "3103201901";
    QTest::newRow("after spring change") << utc(2019, 3, 31, 1, 0, 0) << "3103201901"
                                         << "3103201903";
    QTest::newRow("summer, day before in UTC") << utc(2019, 7, 31, 22, 15, 0) << "3107201922"
                                               << "0108201900";
    // Back from 03:00 CEST to 02:00 CET at 01:00 UTC: the hour 02 twice.
    QTest::newRow("autumn, first 02 o'clock") << utc(2019, 10, 27, 0, 30, 0) << "2710201900"
                                              << "2710201902";
    QTest::newRow("autumn, second 02 o'clock") << utc(2019, 10, 27, 1, 30, 0) << "2710201901"
                                               << "2710201902";
}

// The key is made from the local clock, as the office's server makes it.
// ctest runs this under UTC and again under TZ=Europe/Berlin.
void TestKeyUploader::authKeyFollowsLocalTime()
{
    QFETCH(qint64, utcSeconds);
    QFETCH(QString, utcStamp);
    QFETCH(QString, berlinStamp);

    const QDateTime instant = QDateTime::fromSecsSinceEpoch(utcSeconds, Qt::UTC);
    const QByteArray zone = qgetenv("TZ");
    QString stamp;
    if (zone == "Europe/Berlin") {
        // Without the zone's data Berlin would silently be UTC.
        QVERIFY(QDateTime(QDate(2019, 7, 1), QTime(12, 0)).offsetFromUtc() == 7200);
        stamp = berlinStamp;
    } else if (zone.isEmpty() || zone == "UTC" || zone == ":UTC") {
        if (QDateTime::currentDateTime().offsetFromUtc() != 0)
            QSKIP("the machine's own zone is neither UTC nor Europe/Berlin");
        stamp = utcStamp;
    } else {
        QSKIP("run under UTC or TZ=Europe/Berlin");
    }
    const QString expected = QString::fromLatin1(
        QCryptographicHash::hash(stamp.toLatin1(), QCryptographicHash::Md5).toHex().toUpper());
    QCOMPARE(authKey(instant), expected);
    QCOMPARE(authKey(instant.toLocalTime()), expected);
}

void TestKeyUploader::proxySettingsReachTheRequest_data()
{
    QTest::addColumn<bool>("useProxy");
    QTest::newRow("proxy on") << true;
    QTest::newRow("proxy off") << false;
}

// What the options store, as one send reads it: the switch decides, and the
// password goes out unscrambled.
void TestKeyUploader::proxySettingsReachTheRequest()
{
    QFETCH(bool, useProxy);
    TestEnv env;
    Settings::setUploadUrl(QStringLiteral("http://127.0.0.1:9/amt"));
    Settings::setUseProxy(useProxy);
    Settings::setProxyServer(QStringLiteral("proxy.praxis.test"));
    Settings::setProxyPort(3128);
    Settings::setProxyUser(QStringLiteral("praxis"));
    Settings::setProxyPassword(
        QString::fromLatin1(UEncrypt::Encrypt("Kennwort7", UEncrypt::ProxyKey)));
    QVERIFY(Settings::proxyPassword() != QLatin1String("Kennwort7"));

    const UploadRequest r = uploadRequestFromSettings(m_keyFile, QStringLiteral(" Dr. Test "));
    QCOMPARE(r.uploadUrl, QStringLiteral("http://127.0.0.1:9/amt"));
    QCOMPARE(r.arz, QStringLiteral("tst"));
    QCOMPARE(r.version, QStringLiteral("1.0"));
    QCOMPARE(r.keyFilePath, m_keyFile);
    QCOMPARE(r.proxy.use, useProxy);
    if (useProxy) {
        QCOMPARE(r.proxy.host, QStringLiteral("proxy.praxis.test"));
        QCOMPARE(r.proxy.port, 3128);
        QCOMPARE(r.proxy.user, QStringLiteral("praxis"));
        QCOMPARE(r.proxy.password, QStringLiteral("Kennwort7"));
    }
}

// Support reads where each send went, by which route and how it ended;
// never a password, neither the proxy's nor one written into the address.
void TestKeyUploader::logsEachSendWithoutSecrets()
{
    const QString log = m_dir.filePath(QStringLiteral("log/sigilla.log"));
    Log::install(log);
    const auto uninstall = qScopeGuard([] { Log::uninstall(); });
    TestEnv env;
    HttpKeyUploadService service;
    const auto sendAndWaitService = [&] {
        QSignalSpy spy(&service, &KeyUploadService::finished);
        service.send(m_keyFile, QStringLiteral("Dr. Test"));
        return spy.wait(60000) && spy.at(0).at(0).toBool();
    };

    Settings::setUploadUrl(
        QStringLiteral("http://amt:Geheimnis3@127.0.0.1:%1/german").arg(m_server.port()));
    QVERIFY(sendAndWaitService());
    const quint16 closed = unusedPort();
    Settings::setUseProxy(true);
    Settings::setProxyServer(QStringLiteral("127.0.0.1"));
    Settings::setProxyPort(closed);
    Settings::setProxyUser(QStringLiteral("praxis"));
    Settings::setProxyPassword(
        QString::fromLatin1(UEncrypt::Encrypt("Kennwort7", UEncrypt::ProxyKey)));
    QVERIFY(!sendAndWaitService());

    const QByteArray text = readFile(log);
    const QByteArray address =
        QStringLiteral("http://127.0.0.1:%1/german/upload.php").arg(m_server.port()).toUtf8();
    QVERIFY2(text.contains("info sigilla.upload: sending ABCD1234_pubkey.asc to " + address +
                           " with no proxy\n"),
             text.constData());
    QVERIFY(text.contains("info sigilla.upload: delivered, HTTP status 200"));
    QVERIFY(text.contains("info sigilla.upload: sending ABCD1234_pubkey.asc to " + address +
                          " with proxy 127.0.0.1:" + QByteArray::number(closed) +
                          " as user praxis\n"));
    QVERIFY(text.contains("warning sigilla.upload: failed: Couldn't connect to server"));
    QVERIFY(!text.contains("Kennwort7"));
    QVERIFY(!text.contains("Geheimnis3"));
    QVERIFY(!text.contains(UEncrypt::Encrypt("Kennwort7", UEncrypt::ProxyKey)));
}

void TestKeyUploader::reply_data()
{
    QTest::addColumn<QString>("url"); // "@" stands for the test server
    QTest::addColumn<bool>("keyFileThere");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reason"); // the line the user is told

    const QString none;
    QTest::newRow("200, German text")
        << "@/german" << true << true << 200 << QString::fromUtf8("Schlüssel empfangen") << none;
    QTest::newRow("200, Windows-1252 euro")
        << "@/euro" << true << true << 200 << QString::fromUtf8("Gebühr 5 €") << none;
    QTest::newRow("200, UTF-8 declared")
        << "@/utf8" << true << true << 200 << QString::fromUtf8("Schlüssel empfangen, Gebühr 5 €")
        << none;
    QTest::newRow("200, no charset: Windows-1252")
        << "@/nocharset" << true << true << 200 << QString::fromUtf8("Gebühr 5 €") << none;
    QTest::newRow("200, empty body") << "@/empty" << true << true << 200 << QString() << none;
    QTest::newRow("201") << "@/created" << true << true << 201 << QStringLiteral("angelegt")
                         << none;
    QTest::newRow("301 is not followed")
        << "@/moved" << true << false << 301 << none
        << QStringLiteral("Der Server antwortete: 301 Moved Permanently");
    QTest::newRow("404") << "@/notfound" << true << false << 404 << none
                         << QStringLiteral("Der Server antwortete: 404 Not Found");
    QTest::newRow("500") << "@/error" << true << false << 500 << none
                         << QStringLiteral("Der Server antwortete: 500 Internal Server Error");
    QTest::newRow("server goes quiet")
        << "@/silent" << true << false << 0 << none
        << QStringLiteral("Der Server hat nicht vollständig geantwortet.");
    QTest::newRow("connection refused")
        << QStringLiteral("http://127.0.0.1:%1").arg(unusedPort()) << true << false << 0 << none
        << QStringLiteral("Keine Verbindung zum Server.");
    QTest::newRow("empty upload URL") << QString() << true << false << 0 << none
                                      << QStringLiteral("Die Adresse des Servers ist ungültig.");
    QTest::newRow("key file missing") << "@/german" << true << false << 0 << none << none;
    QTest::newRow("proxy not there") << "proxy@/german" << true << false << 0 << none
                                     << QStringLiteral("Keine Verbindung zum Proxy-Server.");
}

// Only a 2xx reply counts; every failure says why in one plain line.
void TestKeyUploader::reply()
{
    QFETCH(QString, url);
    QFETCH(bool, keyFileThere);
    QFETCH(bool, ok);
    QFETCH(int, status);
    QFETCH(QString, text);
    QFETCH(QString, reason);

    const bool viaProxy = url.startsWith(QLatin1String("proxy@"));
    if (viaProxy)
        url.remove(0, 5);
    UploadRequest r = request(url.replace(QLatin1Char('@'), m_server.base()));
    r.stallSeconds = 1;
    if (!keyFileThere || QTest::currentDataTag() == QLatin1String("key file missing"))
        r.keyFilePath = m_dir.filePath(QStringLiteral("missing_pubkey.asc"));
    if (viaProxy)
        r.proxy = {true, QStringLiteral("127.0.0.1"), unusedPort(), QString(), QString()};

    KeyUploader uploader;
    const auto result = sendAndWait(uploader, r);
    QVERIFY(result);
    QCOMPARE(result->ok, ok);
    QCOMPARE(result->httpStatus, long(status));
    QVERIFY(ok || !result->error.isEmpty());
    if (ok)
        QCOMPARE(result->replyText(), text);
    QCOMPARE(result->failureReason(), reason);
    QCOMPARE(uploadFailureText(reason),
             reason.isEmpty() ? uploadFailureText()
                              : uploadFailureText() + QStringLiteral("\n\r\n\r") + reason);
}

void TestKeyUploader::replyCharset_data()
{
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("text");

    const QByteArray utf8 = QStringLiteral("Schlüssel €").toUtf8();
    const QByteArray cp1252("Schl\xfcssel \x80");
    const QString text = QStringLiteral("Schlüssel €");
    QTest::newRow("utf-8") << QByteArray("text/html; charset=utf-8") << utf8 << text;
    QTest::newRow("quoted, upper case, blanks")
        << QByteArray("text/plain ;Charset = \"UTF-8\"") << utf8 << text;
    QTest::newRow("after another parameter")
        << QByteArray("text/html; format=flowed; charset=utf-8") << utf8 << text;
    QTest::newRow("windows-1252") << QByteArray("text/html; charset=windows-1252") << cp1252
                                  << text;
    QTest::newRow("none: Windows-1252") << QByteArray("text/html") << cp1252 << text;
    QTest::newRow("none, valid UTF-8: UTF-8") << QByteArray("text/html") << utf8 << text;
    QTest::newRow("no header, valid UTF-8: UTF-8") << QByteArray() << utf8 << text;
    QTest::newRow("unknown charset, valid UTF-8: UTF-8")
        << QByteArray("text/html; charset=x-unbekannt") << utf8 << text;
    // One stray byte makes the whole reply Windows-1252 again.
    QTest::newRow("none, UTF-8 and a Windows-1252 byte")
        << QByteArray("text/plain") << QByteArray(utf8 + " \xe4")
        << QStringLiteral("SchlÃ¼ssel â‚¬ ä");
    QTest::newRow("ISO-8859-15") << QByteArray("text/html; charset=iso-8859-15")
                                 << QByteArray("Schl\xfcssel \xa4") << text;
}

void TestKeyUploader::replyCharset()
{
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QString, text);
    QCOMPARE(decodeReply(body, contentType), text);
}

void TestKeyUploader::runsInTheEventLoopAndCancelsOnDestruction()
{
    auto uploader = std::make_unique<KeyUploader>();
    QSignalSpy spy(uploader.get(), &KeyUploader::finished);
    QVERIFY(uploader->send(request(m_server.base() + QStringLiteral("/silent/cancel"))));
    QVERIFY(spy.isEmpty());
    // The request goes out while the event loop runs.
    const int number = m_server.waitForRequest(QStringLiteral("/silent/cancel/upload.php"));
    QVERIFY(number != 0);
    QVERIFY(uploader->isBusy());
    QVERIFY(!uploader->send(request(m_server.base())));

    uploader.reset();
    QVERIFY(m_server.waitForEvent(QStringLiteral("closed %1").arg(number)));
    QVERIFY(spy.isEmpty());
}

void TestKeyUploader::boundsTheReply_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("ok");
    QTest::newRow("reply without end") << "/endless" << true;
    QTest::newRow("10 MiB reply") << "/huge" << true;
    QTest::newRow("reply at 2 bytes a second") << "/trickle" << false;
}

// However the office answers, the program keeps at most 64 KiB of it and
// is free again within the overall bound; the server sees it hang up.
void TestKeyUploader::boundsTheReply()
{
    QFETCH(QString, path);
    QFETCH(bool, ok);

    UploadRequest r = request(m_server.base() + path);
    r.totalSeconds = 3;
    KeyUploader uploader;
    const auto result = sendAndWait(uploader, r);
    QVERIFY(result);
    const int number = m_server.waitForRequest(path + QStringLiteral("/upload.php"));
    QVERIFY(number != 0);
    QVERIFY(m_server.waitForEvent(QStringLiteral("closed %1").arg(number)));

    QCOMPARE(result->ok, ok);
    QVERIFY(result->body.size() <= UploadResult::MaxReplyBytes);
    if (ok) {
        QCOMPARE(result->httpStatus, 200L);
        QCOMPARE(result->body.size(), UploadResult::MaxReplyBytes);
        QVERIFY(result->bodyCut);
        const QString shown = result->replyExcerpt();
        QVERIFY(shown.endsWith(QStringLiteral("\n\r[Antwort gekürzt]")));
        QVERIFY(shown.size() <= UploadResult::MaxShownCharacters + 20);
        QVERIFY(shown.count(QLatin1Char('\n')) <= UploadResult::MaxShownLines);
        QVERIFY(result->replyText().startsWith(shown.left(shown.indexOf(QLatin1Char('\n')))));
    } else {
        QVERIFY2(result->error.contains(QLatin1String("Timeout")), qPrintable(result->error));
    }
}

// Cancelling a send that waits for its reply ends the connection at once
// and reports nothing.
void TestKeyUploader::cancelEndsTheTransfer()
{
    KeyUploader uploader;
    QSignalSpy spy(&uploader, &KeyUploader::finished);
    QVERIFY(uploader.send(request(m_server.base() + QStringLiteral("/trickle/cancel"))));
    const int number = m_server.waitForRequest(QStringLiteral("/trickle/cancel/upload.php"));
    QVERIFY(number != 0);
    uploader.cancel();
    QVERIFY(!uploader.isBusy());
    QVERIFY(m_server.waitForEvent(QStringLiteral("closed %1").arg(number)));
    QVERIFY(spy.isEmpty());
    // Free for the next send.
    const auto result = sendAndWait(uploader, request(m_server.base() + QStringLiteral("/german")));
    QVERIFY(result);
    QVERIFY(result->ok);
    QVERIFY(spy.size() == 1);
}

void TestKeyUploader::proxyRoutes()
{
    if (!TinyProxy::isInstalled())
        QSKIP("tinyproxy is not installed");
    TinyProxy proxy;
    QVERIFY2(proxy.start(m_dir.path(), QStringLiteral("user"), QStringLiteral("pass")),
             qPrintable(proxy.error()));
    // A relay in front of the proxy shows what reaches the proxy.
    const QString relayRecord = m_dir.filePath(QStringLiteral("relay"));
    QVERIFY(QDir().mkpath(relayRecord));
    ScriptServer relay;
    QVERIFY2(relay.start({QStringLiteral("relay"), QStringLiteral("--to"),
                          QString::number(proxy.port()), QStringLiteral("--record"), relayRecord}),
             qPrintable(relay.error()));

    KeyUploader uploader;
    UploadRequest r = request(m_server.base() + QStringLiteral("/proxied"));
    r.proxy = {true, QStringLiteral("127.0.0.1"), relay.port(), QStringLiteral("user"),
               QStringLiteral("pass")};
    auto result = sendAndWait(uploader, r);
    QVERIFY(result);
    QVERIFY2(result->ok, qPrintable(result->error));
    auto http = received(m_server, m_record, QStringLiteral("/proxied/upload.php"));
    QVERIFY(http);
    QVERIFY(!http->values("Via").isEmpty());

    // Credentials with the first request: one connection, one request.
    const QString connection = relay.nextEvent(QStringLiteral("connection "));
    QVERIFY(!connection.isEmpty());
    const QByteArray toProxy = readFile(
        QDir(relayRecord)
            .filePath(
                QStringLiteral("relay-%1.raw").arg(connection.section(QLatin1Char(' '), 1, 1))));
    QCOMPARE(toProxy.count("HTTP/1.1\r\n"), 1);
    const auto first = parseRequest(toProxy);
    QVERIFY(first);
    QCOMPARE(first->requestLine,
             (QStringLiteral("POST %1/proxied/upload.php HTTP/1.1").arg(m_server.base()).toUtf8()));
    QCOMPARE(first->values("Proxy-Authorization"),
             QList<QByteArray>{"Basic " + QByteArray("user:pass").toBase64()});

    // User name and password go out in the bytes of Windows-1252, as stored.
    r.proxy.user = QStringLiteral("Müller");
    r.proxy.password = QStringLiteral("Pa€ß wort");
    result = sendAndWait(uploader, r);
    QVERIFY(result);
    const QString euroConnection = relay.nextEvent(QStringLiteral("connection "));
    QVERIFY(!euroConnection.isEmpty());
    const auto withEuro = parseRequest(
        readFile(QDir(relayRecord)
                     .filePath(QStringLiteral("relay-%1.raw")
                                   .arg(euroConnection.section(QLatin1Char(' '), 1, 1)))));
    QVERIFY(withEuro);
    QCOMPARE(withEuro->values("Proxy-Authorization"),
             QList<QByteArray>{"Basic " + QByteArray("M\xfcller:Pa\x80\xdf wort").toBase64()});

    r.proxy.user = QStringLiteral("user");
    r.proxy.password = QStringLiteral("falsch");
    result = sendAndWait(uploader, r);
    QVERIFY(result);
    QVERIFY(!result->ok);
    QCOMPARE(result->failureReason(),
             QStringLiteral("Der Proxy-Server hat die Anmeldung abgelehnt."));

    // Off means off, also for the same uploader and despite the environment.
    const QByteArray relayUrl = QStringLiteral("http://127.0.0.1:%1").arg(relay.port()).toUtf8();
    qputenv("http_proxy", relayUrl);
    qputenv("ALL_PROXY", relayUrl);
    r = request(m_server.base() + QStringLiteral("/direct"));
    r.proxy = {false, QStringLiteral("127.0.0.1"), relay.port(), QStringLiteral("user"),
               QStringLiteral("pass")};
    result = sendAndWait(uploader, r);
    qunsetenv("http_proxy");
    qunsetenv("ALL_PROXY");
    QVERIFY(result);
    QVERIFY2(result->ok, qPrintable(result->error));
    http = received(m_server, m_record, QStringLiteral("/direct/upload.php"));
    QVERIFY(http);
    QVERIFY(http->values("Via").isEmpty());
}

void TestKeyUploader::https_data()
{
    QTest::addColumn<bool>("ownCa");
    QTest::addColumn<bool>("otherName");
    QTest::addColumn<bool>("ok");

    QTest::newRow("unknown CA") << false << false << false;
    QTest::newRow("trusted CA") << true << false << true;
    QTest::newRow("certificate for another address") << true << true << false;
}

void TestKeyUploader::https()
{
    QFETCH(bool, ownCa);
    QFETCH(bool, otherName);
    QFETCH(bool, ok);

    // One CA and its certificates for all rows.
    if (m_pki.caCert.isEmpty()) {
        const QString pkiDir = m_dir.filePath(QStringLiteral("pki"));
        QVERIFY(QDir().mkpath(pkiDir));
        QString error;
        QVERIFY2(m_pki.make(pkiDir, &error), qPrintable(error));
    }
    const TestPki& pki = m_pki;
    const QString record = m_dir.filePath(QStringLiteral("tls"));
    QVERIFY(QDir().mkpath(record));
    ScriptServer server;
    QVERIFY2(server.start({QStringLiteral("serve"), QStringLiteral("--record"), record,
                           QStringLiteral("--cert"), otherName ? pki.otherNameCert : pki.serverCert,
                           QStringLiteral("--key"), otherName ? pki.otherNameKey : pki.serverKey}),
             qPrintable(server.error()));

    UploadRequest r = request(server.base(QStringLiteral("https")) + QStringLiteral("/german"));
    if (ownCa)
        r.caBundle = pki.caCert;
    KeyUploader uploader;
    const auto result = sendAndWait(uploader, r);
    QVERIFY(result);
    QCOMPARE(result->ok, ok);
    if (ok) {
        QCOMPARE(result->replyText(), QString::fromUtf8("Schlüssel empfangen"));
        QVERIFY(received(server, record, QStringLiteral("/german/upload.php")));
    } else {
        QCOMPARE(result->httpStatus, 0L);
    }
}

QTEST_GUILESS_MAIN(TestKeyUploader)
#include "tst_keyuploader.moc"
