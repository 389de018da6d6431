#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>

// Counterparts of the key upload on 127.0.0.1 for tests and benchmarks.

// upload_server.py in one of its modes: it announces its port and then one
// line per event on standard output.
class ScriptServer
{
public:
    ScriptServer();
    ~ScriptServer();
    ScriptServer(const ScriptServer&) = delete;
    ScriptServer& operator=(const ScriptServer&) = delete;

    // "serve --record DIR [--cert C --key K]" or "relay --to PORT --record DIR".
    bool start(const QStringList& arguments);
    quint16 port() const { return m_port; }
    // "http://127.0.0.1:<port>" or the https form.
    QString base(const QString& scheme = QStringLiteral("http")) const;
    QString error() const { return m_error; }

    // The waits keep the event loop running and give up after 20 s.
    // The next event line that begins with `prefix`; lines before it are
    // passed over. Empty on time-out.
    QString nextEvent(const QString& prefix);
    // The number of the request for `path` (unique per test), 0 on time-out.
    int waitForRequest(const QString& path);
    // Whether the line `event` came.
    bool waitForEvent(const QString& event);

private:
    void readLines();
    bool waitFor(const std::function<bool()>& condition);

    QProcess m_process;
    QByteArray m_partial;
    QStringList m_lines;
    qsizetype m_cursor = 0;
    quint16 m_port = 0;
    QString m_error;
};

// tinyproxy in the foreground with Basic authentication, on a free port.
class TinyProxy
{
public:
    TinyProxy() = default;
    ~TinyProxy();
    TinyProxy(const TinyProxy&) = delete;
    TinyProxy& operator=(const TinyProxy&) = delete;

    static bool isInstalled();
    bool start(const QString& dir, const QString& user, const QString& password);
    quint16 port() const { return m_port; }
    QString error() const { return m_error; }

private:
    QProcess m_process;
    quint16 m_port = 0;
    QString m_error;
};

// A test CA and server certificates made with openssl in `dir`.
struct TestPki
{
    QString caCert;
    QString serverCert; // for IP 127.0.0.1
    QString serverKey;
    QString otherNameCert; // same CA, for IP 127.0.0.2 only
    QString otherNameKey;

    bool make(const QString& dir, QString* error);
};

// A port on 127.0.0.1 on which nothing listens (just now).
quint16 unusedPort();

// The path of upload_server.py and the python3 to run it with.
QString uploadServerScript();
QString python3();
