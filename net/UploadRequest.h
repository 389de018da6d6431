#pragma once

#include <QDateTime>
#include <QString>

// Proxy for one send, as the user configured it; the password in clear text.
struct ProxySettings
{
    bool use = false;
    QString host;
    int port = 0;
    QString user;
    QString password;
};

// Everything one upload of the public key needs. The caller fills it from the
// settings and the clock at the moment the user presses the send button.
struct UploadRequest
{
    QString uploadUrl;   // base URL; "/upload.php" is appended
    QString arz;         // installation code
    QString version;     // program version of the installation
    QString userId;      // as the key list shows it; trimmed when sent
    QString keyFilePath; // the exported public key
    QDateTime now;       // for the hourly authentication key
    ProxySettings proxy;
    QString caBundle; // empty: the system's trust store

    // A server that accepts the connection and then goes quiet must not hold
    // the user forever: one bound for direct and proxied sends alike.
    int connectTimeoutSeconds = 15;
    int stallSeconds = 30; // less than 1 byte/s for this long aborts
    // A reply that trickles in just fast enough is still given up after
    // this long, connection and sending included.
    int totalSeconds = 60;
};

// 32 upper-case hex digits: MD5 of day, month, year and hour (local time,
// "ddMMyyyyHH"); the same for every send within one clock hour.
QString authKey(const QDateTime& now);

// The endpoint the form is posted to.
QString uploadEndpoint(const QString& uploadUrl);

// The user ID without blanks and control characters at either end.
QString trimmedUserId(const QString& userId);

// The value of the form field "Firma".
QString firma(const QString& arz, const QString& version);
