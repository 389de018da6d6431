#pragma once

#include "Job.h"

#include <QList>
#include <QPointer>
#include <functional>
#include <memory>

// The test double of the runner seam: records every job and ends it with
// the result the test's `answer` gives, from the event loop as a real job
// does. With `hold` set, jobs stay running until the test ends them. With
// `realCaptured` set, captured runs run for real (real gpg1) through the
// program's one set-up of a child.
class ScriptedRunner final : public Runner
{
public:
    ScriptedRunner();           // installs itself
    ~ScriptedRunner() override; // restores the program's runner

    Job* start(const JobSpec& spec, QObject* parent) override;

    // A result for each job; by default every job ends with status 0.
    std::function<RunResult(const JobSpec&)> answer;
    bool hold = false;
    bool realCaptured = false;

    QList<JobSpec> started;
    // Jobs still held, oldest first.
    int heldCount() const;
    // Ends the oldest held job with `answer`'s result.
    void releaseOne();

    // Results to build answers from.
    static RunResult exited(int code, const QStringList& lines = {});
    static RunResult notStarted();

private:
    class ScriptedJob;
    QList<QPointer<ScriptedJob>> m_held;
    std::unique_ptr<Runner> m_real;
};

// The text of each started job: the command line, or the path opened.
QStringList jobTexts(const QList<JobSpec>& specs);
