#include "ToolboxWindow.h"
#include "ui_ToolboxWindow.h"

#include "DecryptDialog.h"
#include "FirstShowing.h"
#include "FirstStart.h"
#include "KeyManagerDialog.h"
#include "NewKeyDialog.h"
#include "OptionsDialog.h"
#include "Prompts.h"
#include "Resources.h"
#include "SettingsError.h"
#include "UserCommand.h"
#include "WindowPlacement.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QWindow>

namespace {
QStringList localPaths(const QMimeData* mime)
{
    QStringList paths;
    if (!mime || !mime->hasUrls())
        return paths;
    const auto urls = mime->urls();
    for (const QUrl& url : urls) {
        if (url.isLocalFile())
            paths.append(QFileInfo(url.toLocalFile()).absoluteFilePath());
    }
    return paths;
}
} // namespace

ToolboxWindow::ToolboxWindow(Openers openers, const QString& commandLineFile)
    : ui(new Ui::ToolboxWindow), m_openers(std::move(openers)), m_commandLineFile(commandLineFile)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                   Qt::WindowStaysOnTopHint);
    setWindowIcon(appIcon());

    const struct
    {
        QToolButton* button;
        const char* icon;
        void (ToolboxWindow::*click)();
    } buttons[] = {
        {ui->newKeyButton, "key_add", &ToolboxWindow::openNewKey},
        {ui->keyManagerButton, "key", &ToolboxWindow::openKeyManager},
        {ui->optionsButton, "gear", &ToolboxWindow::openOptions},
        {ui->decryptButton, "key_remove", &ToolboxWindow::openDecrypt},
        {ui->closeButton, "close", &ToolboxWindow::closeToolbox},
    };
    for (const auto& entry : buttons) {
        entry.button->setIcon(toolIcon(QLatin1String(entry.icon)));
        // The buttons show only an icon; read out, they say what the hint says.
        entry.button->setAccessibleName(entry.button->toolTip());
        connect(entry.button, &QToolButton::clicked, this,
                [this, click = entry.click] { runCommand(click); });
    }

    // Key presses reach the toolbox before its controls.
    const auto children = findChildren<QWidget*>();
    for (QWidget* child : children)
        child->installEventFilter(this);
    ui->fileList->setHint(DropHint);
    ui->fileList->setToolTip(DropHint);
    setAcceptDrops(true);

    placeInCorner();
    try {
        FirstStart::createUserSettings();
        setWindowTitle(FirstStart::toolboxCaption());
    } catch (const SettingsError& error) {
        Prompts::current().message(this, error.message());
    }
}

ToolboxWindow::~ToolboxWindow()
{
    delete ui;
}

void ToolboxWindow::bringToFront()
{
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
    if (QWidget* modal = QApplication::activeModalWidget()) {
        modal->raise();
        modal->activateWindow();
    }
}

void ToolboxWindow::offerDocument(const QString& path)
{
    m_handedDocuments.append(path);
    offerHandedDocuments();
}

void ToolboxWindow::offerHandedDocuments()
{
    if (m_handedDocuments.isEmpty() || !isEnabled() || QApplication::activeModalWidget())
        return;
    filesDropped(std::exchange(m_handedDocuments, {}));
}

void ToolboxWindow::runCommand(void (ToolboxWindow::*command)())
{
    // A notice lasts until the next action.
    showNotice(QString());
    UserCommand::run(this, [this, command] { (this->*command)(); });
}

void ToolboxWindow::placeInCorner()
{
    const QRect area = WindowPlacement::workArea(this);
    if (!area.isValid())
        return;
    m_placedMargins = currentFrameMargins();
    const QRect frame = frameGeometry();
    move(area.right() + 1 - frame.width(), area.bottom() + 1 - frame.height());
}

QMargins ToolboxWindow::currentFrameMargins() const
{
    const QRect frame = frameGeometry();
    const QRect client = geometry();
    return {client.left() - frame.left(), client.top() - frame.top(),
            frame.right() - client.right(), frame.bottom() - client.bottom()};
}

void ToolboxWindow::watchWorkArea()
{
    disconnect(m_workAreaWatch);
    if (QScreen* current = screen())
        m_workAreaWatch = connect(current, &QScreen::availableGeometryChanged, this,
                                  &ToolboxWindow::placeInCorner);
}

void ToolboxWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The frame's size is known only once the window is on screen.
    if (!m_placedAfterShow) {
        m_placedAfterShow = true;
        QTimer::singleShot(0, this, &ToolboxWindow::placeInCorner);
        watchWorkArea();
        connect(windowHandle(), &QWindow::screenChanged, this, [this] {
            watchWorkArea();
            placeInCorner();
        });
        // Without a window manager no activation may ever come; the first
        // showing then counts as the first activation, once the toolbox is
        // drawn: looking for other copies need not keep it off the screen.
        afterFirstDrawing(windowHandle(), [this] { firstActivation(); });
    }
}

ToolboxWindow::State ToolboxWindow::state() const
{
    return ui->decryptButton->isEnabled() ? State::FileWaiting : State::Ready;
}

QString ToolboxWindow::waitingFile() const
{
    return ui->fileList->path();
}

void ToolboxWindow::setReady()
{
    ui->newKeyButton->setEnabled(true);
    ui->keyManagerButton->setEnabled(true);
    ui->optionsButton->setEnabled(true);
    ui->decryptButton->setEnabled(false);
    ui->fileList->setPath(QString());
}

// Greyed while gpg waits in its terminal, the program would look hung if
// the terminal is hidden or minimised: the line says where she is wanted.
void ToolboxWindow::showWhyDisabled()
{
    if (!isEnabled() && UserCommand::isWaitingForTerminal())
        showNotice(TerminalWaitNotice);
    else if (isEnabled() && notice() == TerminalWaitNotice)
        showNotice(QString());
}

const QString ToolboxWindow::TerminalWaitNotice =
#ifdef Q_OS_WIN
    QStringLiteral("gpg wartet im Konsolenfenster auf Ihre Eingabe");
#else
    QStringLiteral("gpg wartet im Terminalfenster auf Ihre Eingabe");
#endif

QString ToolboxWindow::notice() const
{
    return ui->fileList->notice();
}

void ToolboxWindow::showNotice(const QString& notice)
{
    ui->fileList->setNotice(notice);
    ui->fileList->setToolTip(notice.isEmpty() ? DropHint : notice);
}

void ToolboxWindow::setFileWaiting(const QString& path)
{
    showNotice(QString());
    ui->fileList->setPath(path);
    ui->decryptButton->setEnabled(true);
    ui->newKeyButton->setEnabled(false);
    ui->keyManagerButton->setEnabled(false);
    ui->optionsButton->setEnabled(false);
}

bool ToolboxWindow::handleHotKey(int key, Qt::KeyboardModifiers modifiers)
{
    static const struct
    {
        int key;
        void (ToolboxWindow::*click)();
    } hotKeys[] = {
        {Qt::Key_N, &ToolboxWindow::openNewKey},   {Qt::Key_V, &ToolboxWindow::openKeyManager},
        {Qt::Key_O, &ToolboxWindow::openOptions},  {Qt::Key_D, &ToolboxWindow::openDecrypt},
        {Qt::Key_X, &ToolboxWindow::closeToolbox},
    };
    // Shift or Alt may be held as well; a disabled button's key still acts.
    if (!modifiers.testFlag(Qt::ControlModifier))
        return false;
    for (const auto& hotKey : hotKeys) {
        if (hotKey.key == key) {
            runCommand(hotKey.click);
            return true;
        }
    }
    return false;
}

void ToolboxWindow::filesDropped(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    for (const QString& path : paths)
        setFileWaiting(path);
    m_openers.decrypt().prepare(paths.last());
}

bool ToolboxWindow::handleDrop(QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (localPaths(drag->mimeData()).isEmpty())
            return false;
        drag->acceptProposedAction();
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const QStringList paths = localPaths(drop->mimeData());
        if (paths.isEmpty())
            return false;
        drop->acceptProposedAction();
        filesDropped(paths);
        return true;
    }
    default:
        return false;
    }
}

bool ToolboxWindow::handleKeyOrDrop(QEvent* event)
{
    // While a command's child runs the toolbox is disabled: its hot keys
    // and drops are refused like its buttons.
    if (!isEnabled()) {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            event->ignore();
            return true;
        default:
            return false;
        }
    }
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (handleHotKey(key->key(), key->modifiers()))
            return true;
    }
    return handleDrop(event);
}

// The toolbox starts with pictures only, so a start alone finds and loads no
// fonts. The drop hint waits for the pointer, a dragged document or the
// keyboard focus on the toolbox; drawing it loads the fonts before a tooltip
// or a window asks for them.
void ToolboxWindow::noticeApproach()
{
    if (m_approached)
        return;
    m_approached = true;
    QTimer::singleShot(0, this, [this] {
        ui->fileList->showHint();
        Q_EMIT approached();
    });
}

const QString ToolboxWindow::DropHint =
    QStringLiteral("Dokumente zum Entschlüsseln hierher ziehen");

bool ToolboxWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::DragEnter)
        noticeApproach();
    return handleKeyOrDrop(event) || QWidget::eventFilter(watched, event);
}

bool ToolboxWindow::event(QEvent* event)
{
    if (handleKeyOrDrop(event))
        return true;
    if (event->type() == QEvent::WindowActivate && !m_activated)
        QTimer::singleShot(0, this, &ToolboxWindow::firstActivation);
    if (event->type() == QEvent::EnabledChange)
        showWhyDisabled();
    // Free again: the window over the toolbox closed, or its command ended.
    if (!m_handedDocuments.isEmpty() &&
        (event->type() == QEvent::WindowActivate || event->type() == QEvent::EnabledChange))
        QTimer::singleShot(0, this, &ToolboxWindow::offerHandedDocuments);
    if (event->type() == QEvent::Enter || event->type() == QEvent::DragEnter ||
        event->type() == QEvent::WindowActivate)
        noticeApproach();
    const bool handled = QWidget::event(event);
    // The window manager has framed the window (or changed its frame): the
    // frame, not the client area, belongs in the corner.
    if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && m_placedAfterShow &&
        isVisible() && currentFrameMargins() != m_placedMargins)
        placeInCorner();
    return handled;
}

void ToolboxWindow::firstActivation()
{
    // Only the first activation acts: the command-line file is offered once,
    // so closing the decrypt window can never bring it back again.
    if (m_activated)
        return;
    m_activated = true;

    if (!m_commandLineFile.isEmpty()) {
        UserCommand::run(this, [this] {
            m_openers.decrypt().prepare(m_commandLineFile);
            if (Prompts::current().execModal(&m_openers.decrypt()) == 1)
                decryptWindowClosed();
        });
    }
}

void ToolboxWindow::openNewKey()
{
    Prompts::current().execModal(&m_openers.newKey());
}

void ToolboxWindow::openKeyManager()
{
    Prompts::current().execModal(&m_openers.keyManager());
}

void ToolboxWindow::openOptions()
{
    Prompts::current().execModal(&m_openers.options());
}

void ToolboxWindow::openDecrypt()
{
    if (Prompts::current().execModal(&m_openers.decrypt()) == 1)
        decryptWindowClosed();
}

// The decrypt window closed as it always does (result 1): the toolbox is
// ready again, and a decryption says where the document went, where she
// looks anyway.
void ToolboxWindow::decryptWindowClosed()
{
    setReady();
    const QString decrypted = m_openers.decrypt().lastDecryptedPath();
    if (decrypted.isEmpty())
        return;
    const QFileInfo file(decrypted);
    showNotice(QStringLiteral("Entschlüsselt: ") + file.fileName() + QStringLiteral(" in ") +
               QDir::toNativeSeparators(file.absolutePath()));
}

void ToolboxWindow::closeToolbox()
{
    QCoreApplication::quit();
}
