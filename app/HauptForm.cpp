/*
 * Builds the always-on-top toolbox and routes its input. A table in the constructor gives each
 * tool button its icon and slot. Ctrl hot keys call the same slots through FormKeyDown, and drops
 * of local files go through handleDrop; both are reached from handleKeyOrDrop, which event() calls
 * for the window and eventFilter calls for every child. Whether a file waits is kept in the
 * widgets themselves, switched by setFileWaiting and setReady. FormActivate, queued from the first
 * show or activation, acts once.
 */
#include "HauptForm.h"
#include "ui_HauptForm.h"

#include "DateiEntschluesselnForm.h"
#include "Dialogs.h"
#include "FirstStart.h"
#include "KeyManagerForm.h"
#include "NewKeyForm.h"
#include "OptionenForm.h"
#include "Resources.h"
#include "SettingsError.h"
#include "platform/System.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

TfHauptForm* fHauptForm = nullptr;

namespace {
// Keeps only local-file URLs, made absolute; a null or URL-less payload gives an empty list, which
// makes handleDrop decline the event.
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

TfHauptForm::TfHauptForm(const QString& commandLineFile, QWidget* parent)
    : QWidget(parent), ui(new Ui::TfHauptForm), m_commandLineFile(commandLineFile)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                   Qt::WindowStaysOnTopHint);
    setWindowIcon(appIcon());

    // Pairs each button with its icon name and slot, so another button needs only one more row
    // here.
    const struct
    {
        QToolButton* button;
        const char* icon;
        void (TfHauptForm::*click)();
    } buttons[] = {
        {ui->SpeedButton1, "key_add", &TfHauptForm::SpeedButton1Click},
        {ui->SpeedButton2, "key", &TfHauptForm::SpeedButton2Click},
        {ui->SpeedButton3, "gear", &TfHauptForm::SpeedButton3Click},
        {ui->SpeedButton4, "key_remove", &TfHauptForm::SpeedButton4Click},
        {ui->SpeedButton5, "close", &TfHauptForm::SpeedButton5Click},
    };
    for (const auto& entry : buttons) {
        entry.button->setIcon(toolIcon(QLatin1String(entry.icon)));
        connect(entry.button, &QToolButton::clicked, this, entry.click);
    }

    // Key presses reach the toolbox before its controls.
    const auto children = findChildren<QWidget*>();
    // Only children that exist now get the filter; a widget added later does not see the hot keys.
    for (QWidget* child : children)
        child->installEventFilter(this);
    // Drops onto a scroll area's content reach its viewport, not the list itself, so the viewport
    // must accept them.
    ui->ListBox1->viewport()->setAcceptDrops(true);
    setAcceptDrops(true);

    FormCreate();
}

TfHauptForm::~TfHauptForm() { delete ui; }

void TfHauptForm::FormCreate()
{
    placeInCorner();
    // A SettingsError from createUserSettings skips the caption as well, leaving the title unset,
    // and is shown as a message.
    try {
        FirstStart::createUserSettings();
        setWindowTitle(FirstStart::toolboxCaption());
    } catch (const SettingsError& error) {
        Dialogs::current().message(this, error.message());
    }
}

void TfHauptForm::placeInCorner()
{
    const QRect area = System::workArea(this);
    if (!area.isValid())
        return;
    const QRect frame = frameGeometry();
    // QRect::right() is left+width-1, hence the +1: in a 1920x1040 area at the origin, a 317x86
    // frame goes to x 1603, y 954, touching both edges.
    move(area.right() + 1 - frame.width(), area.bottom() + 1 - frame.height());
}

void TfHauptForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The frame's size is known only once the window is on screen.
    if (!m_placedAfterShow) {
        // The flag keeps later hide-and-show cycles from moving the window back into the corner.
        m_placedAfterShow = true;
        QTimer::singleShot(0, this, &TfHauptForm::placeInCorner);
        // Without a window manager no activation may ever come; the first
        // showing then counts as the first activation.
        QTimer::singleShot(0, this, &TfHauptForm::FormActivate);
    }
}

TfHauptForm::State TfHauptForm::state() const
{
    // Derived from button 4 alone: setFileWaiting enables it and setReady disables it, so the two
    // states cannot drift apart.
    return ui->SpeedButton4->isEnabled() ? State::FileWaiting : State::Ready;
}

QString TfHauptForm::waitingFile() const
{
    return ui->ListBox1->count() > 0 ? ui->ListBox1->item(0)->text() : QString();
}

void TfHauptForm::setReady()
{
    ui->SpeedButton1->setEnabled(true);
    ui->SpeedButton2->setEnabled(true);
    ui->SpeedButton3->setEnabled(true);
    ui->SpeedButton4->setEnabled(false);
    ui->ListBox1->clear();
}

// Clears the list first, so at most one path waits.
void TfHauptForm::setFileWaiting(const QString& path)
{
    ui->ListBox1->clear();
    ui->ListBox1->addItem(path);
    ui->SpeedButton4->setEnabled(true);
    ui->SpeedButton1->setEnabled(false);
    ui->SpeedButton2->setEnabled(false);
    ui->SpeedButton3->setEnabled(false);
}

bool TfHauptForm::FormKeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    static const struct
    {
        int key;
        void (TfHauptForm::*click)();
    } hotKeys[] = {
        {Qt::Key_N, &TfHauptForm::SpeedButton1Click}, {Qt::Key_V, &TfHauptForm::SpeedButton2Click},
        {Qt::Key_O, &TfHauptForm::SpeedButton3Click}, {Qt::Key_D, &TfHauptForm::SpeedButton4Click},
        {Qt::Key_X, &TfHauptForm::SpeedButton5Click},
    };
    // Shift or Alt may be held as well; a disabled button's key still acts.
    if (!modifiers.testFlag(Qt::ControlModifier))
        return false;
    // Returns true only with Ctrl held and a key from the table; Ctrl+N, V, O, D and X map to
    // buttons 1 to 5.
    for (const auto& hotKey : hotKeys) {
        if (hotKey.key == key) {
            (this->*hotKey.click)();
            return true;
        }
    }
    return false;
}

void TfHauptForm::filesDropped(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    // Each path replaces the one before, so only the last stays waiting, the same one handed to
    // the decrypt form.
    for (const QString& path : paths)
        setFileWaiting(path);
    if (fDateiEntschluesseln)
        fDateiEntschluesseln->Init(paths.last());
}

bool TfHauptForm::handleDrop(QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // DragEnter events are also QDragMoveEvents, so one cast serves both; returning false
        // leaves a drag without local files to the default handling.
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

bool TfHauptForm::handleKeyOrDrop(QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (FormKeyDown(key->key(), key->modifiers()))
            return true;
    }
    // A key press that is no hot key falls through here and gets false, since handleDrop only
    // claims drag and drop types.
    return handleDrop(event);
}

bool TfHauptForm::eventFilter(QObject* watched, QEvent* event)
{
    return handleKeyOrDrop(event) || QWidget::eventFilter(watched, event);
}

bool TfHauptForm::event(QEvent* event)
{
    if (handleKeyOrDrop(event))
        return true;
    // Both this and showEvent may queue FormActivate; the m_activated check inside it makes the
    // second call return at once.
    if (event->type() == QEvent::WindowActivate && !m_activated)
        QTimer::singleShot(0, this, &TfHauptForm::FormActivate);
    return QWidget::event(event);
}

void TfHauptForm::FormActivate()
{
    // Only the first activation acts: the command-line file is offered once,
    // so closing the decrypt window can never bring it back again.
    if (m_activated)
        return;
    m_activated = true;

    if (!m_commandLineFile.isEmpty() && fDateiEntschluesseln) {
        fDateiEntschluesseln->Init(m_commandLineFile);
        // Only a result of 1 clears the waiting file; any other result leaves the toolbox as it
        // was.
        if (Dialogs::current().execModal(fDateiEntschluesseln) == 1)
            setReady();
    }

    const QString exeName = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    // The count includes this process, so more than one means another with the same executable
    // name runs; the check comes after the offer, so the command-line file is still handled first.
    if (System::ProcessCount(exeName) > 1)
        QCoreApplication::quit();
}

void TfHauptForm::SpeedButton1Click()
{
    if (fNewKey)
        Dialogs::current().execModal(fNewKey);
}

void TfHauptForm::SpeedButton2Click()
{
    if (fKeyManager)
        Dialogs::current().execModal(fKeyManager);
}

void TfHauptForm::SpeedButton3Click()
{
    if (fOptionen)
        Dialogs::current().execModal(fOptionen);
}

void TfHauptForm::SpeedButton4Click()
{
    if (fDateiEntschluesseln && Dialogs::current().execModal(fDateiEntschluesseln) == 1)
        setReady();
}

void TfHauptForm::SpeedButton5Click() { QCoreApplication::quit(); }
