// Key list on a large real keyring: the window's public listing (gpg run,
// rows into the grid, grid painted) against a raw run of gpg1 --list-keys,
// the fingerprint on hover against a raw gpg1 --fingerprint, and painting
// while scrolling through the whole list.
//
//   bench_keylist GNUPG_HOME [ROUNDS]
//
// bench/run_keylist.sh builds the home from Debian's keyring and runs this.
#include "AppWindows.h"
#include "KeyListModel.h"
#include "KeyListing.h"
#include "KeyManagerDialog.h"
#include "Paths.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Takes the values by copy, so sorting leaves the caller's vector in run order; an even count
// averages the two middle values: {4,1,3,2} sorts to 1,2,3,4 and gives 2.5.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

double timeMs(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    // Dividing nanoseconds by 1e6 keeps the fraction of a millisecond.
    return double(timer.nsecsElapsed()) / 1e6;
}

// gpg1 on its own, output read to the end and dropped.
QByteArray rawGpg(const QString& gpg1, const QString& home, const QStringList& args)
{
    QProcess process;
    // Merged channels let one readAll collect gpg's stderr too; waitForFinished(-1) waits without
    // a time limit.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(gpg1, QStringList{QStringLiteral("--homedir"), home} + args);
    process.waitForFinished(-1);
    return process.readAll();
}

long residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

bool writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    // True only when the file opened and every byte was written.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() < 2) {
        std::fputs("usage: bench_keylist GNUPG_HOME [ROUNDS]\n", stderr);
        return 2;
    }
    const QString home = QDir(args.at(1)).absolutePath();
    // At least one round: a count that is not a number gives 0 from toInt and becomes 1; without
    // the argument seven rounds run.
    const int rounds = args.size() > 2 ? std::max(1, args.at(2).toInt()) : 7;
    const QString gpg1 = QStandardPaths::findExecutable(QStringLiteral("gpg1"));
    if (gpg1.isEmpty() || !KeyListing::keyringFilesPresent(home)) {
        std::fputs("needs gpg1 and a home with pubring.gpg, secring.gpg and trustdb.gpg\n", stderr);
        return 2;
    }

    // A throw-away installation whose gpg folder links to gpg1 and whose
    // settings point at the keyring home.
    QTemporaryDir install;
    const QString prog = install.filePath(QStringLiteral("prog"));
    const QString appData = install.filePath(QStringLiteral("appdata"));
    QDir().mkpath(prog);
    QDir().mkpath(appData + QStringLiteral("/gnupg"));
    QFile::link(gpg1, prog + QStringLiteral("/gpg"));
    // The KeyGridStart of 13 written here is the same 13 passed to keyId in the hover test below.
    writeFile(prog + QStringLiteral("/inst.ini"),
              "[Settings]\r\nprogdir=" + prog.toUtf8() + "\r\nKeyGridStart=13\r\n");
    writeFile(appData + QStringLiteral("/gnupg/gnu.ini"),
              "[Settings]\r\nhome=" + home.toUtf8() + "\r\n");
    // Set before AppWindows is built so its windows read this installation; cleared again before
    // main returns.
    Paths::setProgramDir(prog);
    Paths::setAppDataDir(appData);

    // Taken before the windows exist, so the printed difference covers building them and every
    // listing round.
    const long rssBefore = residentKb();
    AppWindows windows;
    KeyManagerDialog& window = windows.keyManager();
    window.show();
    QCoreApplication::processEvents();
    QTableView* grid = window.grid();
    const KeyListModel* model = window.gridModel();

    // The rows arrive while the event loop turns.
    const auto listPublicKeys = [&] {
        window.showPublicKeys();
        // WaitForMoreEvents sleeps until something arrives instead of spinning, so the wait does
        // not compete with gpg for a core.
        while (window.listingPending())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    };
    // Warm the file cache and both code paths once.
    rawGpg(gpg1, home, {QStringLiteral("--list-keys")});
    listPublicKeys();

    std::vector<double> raw;
    std::vector<double> listing;
    // Each round runs the raw gpg first and the window second, the same order every time.
    for (int round = 0; round < rounds; ++round) {
        raw.push_back(timeMs([&] { rawGpg(gpg1, home, {QStringLiteral("--list-keys")}); }));
        listing.push_back(timeMs([&] {
            listPublicKeys();
            // repaint paints at once rather than queuing, so drawing the filled grid falls inside
            // the timing.
            grid->viewport()->repaint();
        }));
    }
    const long rssAfter = residentKb();

    int keys = 0;
    std::vector<int> keyRows;
    for (int row = 0; row < model->rowCount(); ++row) {
        // Only rows of kind Public count as keys; their indexes feed the hover test.
        if (KeyListing::rowKind(model->line(row)) == KeyListing::RowKind::Public) {
            ++keys;
            keyRows.push_back(row);
        }
    }
    std::printf("keyring: %s\n%d keys, %d grid rows\n\n", qPrintable(home), keys,
                model->rowCount());

    const double rawList = median(raw);
    const double windowList = median(listing);
    std::printf("public listing, median of %d rounds\n", rounds);
    std::printf("  raw gpg1 --list-keys          %8.1f ms\n", rawList);
    std::printf("  window (run + grid filled)    %8.1f ms\n", windowList);
    std::printf("  ratio window / raw            %8.3f\n", windowList / rawList);
    std::printf("  memory after filling          %+8ld kB resident\n\n", rssAfter - rssBefore);

    // Hover: the pointer moving from key row to key row, one gpg run each.
    std::vector<double> rawHover;
    std::vector<double> hover;
    // At most three hovers per round, spread evenly over the key rows: with 500 keys and 7 rounds
    // there are 21 hovers, the second on key row 1*500/21, index 23.
    const int hovers = std::min<int>(int(keyRows.size()), 3 * rounds);
    for (int i = 0; i < hovers; ++i) {
        const int row = keyRows[std::size_t(i) * keyRows.size() / std::size_t(hovers)];
        const QString key = KeyListing::keyId(model->line(row), 13);
        rawHover.push_back(timeMs([&] {
            rawGpg(gpg1, home, {QStringLiteral("--fingerprint"), key});
        }));
        // Pointing away first makes the next row a fresh one, so each timed hover starts a
        // fingerprint run.
        window.pointAtRow(-1);
        hover.push_back(timeMs([&] {
            window.pointAtRow(row);
            while (window.fingerprintPending())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            window.memo()->viewport()->repaint();
        }));
    }
    // Moving within a row costs nothing.
    window.pointAtRow(keyRows.front());
    // A thousand moves over the same row, divided by 1000 when printed.
    const double sameRow = timeMs([&] {
        for (int i = 0; i < 1000; ++i)
            window.pointAtRow(keyRows.front());
    });
    const double rawFingerprint = median(rawHover);
    const double windowFingerprint = median(hover);
    std::printf("fingerprint on hover, median of %d rows\n", hovers);
    std::printf("  raw gpg1 --fingerprint        %8.1f ms\n", rawFingerprint);
    std::printf("  window (run + memo)           %8.1f ms\n", windowFingerprint);
    std::printf("  ratio window / raw            %8.3f\n", windowFingerprint / rawFingerprint);
    std::printf("  move within one row           %8.4f ms\n\n", sameRow / 1000.0);

    // Scrolling: page by page through the whole list, painting each page.
    QScrollBar* bar = grid->verticalScrollBar();
    std::vector<double> pages;
    // Steps by whole pages from the top; with range 0 to 950 and page step 100, the values 0 to
    // 900 are painted, ten pages.
    for (int value = bar->minimum(); value <= bar->maximum(); value += bar->pageStep()) {
        pages.push_back(timeMs([&] {
            bar->setValue(value);
            grid->viewport()->repaint();
        }));
    }
    std::printf("scrolling, %zu pages painted\n", pages.size());
    std::printf("  median per page               %8.2f ms\n", median(pages));
    std::printf("  slowest page                  %8.2f ms\n",
                *std::max_element(pages.begin(), pages.end()));

    // Clears the paths set for the throw-away installation.
    Paths::setProgramDir(QString());
    Paths::setAppDataDir(QString());
    return 0;
}
