#pragma once

#include <QObject>
#include <QString>

// Sends an exported public key to the office. The windows know only this;
// the program installs the HTTP implementation at start-up, so windows and
// their tests build without the network library.
class KeyUploadService : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Starts a send of `keyFile` for the key's user ID `uid`, reading the
    // upload and proxy settings afresh. `finished` follows exactly once,
    // never from within this call.
    virtual void send(const QString& keyFile, const QString& uid) = 0;
    // Drops a running send; its `finished` never comes.
    virtual void cancel() = 0;

    // The installed service; nullptr when none is installed.
    static KeyUploadService* current();
    // Installs `service` (not owned); nullptr removes it.
    static void install(KeyUploadService* service);

Q_SIGNALS:
    // `text`: the office's reply on success, the message to show on failure.
    void finished(bool ok, const QString& text);
};
