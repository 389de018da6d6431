#include "SystemRunner.h"

#include "ConsoleColors.h"
#include "HelperStatus.h"
#include "Terminal.h"

#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace {

xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 1, uint16_t(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return value;
}

// A window manager that follows the desktop conventions names its check
// window on the root; the atoms alone exist as soon as anyone asked for them.
bool hasWindowManager(xcb_connection_t* connection, xcb_window_t root)
{
    const xcb_atom_t check = atom(connection, "_NET_SUPPORTING_WM_CHECK");
    if (check == XCB_ATOM_NONE)
        return false;
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(connection, 0, root, check, XCB_ATOM_WINDOW, 0, 1);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr);
    const bool found = reply && xcb_get_property_value_length(reply) >= 4;
    std::free(reply);
    return found;
}

// Another program's window, raised and given the keyboard: through the
// window manager, as its task-bar entry would ask; without one, directly.
bool activateX11Window(quint32 window)
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return false;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen)
        return false;
    const xcb_atom_t activeWindow = atom(connection, "_NET_ACTIVE_WINDOW");
    if (activeWindow != XCB_ATOM_NONE && hasWindowManager(connection, screen->root)) {
        xcb_client_message_event_t message = {};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = activeWindow;
        message.data.data32[0] = 2; // a request of the user's, not a program's
        message.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(connection, 0, screen->root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
    } else {
        const uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(connection, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        xcb_set_input_focus(connection, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    }
    xcb_flush(connection);
    return true;
}

// gpg in a terminal titled with its path. The terminal always exits with 0;
// gpg's status comes back through the helper's status file. The output is
// the user's to read, so the result has no lines.
class TerminalJob final : public ChildJob
{
public:
    TerminalJob(const JobSpec& spec, QObject* parent) : ChildJob(parent)
    {
        ChildSetup terminal = setup(spec.command);
        // xterm and the helper hand the mask on to gpg.
        terminal.ownerOnlyFiles = spec.ownerOnlyFiles;
        configure(terminal);
        running().append(this);
    }
    ~TerminalJob() override { running().removeAll(this); }

    static QList<TerminalJob*>& running()
    {
        static QList<TerminalJob*> jobs;
        return jobs;
    }

    // The helper names the terminal's window once gpg runs in it.
    bool bringToFront() const
    {
        if (!isRunning())
            return false;
        const HelperStatus helper = HelperStatus::read(m_statusFile);
        if (helper.kind != HelperStatus::Started || helper.value <= 0)
            return false;
        return activateX11Window(quint32(helper.value));
    }

private:
    ChildSetup setup(const Command& command)
    {
        m_statusFile = m_statusDir.filePath(QStringLiteral("status"));
        // The console scheme of this gpg, if one was set, colours the terminal.
        QString consoleKeyDir = command.program();
        if (consoleKeyDir.endsWith(QLatin1String("/gpg")))
            consoleKeyDir.chop(4);
        std::optional<Terminal::Colors> colors;
        if (const auto screenColors = ConsoleColors::screenColors(consoleKeyDir))
            colors = Terminal::fromScreenColors(*screenColors);

        ChildSetup result;
        result.program = Terminal::terminalProgram();
        result.arguments =
            Terminal::terminalArguments(QDir::toNativeSeparators(command.program()), colors,
                                        m_statusFile, command.program(), command.arguments());
        result.logText = QStringLiteral("(terminal) ") + command.text();
        result.captureOutput = false;
        // The user takes the time the passphrase needs.
        result.timeoutMs = -1;
        return result;
    }

    RunResult interpret(const RunResult& terminal) override
    {
        RunResult result;
        if (!m_statusDir.isValid() || terminal.end == RunResult::End::NotStarted)
            return result;
        const HelperStatus helper = HelperStatus::read(m_statusFile);
        switch (helper.kind) {
        case HelperStatus::Exited:
            result.end = RunResult::End::Exited;
            result.exitCode = helper.value;
            break;
        case HelperStatus::Signalled:
        case HelperStatus::Started:
        case HelperStatus::Lost:
            // Killed, lost, or the terminal was closed before gpg reported.
            result.end = RunResult::End::Crashed;
            break;
        case HelperStatus::None:
        case HelperStatus::NotStarted:
            break;
        }
        return result;
    }

    QTemporaryDir m_statusDir;
    QString m_statusFile;
};

// xdg-open tells the truth through its status (0 opened, 2 file missing,
// 3 no program). It waits for some viewers to close: one still running at
// the verdict is showing the file and is left to it, and to outlive us.
class OpenJob final : public ChildJob
{
public:
    OpenJob(const QString& path, QObject* parent) : ChildJob(setup(path), parent) {}

private:
    static ChildSetup setup(const QString& path)
    {
        ChildSetup result;
        result.program = QStringLiteral("xdg-open");
        result.arguments = {path};
        result.logText = QStringLiteral("xdg-open \"") + path + QLatin1Char('"');
        result.captureOutput = false;
        result.timeoutMs = Opening::VerdictMs;
        result.killAtTimeBound = false;
        result.endsWithApplication = false;
        return result;
    }

    RunResult interpret(const RunResult& opener) override
    {
        if (opener.end != RunResult::End::TimedOut)
            return opener;
        RunResult showing;
        showing.end = RunResult::End::Exited;
        showing.exitCode = 0;
        return showing;
    }
};

} // namespace

bool AskingWindows::bringToFront()
{
    bool brought = false;
    const QList<TerminalJob*> jobs = TerminalJob::running();
    for (const TerminalJob* job : jobs)
        brought = job->bringToFront() || brought;
    return brought;
}

Job* SystemRunner::start(const JobSpec& spec, QObject* parent)
{
    switch (spec.kind) {
    case JobSpec::Kind::Captured:
        return ChildJob::captured(spec.command, spec.limits, parent, spec.ownerOnlyFiles);
    case JobSpec::Kind::Terminal: {
        auto* job = new TerminalJob(spec, parent);
        job->start();
        return job;
    }
    case JobSpec::Kind::Open: {
        auto* job = new OpenJob(spec.path, parent);
        job->start();
        return job;
    }
    }
    return nullptr;
}
