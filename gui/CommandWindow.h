#pragma once

#include "CommandBase.h"
#include "Prompts.h"
#include "UserCommand.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <utility>

// A window's side of its commands. It is their plain view: their boxes open
// over the window, and while a child runs no window takes input. It runs
// one command at a time, made with the program's prompts and runner, which
// goes once it has finished. A window whose commands need more of it
// derives with their view: CommandWindow<KeyView>.
template <class View = CommandView> class CommandWindow : public View
{
public:
    explicit CommandWindow(QWidget* window) : m_window(window) {}

    QWidget* dialogParent() const override { return m_window.data(); }
    void setBusy(bool busy, JobSpec::Kind kind) override { UserCommand::setBusy(busy, kind); }

    bool commandRunning() const { return !m_command.isNull(); }

    // A `Command` for this window: the program's prompts and runner, this
    // view, then `args`.
    template <class Command, class... Args> Command* makeCommand(Args&&... args)
    {
        return new Command(Prompts::current(), Runner::current(), *this,
                           std::forward<Args>(args)..., m_window);
    }

    // Starts `command`; `finished` follows its end, before it goes. While
    // another command of the window runs, `command` goes unstarted: windows
    // are disabled while a child runs, so only a second click of the same
    // moment can get here.
    bool runCommand(CommandBase* command, std::function<void()> finished = {})
    {
        if (m_command) {
            delete command;
            return false;
        }
        m_command = command;
        QObject::connect(command, &CommandBase::finished, command,
                         [this, command, finished = std::move(finished)] {
                             if (m_command == command)
                                 m_command = nullptr;
                             if (finished)
                                 finished();
                             command->deleteLater();
                         });
        command->start();
        return true;
    }

protected:
    CommandBase* runningCommand() const { return m_command.data(); }

private:
    QPointer<QWidget> m_window;
    QPointer<CommandBase> m_command;
};
