#include "PrivateCups.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcessEnvironment>
#include <QTest>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString Cupsd = QStringLiteral("/usr/sbin/cupsd");
const QString Backend = QStringLiteral("/usr/lib/cups/backend/cups-pdf");
const QString Ppd = QStringLiteral("/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd");

bool writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(data) == data.size() && file.flush();
}

} // namespace

PrivateCups::PrivateCups()
{
    // cupsd runs its filters as the user lp, who must reach the spool.
    ::chmod(QFile::encodeName(m_dir.path()).constData(), 0755);
    m_cupsd.setProcessChannelMode(QProcess::MergedChannels);
}

PrivateCups::~PrivateCups()
{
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
    if (::geteuid() != 0) {
        *why = QStringLiteral("a private cupsd needs root");
        return false;
    }
    for (const QString& needed : {Cupsd, Backend, Ppd}) {
        if (!QFile::exists(needed)) {
            *why = needed + QStringLiteral(" is missing (packages cups, printer-driver-cups-pdf)");
            return false;
        }
    }

    const QString root = m_dir.path();
    QDir(root).mkpath(QStringLiteral("etc/ppd"));
    for (const char* sub : {"spool/tmp", "cache", "state", "log", "out", "pdfspool"})
        QDir(root).mkpath(QLatin1String(sub));
    const QByteArray base = QFile::encodeName(root);
    const QByteArray etc = base + "/etc";

    const bool written =
        writeFile(root + QStringLiteral("/etc/cups-files.conf"),
                  "ServerRoot " + etc + "\nRequestRoot " + base + "/spool\nTempDir " + base +
                      "/spool/tmp\nCacheDir " + base + "/cache\nStateDir " + base +
                      "/state\nAccessLog " + base + "/log/access_log\nErrorLog " + base +
                      "/log/error_log\nPageLog " + base + "/log/page_log\nSystemGroup root\n") &&
        writeFile(root + QStringLiteral("/etc/cupsd.conf"),
                  "LogLevel info\nListen " + QFile::encodeName(socketPath()) +
                      "\nBrowsing No\nDefaultShared No\nWebInterface No\n"
                      "DefaultAuthType None\n"
                      "<Policy default>\n<Limit All>\nOrder deny,allow\nAllow all\n</Limit>\n"
                      "</Policy>\n<Location />\nOrder allow,deny\nAllow all\n</Location>\n") &&
        // cups-pdf reads this one as /etc/cups/cups-pdf.conf inside the namespace.
        writeFile(root + QStringLiteral("/etc/cups-pdf.conf"),
                  "Out " + base + "/out\nAnonDirName " + base + "/out\nSpool " + base +
                      "/pdfspool\nLog " + base + "/log\n");
    if (!written) {
        *why = QStringLiteral("cannot write the server's configuration into ") + root;
        return false;
    }

    // In the child, before cupsd starts: a mount namespace of its own whose
    // /etc/cups is the private folder. Mounts made here stay inside it.
    m_cupsd.setChildProcessModifier([etc]() {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(etc.constData(), "/etc/cups", nullptr, MS_BIND, nullptr) != 0) {
            static const char message[] = "cannot mount a private /etc/cups\n";
            [[maybe_unused]] const ssize_t ignored = ::write(2, message, sizeof message - 1);
            ::_exit(125);
        }
    });
    m_cupsd.start(Cupsd, {QStringLiteral("-f"), QStringLiteral("-c"),
                          QString::fromLocal8Bit(etc + "/cupsd.conf"), QStringLiteral("-s"),
                          QString::fromLocal8Bit(etc + "/cups-files.conf")});
    if (!m_cupsd.waitForStarted(30000)) {
        *why = QStringLiteral("cupsd did not start: ") + m_cupsd.errorString();
        return false;
    }

    // The socket file appears when cupsd binds it; it answers once it listens.
    QDeadlineTimer deadline(60000);
    while (!accepting()) {
        if (m_cupsd.state() == QProcess::NotRunning || deadline.hasExpired()) {
            *why = QStringLiteral("cupsd did not come up: ") +
                   QString::fromLocal8Bit(m_cupsd.readAll());
            return false;
        }
        QTest::qWait(20);
    }

    QString output;
    // pdftocairo, as Debian advises for cups-pdf queues: the default
    // renderer turns the fonts into Type 3 glyphs whose text is lost.
    if (!lpadmin({QStringLiteral("-p"), queue, QStringLiteral("-v"), QStringLiteral("cups-pdf:/"),
                  QStringLiteral("-E"), QStringLiteral("-P"), Ppd, QStringLiteral("-o"),
                  QStringLiteral("pdftops-renderer-default=pdftocairo")},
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
