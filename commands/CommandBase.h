#pragma once

#include "Job.h"

#include <QObject>
#include <functional>

class Prompts;
class QWidget;

// What every command needs of the window it works for.
class CommandView
{
public:
    virtual ~CommandView() = default;
    // The parent of the command's message boxes and choosers.
    virtual QWidget* dialogParent() const = 0;
    // While a child of the command runs, the windows it concerns take no
    // input: a second command, a drop or a hot key is refused meanwhile.
    virtual void setBusy(bool busy, JobSpec::Kind kind) = 0;
};

// One user action of several steps. It asks through its prompts, runs its
// children through its runner, reports to its view and ends with
// finished(); a step that runs a child continues when the child has ended,
// from the event loop. A settings error ends the command in the general
// error box.
class CommandBase : public QObject
{
    Q_OBJECT

public:
    CommandBase(Prompts& prompts, Runner& runner, CommandView& view, QObject* parent = nullptr);

    // Starts the command; finished() follows, maybe before this returns.
    void start();
    bool isRunning() const { return m_running; }

Q_SIGNALS:
    void finished();

protected:
    // The first step.
    virtual void begin() = 0;
    // Runs `spec`; `next` continues the command with the result. The view
    // is busy meanwhile.
    void run(const JobSpec& spec, std::function<void(const RunResult&)> next);
    // Runs one step, turning a settings error into the error box and the
    // end of the command.
    void step(const std::function<void()>& work);
    void finish();

    Prompts& prompts() const { return m_prompts; }
    Runner& runner() const { return m_runner; }
    QWidget* dialogParent() const { return m_view.dialogParent(); }

private:
    Prompts& m_prompts;
    Runner& m_runner;
    CommandView& m_view;
    bool m_running = false;
};
