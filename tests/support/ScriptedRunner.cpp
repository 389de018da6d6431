/*
 * Stands in for the program's runner in tests. Each start is recorded in `started` and answered
 * with a ScriptedJob, unless a captured run is handed to the real child set-up. Construction
 * installs the object and destruction uninstalls it, so it must outlive the code under test. Held
 * jobs wait in m_held behind QPointer, so a job deleted with its parent drops out of the queue;
 * releaseOne ends the oldest one still running.
 */
#include "ScriptedRunner.h"

#include <QTimer>

class ScriptedRunner::ScriptedJob final : public Job
{
public:
    ScriptedJob(JobSpec started, QObject* parent) : Job(parent), spec(std::move(started)) {}
    bool isRunning() const override { return m_running; }
    void end(const RunResult& result)
    {
        // A second end does nothing, so finished is emitted at most once per job.
        if (!m_running)
            return;
        m_running = false;
        Q_EMIT finished(result);
    }

    const JobSpec spec;

private:
    bool m_running = true;
};

namespace {
// A captured child through the one set-up of the program.
class CapturedOnly final : public Runner
{
public:
    Job* start(const JobSpec& spec, QObject* parent) override
    {
        return ChildJob::captured(spec.command, spec.limits, parent, spec.ownerOnlyFiles);
    }
};
} // namespace

ScriptedRunner::ScriptedRunner() : m_real(std::make_unique<CapturedOnly>())
{
    Runner::install(this);
}

ScriptedRunner::~ScriptedRunner()
{
    Runner::install(nullptr);
}

Job* ScriptedRunner::start(const JobSpec& spec, QObject* parent)
{
    started.append(spec);
    // Only captured runs go to the real child set-up; terminal and open jobs stay scripted even
    // then.
    if (realCaptured && spec.kind == JobSpec::Kind::Captured)
        return m_real->start(spec, parent);
    auto* job = new ScriptedJob(spec, parent);
    if (hold) {
        m_held.append(job);
        return job;
    }
    // The result is computed at start, from the spec as it was then.
    const RunResult result = answer ? answer(spec) : exited(0);
    // With zero delay, finished arrives from the event loop after the caller has connected to it.
    // The job as context drops the call if the job is deleted first.
    QTimer::singleShot(0, job, [job, result] { job->end(result); });
    return job;
}

int ScriptedRunner::heldCount() const
{
    int count = 0;
    for (const auto& held : m_held) {
        if (const ScriptedJob* job = held.data(); job && job->isRunning())
            ++count;
    }
    return count;
}

void ScriptedRunner::releaseOne()
{
    while (!m_held.isEmpty()) {
        // Dead or already ended entries are taken out while being skipped, so they never count
        // again.
        ScriptedJob* job = m_held.takeFirst().data();
        if (job == nullptr || !job->isRunning())
            continue;
        job->end(answer ? answer(job->spec) : exited(0));
        return;
    }
}

RunResult ScriptedRunner::exited(int code, const QStringList& lines)
{
    RunResult result;
    result.end = RunResult::End::Exited;
    result.exitCode = code;
    result.lines = lines;
    return result;
}

RunResult ScriptedRunner::notStarted()
{
    return {};
}

QStringList jobTexts(const QList<JobSpec>& specs)
{
    QStringList texts;
    for (const JobSpec& spec : specs) {
        switch (spec.kind) {
        case JobSpec::Kind::Captured:
            texts.append(spec.command.text());
            break;
        case JobSpec::Kind::Terminal:
            texts.append(QStringLiteral("terminal: ") + spec.command.text());
            break;
        case JobSpec::Kind::Open:
            texts.append(QStringLiteral("open: ") + spec.path);
            break;
        }
    }
    return texts;
}
