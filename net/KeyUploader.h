#pragma once

#include "UploadRequest.h"
#include "UploadResult.h"

#include <QObject>
#include <memory>

class QTimer;

// Sends the public key to the office: one multipart POST at a time, run by
// the event loop so that the windows stay responsive. Destroying the object
// aborts a send in progress.
class KeyUploader : public QObject
{
    Q_OBJECT

public:
    explicit KeyUploader(QObject* parent = nullptr);
    ~KeyUploader() override;

    // Starts a send and returns true; `finished` follows exactly once, never
    // from within this call. False while another send is still running.
    bool send(const UploadRequest& request);
    bool isBusy() const;
    // Drops a running send; no `finished` for it.
    void cancel();

    // Loads libcurl with its TLS and other libraries on a thread of its own,
    // so that the first send need not wait for them; a send meanwhile waits
    // only for what is still loading.
    static void loadLibraryAhead();

Q_SIGNALS:
    void finished(const UploadResult& result);

private:
    struct Transfer;
    QString start(const UploadRequest& request);
    void armTimer(long milliseconds);
    void watchSocket(qintptr socket, int what);
    void drive(qintptr socket, int events);
    void collectFinished();
    void finish(UploadResult result);
    void tearDown();

    std::unique_ptr<Transfer> m_transfer;
    QTimer* m_timer = nullptr;
    bool m_busy = false;
    quint64 m_generation = 0; // tells a dropped send's queued result apart
};
