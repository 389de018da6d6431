// Key upload to the local test server: our uploader against the curl
// command line posting the same form to the same server, for a key-sized
// file (3 KiB) and a large one (1 MiB), rounds alternating.
//
//   bench_upload [ROUNDS]
//
// bench/run_upload.sh runs this.
#include "KeyUploader.h"
#include "NetFixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Takes a copy, so sorting leaves the caller's vector alone. For {4,1,3,2} it sorts to 1,2,3,4 and
// returns (2+3)/2 = 2.5. main only calls it after at least one successful round.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

// Runs work even when *ok is already false, then folds its result into *ok so that one failure
// sticks. Nanoseconds are turned into milliseconds.
double timeMs(const std::function<bool()>& work, bool* ok)
{
    QElapsedTimer timer;
    timer.start();
    *ok = work() && *ok;
    return double(timer.nsecsElapsed()) / 1e6;
}

// Succeeds only if the file opens, every byte is written and the flush succeeds. Truncate drops
// what an earlier size left in the file.
bool writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(data) == data.size() && file.flush();
}

// Blocks in a local event loop until finished delivers the result. If send refuses the request,
// the loop is skipped and the result stays false.
bool ourUpload(KeyUploader& uploader, const UploadRequest& request)
{
    QEventLoop loop;
    bool ok = false;
    const auto connection =
        QObject::connect(&uploader, &KeyUploader::finished, &loop, [&](const UploadResult& result) {
            ok = result.ok;
            loop.quit();
        });
    if (uploader.send(request))
        loop.exec();
    QObject::disconnect(connection);
    return ok;
}

bool curlUpload(const QString& curl, const UploadRequest& request)
{
    const auto text = [](const char* name, const QString& value) {
        return QStringLiteral("%1=%2;type=text/plain").arg(QLatin1String(name), value);
    };
    QProcess process;
    // -s and -o /dev/null silence curl and discard the body, and -w prints only the HTTP status. A
    // successful post therefore leaves exactly "200" on stdout. The @ in KeyFile makes curl attach
    // the file's contents.
    process.start(
        curl, {QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
               QStringLiteral("-w"), QStringLiteral("%{http_code}"), QStringLiteral("-A"),
               QStringLiteral("Mozilla/3.0 (compatible; Indy Library)"), QStringLiteral("-F"),
               text("AuthKey", authKey(request.now)), QStringLiteral("-F"),
               text("Firma", firma(request.arz, request.version)), QStringLiteral("-F"),
               text("UserId", trimmedUserId(request.userId)), QStringLiteral("-F"),
               QStringLiteral("KeyFile=@%1;type=application/octet-stream").arg(request.keyFilePath),
               uploadEndpoint(request.uploadUrl)});
    return process.waitForFinished(60000) && process.exitCode() == 0 &&
           process.readAllStandardOutput() == "200";
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    // Defaults to 30 rounds. A non-numeric or non-positive argument parses to 0 or less and is
    // raised to 1.
    const int rounds = args.size() > 1 ? std::max(1, args.at(1).toInt()) : 30;
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    if (curl.isEmpty() || python3().isEmpty()) {
        std::fputs("needs curl and python3\n", stderr);
        return 2;
    }

    QTemporaryDir dir;
    const QString record = dir.filePath(QStringLiteral("record"));
    QDir().mkpath(record);
    ScriptServer server;
    if (!server.start({QStringLiteral("serve"), QStringLiteral("--record"), record})) {
        std::fprintf(stderr, "server: %s\n", qPrintable(server.error()));
        return 1;
    }

    std::printf("upload to the local server, median of %d rounds\n", rounds);
    for (const qsizetype size : {qsizetype(3 * 1024), qsizetype(1024 * 1024)}) {
        // The fill is the same on every run: byte i is (31i + i/251) mod 256. For example, i=251
        // gives (7781+1) mod 256 = 102.
        QByteArray bytes(size, '\0');
        for (qsizetype i = 0; i < size; ++i)
            bytes[i] = char((i * 31 + i / 251) & 0xFF);
        // Both sizes reuse the same path, and each size rewrites it.
        const QString keyFile = dir.filePath(QStringLiteral("1A2B3C4D_pubkey.asc"));
        if (!writeFile(keyFile, bytes)) {
            std::fputs("cannot write the key file\n", stderr);
            return 1;
        }
        UploadRequest request;
        request.uploadUrl = server.base() + QStringLiteral("/bench");
        request.arz = QStringLiteral("12345");
        request.version = QStringLiteral("2.1");
        request.userId = QString::fromUtf8("Dr. Müller <mueller@praxis.test>");
        request.keyFilePath = keyFile;
        // The time is fixed once per size, so every round sends the same time-derived fields.
        request.now = QDateTime::currentDateTime();

        KeyUploader uploader;
        // One untimed upload of each kind comes first. If ours fails, the short circuit skips curl
        // and the timed rounds never start.
        bool ok = ourUpload(uploader, request) && curlUpload(curl, request); // warm-up
        std::vector<double> ours;
        std::vector<double> theirs;
        // Rounds alternate between ours and curl. A failure ends the loop after the current round,
        // because timeMs still runs the curl upload in that round.
        for (int round = 0; round < rounds && ok; ++round) {
            ours.push_back(timeMs([&] { return ourUpload(uploader, request); }, &ok));
            theirs.push_back(timeMs([&] { return curlUpload(curl, request); }, &ok));
        }
        if (!ok) {
            std::fputs("an upload failed\n", stderr);
            return 1;
        }
        const double oursMs = median(ours);
        const double curlMs = median(theirs);
        std::printf("\n%lld bytes key file\n", static_cast<long long>(size));
        std::printf("  KeyUploader                   %8.2f ms\n", oursMs);
        std::printf("  curl -F (own process)         %8.2f ms\n", curlMs);
        // A ratio below 1 means our uploader was faster than curl.
        std::printf("  ratio ours / curl             %8.3f\n", oursMs / curlMs);
    }
    return 0;
}
