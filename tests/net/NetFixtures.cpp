#include "NetFixtures.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

QString uploadServerScript()
{
    return QStringLiteral(SIGILLA_UPLOAD_SERVER_SCRIPT);
}

QString python3()
{
    return QStandardPaths::findExecutable(QStringLiteral("python3"));
}

quint16 unusedPort()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 0;
    return server.serverPort();
}

ScriptServer::ScriptServer()
{
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { readLines(); });
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

ScriptServer::~ScriptServer()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool ScriptServer::start(const QStringList& arguments)
{
    const QString python = python3();
    if (python.isEmpty()) {
        m_error = QStringLiteral("python3 not found");
        return false;
    }
    m_process.start(python, QStringList{uploadServerScript()} + arguments);
    if (!m_process.waitForStarted(10000)) {
        m_error = m_process.errorString();
        return false;
    }
    const QString announced = nextEvent(QStringLiteral("port "));
    m_port = quint16(announced.mid(5).toUInt());
    if (m_port == 0)
        m_error = QStringLiteral("no port announced");
    return m_port != 0;
}

QString ScriptServer::base(const QString& scheme) const
{
    return QStringLiteral("%1://127.0.0.1:%2").arg(scheme).arg(m_port);
}

void ScriptServer::readLines()
{
    m_partial += m_process.readAllStandardOutput();
    qsizetype end;
    while ((end = m_partial.indexOf('\n')) >= 0) {
        m_lines << QString::fromUtf8(m_partial.left(end));
        m_partial.remove(0, end + 1);
    }
}

bool ScriptServer::waitFor(const std::function<bool()>& condition)
{
    return condition() || QTest::qWaitFor(condition, 20000);
}

QString ScriptServer::nextEvent(const QString& prefix)
{
    QString found;
    waitFor([&] {
        for (; m_cursor < m_lines.size(); ++m_cursor) {
            if (m_lines.at(m_cursor).startsWith(prefix)) {
                found = m_lines.at(m_cursor++);
                return true;
            }
        }
        return false;
    });
    return found;
}

int ScriptServer::waitForRequest(const QString& path)
{
    int number = 0;
    waitFor([&] {
        for (const QString& line : std::as_const(m_lines)) {
            const QStringList words = line.split(QLatin1Char(' '));
            if (words.size() == 3 && words[0] == QLatin1String("request") && words[2] == path)
                number = words[1].toInt();
        }
        return number != 0;
    });
    return number;
}

bool ScriptServer::waitForEvent(const QString& event)
{
    return waitFor([&] { return m_lines.contains(event); });
}

TinyProxy::~TinyProxy()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
}

bool TinyProxy::isInstalled()
{
    return !QStandardPaths::findExecutable(QStringLiteral("tinyproxy")).isEmpty();
}

bool TinyProxy::start(const QString& dir, const QString& user, const QString& password)
{
    // A port that was free a moment ago; another program may take it in
    // between, so a failed start tries a new one.
    for (int attempt = 0; attempt < 3; ++attempt) {
        m_port = unusedPort();
        const QString config = QDir(dir).filePath(QStringLiteral("tinyproxy.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            m_error = file.errorString();
            return false;
        }
        const QByteArray text =
            QStringLiteral("Port %1\n"
                           "Listen 127.0.0.1\n"
                           "Timeout 60\n"
                           "MaxClients 20\n"
                           "LogLevel Connect\n"
                           "LogFile \"%4\"\n"
                           "Allow 127.0.0.1\n"
                           "BasicAuth %2 %3\n")
                .arg(m_port)
                .arg(user, password, QDir(dir).filePath(QStringLiteral("tinyproxy.log")))
                .toUtf8();
        if (file.write(text) != text.size() || !file.flush()) {
            m_error = file.errorString();
            return false;
        }
        file.close();

        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.start(QStringLiteral("tinyproxy"),
                        {QStringLiteral("-d"), QStringLiteral("-c"), config});
        if (!m_process.waitForStarted(10000)) {
            m_error = m_process.errorString();
            return false;
        }
        const auto listening = [this] {
            if (m_process.state() == QProcess::NotRunning)
                return true;
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, m_port);
            return probe.waitForConnected(200);
        };
        (void)QTest::qWaitFor(listening, 10000);
        if (m_process.state() == QProcess::Running)
            return true;
        m_process.waitForFinished(1000);
    }
    m_error = QStringLiteral("tinyproxy did not start");
    return false;
}

namespace {

bool runOpenssl(const QString& dir, const QStringList& arguments, QString* error)
{
    QProcess openssl;
    openssl.setWorkingDirectory(dir);
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"), arguments);
    if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit ||
        openssl.exitCode() != 0) {
        *error = QStringLiteral("openssl %1: %2 %3")
                     .arg(arguments.value(0), openssl.errorString(),
                          QString::fromLocal8Bit(openssl.readAll()));
        return false;
    }
    return true;
}

bool writeText(const QString& path, const QByteArray& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(text) == text.size() && file.flush();
}

const QStringList EcKey{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                        QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};

bool makeServerCert(const QString& dir, const QString& name, const QString& ip, int serial,
                    QString* error)
{
    const QByteArray extensions = "subjectAltName=IP:" + ip.toLatin1() +
                                  "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n";
    if (!writeText(QDir(dir).filePath(name + QStringLiteral(".ext")), extensions)) {
        *error = QStringLiteral("cannot write extensions");
        return false;
    }
    return runOpenssl(dir,
                      QStringList{QStringLiteral("req")} + EcKey +
                          QStringList{QStringLiteral("-keyout"), name + QStringLiteral(".key"),
                                      QStringLiteral("-out"), name + QStringLiteral(".csr"),
                                      QStringLiteral("-subj"), QStringLiteral("/CN=") + ip},
                      error) &&
           runOpenssl(dir,
                      {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                       name + QStringLiteral(".csr"), QStringLiteral("-CA"),
                       QStringLiteral("ca.pem"), QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
                       QStringLiteral("-set_serial"), QString::number(serial),
                       QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"),
                       name + QStringLiteral(".ext"), QStringLiteral("-out"),
                       name + QStringLiteral(".pem")},
                      error);
}

} // namespace

bool TestPki::make(const QString& dir, QString* error)
{
    const QDir d(dir);
    const bool made =
        runOpenssl(dir,
                   QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + EcKey +
                       QStringList{QStringLiteral("-keyout"), QStringLiteral("ca.key"),
                                   QStringLiteral("-out"), QStringLiteral("ca.pem"),
                                   QStringLiteral("-days"), QStringLiteral("2"),
                                   QStringLiteral("-subj"), QStringLiteral("/CN=Sigilla Test CA"),
                                   QStringLiteral("-addext"),
                                   QStringLiteral("basicConstraints=critical,CA:TRUE"),
                                   QStringLiteral("-addext"),
                                   QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")},
                   error) &&
        makeServerCert(dir, QStringLiteral("server"), QStringLiteral("127.0.0.1"), 1, error) &&
        makeServerCert(dir, QStringLiteral("other"), QStringLiteral("127.0.0.2"), 2, error);
    caCert = d.filePath(QStringLiteral("ca.pem"));
    serverCert = d.filePath(QStringLiteral("server.pem"));
    serverKey = d.filePath(QStringLiteral("server.key"));
    otherNameCert = d.filePath(QStringLiteral("other.pem"));
    otherNameKey = d.filePath(QStringLiteral("other.key"));
    return made;
}
