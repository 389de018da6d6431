/*
 * Runs a command's steps and keeps it marked running until it ends. start and every continuation
 * after a child's run go through step, so an exception from any step shows the error box and ends
 * the command. run keeps the view busy only until the child's finished signal arrives.
 */
#include "CommandBase.h"

#include "Prompts.h"
#include "SettingsError.h"

CommandBase::CommandBase(Prompts& prompts, Runner& runner, CommandView& view, QObject* parent)
    : QObject(parent), m_prompts(prompts), m_runner(runner), m_view(view)
{
}

void CommandBase::start()
{
    m_running = true;
    step([this] { begin(); });
}

void CommandBase::step(const std::function<void()>& work)
{
    try {
        work();
    } catch (const SettingsError& error) {
        m_prompts.error(dialogParent(), error.message());
        finish();
    } catch (const std::exception& error) {
        m_prompts.error(dialogParent(), QString::fromUtf8(error.what()));
        finish();
    }
}

void CommandBase::run(const JobSpec& spec, std::function<void(const RunResult&)> next)
{
    m_view.setBusy(true, spec.kind);
    Job* job = m_runner.start(spec, this);
    connect(job, &Job::finished, this,
            [this, job, kind = spec.kind, next = std::move(next)](const RunResult& result) {
                job->deleteLater();
                m_view.setBusy(false, kind);
                step([&] { next(result); });
            });
}

void CommandBase::finish()
{
    // A step that finishes and then throws reaches finish twice; the flag lets finished be emitted
    // only once per start.
    if (!m_running)
        return;
    m_running = false;
    Q_EMIT finished();
}
