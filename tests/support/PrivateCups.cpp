/*
 * Sets up a cupsd of the test's own inside a temporary folder. start checks the prerequisites,
 * builds the folder tree, links in the system's filters, writes a shell backend and both
 * configuration files, then starts cupsd in the foreground. It waits until cupsd's local socket
 * accepts, then adds the queue through lpadmin. Every client call (lpadmin, lpstat) reaches this
 * server through CUPS_SERVER set to the socket path.
 */
#include "PrivateCups.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTest>

#include <sys/stat.h>

namespace {

const QString Cupsd = QStringLiteral("/usr/sbin/cupsd");
const QString CupsPrograms = QStringLiteral("/usr/lib/cups");
const QString Ppd = QStringLiteral("/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd");

// The queue's backend: what reaches it is PostScript, as for cups-pdf, and
// the PDF appears in the folder its device URI names, whole or not at all.
// Without arguments cupsd asks which devices it finds: none.
QByteArray pdfBackend(const QString& ghostscript)
{
    // cupsd calls a backend with job id, user, title, copies and options, plus the file as $6, or
    // with no file when the job comes on standard input; in that case ${6:--} hands gs a dash.
    // Example: with URI pdf:/t/out and job 12, gs writes /t/out/job-12.pdf.part, and mv renames it
    // to job-12.pdf only if gs succeeded.
    return "#!/bin/sh\n"
           "[ $# -eq 0 ] && exit 0\n"
           "part=\"${DEVICE_URI#pdf:}/job-$1.pdf.part\"\n\"" +
           QFile::encodeName(ghostscript) +
           "\" -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -sOutputFile=\"$part\" "
           "\"${6:--}\" || exit 1\n"
           "exec mv \"$part\" \"${part%.part}\"\n";
}

// True only if the file opened, every byte was written and the flush succeeded; a short write
// counts as failure.
bool writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(data) == data.size() && file.flush();
}

} // namespace

PrivateCups::PrivateCups()
{
    // cupsd running as root runs its filters as the user lp, who must reach
    // the spool.
    ::chmod(QFile::encodeName(m_dir.path()).constData(), 0755);
    // Merged channels let a failed start report stdout and stderr together with the error log.
    m_cupsd.setProcessChannelMode(QProcess::MergedChannels);
}

PrivateCups::~PrivateCups()
{
    // The body runs before the members are destroyed, so cupsd is stopped (SIGTERM first, a kill
    // after 30 seconds) before m_dir removes the folder holding its files.
    if (m_cupsd.state() != QProcess::NotRunning) {
        m_cupsd.terminate();
        if (!m_cupsd.waitForFinished(30000)) {
            m_cupsd.kill();
            m_cupsd.waitForFinished(30000);
        }
    }
}

QString PrivateCups::socketPath() const
{
    return m_dir.filePath(QStringLiteral("cups.sock"));
}

QString PrivateCups::outputDir() const
{
    return m_dir.filePath(QStringLiteral("out"));
}

bool PrivateCups::start(const QString& queue, QString* why)
{
    const QString ghostscript = QStandardPaths::findExecutable(QStringLiteral("gs"));
    // The first missing file ends start, named together with the packages that provide it.
    for (const QString& needed : {Cupsd, CupsPrograms + QStringLiteral("/filter/pdftops"), Ppd}) {
        if (!QFile::exists(needed)) {
            *why = needed + QStringLiteral(" is missing (packages cups, printer-driver-cups-pdf)");
            return false;
        }
    }
    if (ghostscript.isEmpty()) {
        *why = QStringLiteral("gs is missing (package ghostscript)");
        return false;
    }

    const QString root = m_dir.path();
    // mkpath also creates etc, where both configuration files go.
    QDir(root).mkpath(QStringLiteral("etc/ppd"));
    for (const char* sub : {"spool/tmp", "cache", "state", "log", "out", "bin/backend"})
        QDir(root).mkpath(QLatin1String(sub));
    // The system's filters and helpers; the only backend is the test's.
    for (const char* sub : {"filter", "daemon", "cgi-bin", "driver", "monitor", "notifier"}) {
        const QString name = QLatin1String(sub);
        QFile::link(CupsPrograms + QLatin1Char('/') + name, root + QStringLiteral("/bin/") + name);
    }
    const QString backend = root + QStringLiteral("/bin/backend/pdf");
    const QByteArray base = QFile::encodeName(root);
    const QByteArray etc = base + "/etc";

    // cupsd.conf makes the server listen only on the socket, with no browsing, sharing, web
    // interface or authentication, and lets anyone who reaches the socket do anything.
    const bool written =
        writeFile(backend, pdfBackend(ghostscript)) &&
        // Owner only: a server running as root runs it as root, as it
        // would cups-pdf, so that it can write into this folder.
        QFile::setPermissions(backend, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ExeOwner) &&
        // Every file of the server in this folder; the printcap too, or
        // cupsd writes the machine's.
        writeFile(root + QStringLiteral("/etc/cups-files.conf"),
                  "ServerRoot " + etc + "\nServerBin " + base + "/bin\nRequestRoot " + base +
                      "/spool\nTempDir " + base + "/spool/tmp\nCacheDir " + base +
                      "/cache\nStateDir " + base + "/state\nPrintcap " + base +
                      "/state/printcap\nAccessLog " + base + "/log/access_log\nErrorLog " + base +
                      "/log/error_log\nPageLog " + base + "/log/page_log\n") &&
        writeFile(root + QStringLiteral("/etc/cupsd.conf"),
                  "LogLevel info\nListen " + QFile::encodeName(socketPath()) +
                      "\nBrowsing No\nDefaultShared No\nWebInterface No\n"
                      "DefaultAuthType None\n"
                      "<Policy default>\n<Limit All>\nOrder deny,allow\nAllow all\n</Limit>\n"
                      "</Policy>\n<Location />\nOrder allow,deny\nAllow all\n</Location>\n");
    if (!written) {
        *why = QStringLiteral("cannot write the server's configuration into ") + root;
        return false;
    }

    // -f keeps cupsd in the foreground as this QProcess's child, so the destructor can stop it; -c
    // and -s point it at the files written above.
    m_cupsd.start(Cupsd, {QStringLiteral("-f"), QStringLiteral("-c"),
                          QString::fromLocal8Bit(etc + "/cupsd.conf"), QStringLiteral("-s"),
                          QString::fromLocal8Bit(etc + "/cups-files.conf")});
    if (!m_cupsd.waitForStarted(30000)) {
        *why = QStringLiteral("cupsd did not start: ") + m_cupsd.errorString();
        return false;
    }

    // The socket file appears when cupsd binds it; it answers once it listens.
    QDeadlineTimer deadline(60000);
    // Each pass tries a connection for up to a second, then waits 20 ms with events running. If
    // cupsd exits or a minute passes, the wait ends with its output and error log as the reason.
    while (!accepting()) {
        if (m_cupsd.state() == QProcess::NotRunning || deadline.hasExpired()) {
            QFile log(m_dir.filePath(QStringLiteral("log/error_log")));
            log.open(QIODevice::ReadOnly);
            *why = QStringLiteral("cupsd did not come up: ") +
                   QString::fromLocal8Bit(m_cupsd.readAll() + log.readAll());
            return false;
        }
        QTest::qWait(20);
    }

    // -E enables the queue and lets it accept jobs. The pdf: URI is what the backend strips to
    // find its folder. The second call makes the queue the default, and the reason holds the
    // output of the call that failed.
    QString output;
    // pdftocairo, as Debian advises for cups-pdf queues: the default
    // renderer turns the fonts into Type 3 glyphs whose text is lost.
    if (!lpadmin({QStringLiteral("-p"), queue, QStringLiteral("-v"),
                  QStringLiteral("pdf:") + outputDir(), QStringLiteral("-E"), QStringLiteral("-P"),
                  Ppd, QStringLiteral("-o"), QStringLiteral("pdftops-renderer-default=pdftocairo")},
                 &output) ||
        !lpadmin({QStringLiteral("-d"), queue}, &output)) {
        *why = QStringLiteral("lpadmin failed: ") + output;
        return false;
    }
    return true;
}

QStringList PrivateCups::outputFiles() const
{
    const QDir out(outputDir());
    QStringList files;
    // Only finished files match *.pdf; .pdf.part files still being written are left out.
    for (const QString& name : out.entryList({QStringLiteral("*.pdf")}, QDir::Files))
        files.append(out.filePath(name));
    return files;
}

bool PrivateCups::idle() const
{
    QProcess lpstat;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("CUPS_SERVER"), socketPath());
    lpstat.setProcessEnvironment(environment);
    lpstat.start(QStringLiteral("lpstat"), {QStringLiteral("-o")});
    // lpstat -o lists the jobs not yet completed; idle means empty output from a clean exit, and
    // any failure to run counts as busy.
    return lpstat.waitForFinished(30000) && lpstat.exitStatus() == QProcess::NormalExit &&
           lpstat.exitCode() == 0 && lpstat.readAllStandardOutput().trimmed().isEmpty();
}

bool PrivateCups::lpadmin(const QStringList& args, QString* output) const
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("CUPS_SERVER"), socketPath());
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("/usr/sbin/lpadmin"), args);
    const bool finished = process.waitForFinished(60000);
    *output = QString::fromLocal8Bit(process.readAll());
    return finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool PrivateCups::accepting() const
{
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    return socket.waitForConnected(1000);
}
