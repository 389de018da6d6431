#pragma once

#include "CommandRunner.h"

#include <QByteArray>
#include <QObject>

class QProcess;
class QTimer;

// A captured run that does not wait: the child is set up and bounded as in
// runCaptured, and its end arrives through finished() while the event loop
// turns, never from inside start(), so the window stays usable meanwhile.
class CapturedRun : public QObject
{
    Q_OBJECT

public:
    explicit CapturedRun(QObject* parent = nullptr);
    // A child still running is left to end by itself; its result is dropped.
    ~CapturedRun() override;

    void start(const Command& command, const RunLimits& limits = {});
    bool isRunning() const { return m_process != nullptr; }
    // Lets the run end while windows keep painting; clicks and keys wait.
    void waitForEnd();

Q_SIGNALS:
    // All the child has written so far, whenever more arrives: gpg writes
    // on its way out, and its exit takes a while longer. Only sent while a
    // receiver is connected; splitting a long listing per chunk costs.
    void outputArrived(const QStringList& lines);
    void finished(const RunResult& result);

private:
    void collect();
    void end(RunResult::End how);

    QProcess* m_process = nullptr;
    QTimer* m_bound = nullptr;
    QByteArray m_collected;
    qint64 m_maxBytes = 0;
    int m_timeoutMs = 0;
    bool m_starting = false;
};
