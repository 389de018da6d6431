#include "UserCommand.h"

#include "Prompts.h"
#include "SettingsError.h"
#include "TerminalRun.h"
#include "WindowPlacement.h"

#include <QApplication>
#include <QGuiApplication>

namespace UserCommand {

void run(QWidget* window, const std::function<void()>& command)
{
    if (TerminalRun::isWaiting()) {
        QApplication::beep();
        return;
    }
    try {
        command();
    } catch (const SettingsError& error) {
        Prompts::current().error(window, error.message());
    } catch (const std::exception& error) {
        Prompts::current().error(window, QString::fromUtf8(error.what()));
    }
}

RunResult runInTerminal(const Command& command)
{
    const WindowPlacement::TopmostPause pause;
    return ::runInTerminal(command);
}

void installBusyCursor()
{
    CommandRunner::setBusyIndicator([](bool busy) {
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            return;
        if (busy)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QGuiApplication::restoreOverrideCursor();
    });
}

} // namespace UserCommand
