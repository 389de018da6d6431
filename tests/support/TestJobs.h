#pragma once

#include "Job.h"

#include <QSignalSpy>

Q_DECLARE_METATYPE(RunResult)

// Tests may wait where the program never does: until a job has ended.
inline RunResult waitForJob(Job* job, int timeoutMs = 120000)
{
    QSignalSpy ended(job, &Job::finished);
    if (!ended.wait(timeoutMs))
        return {};
    return ended.takeFirst().at(0).value<RunResult>();
}

// A captured run, waited for.
inline RunResult runCaptured(const Command& command, const RunLimits& limits = {})
{
    ChildJob* job = ChildJob::captured(command, limits, nullptr);
    const RunResult result = waitForJob(job);
    delete job;
    return result;
}
