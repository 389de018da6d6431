/*
 * Drives the key-pair entry window: six line edits feed NewKeyLogic::Entries, and a
 * GenerateKeyCommand run through the CommandWindow base reports back through the NewKeyView
 * overrides (log, step, showCheckFailure, setCommandsEnabled). Each showing resets the backup
 * offer, centres the window, reads the gpg and home folders from Settings and removes a stale
 * parameter file. An event filter on every field tracks the one being entered, which is shaded and
 * has its hint shown, and trims a field's text when focus leaves it. Every way out goes through
 * done, which refuses while a command runs, empties the window and, when a generation or import
 * succeeded since the showing, offers a keyring backup.
 */
#include "NewKeyDialog.h"
#include "ui_NewKeyDialog.h"

#include "KeyringCommands.h"
#include "NewKeyLogic.h"
#include "Prompts.h"
#include "Resources.h"
#include "Settings.h"
#include "UserCommand.h"

#include "WindowPlacement.h"

#include <QFocusEvent>
#include <QScopeGuard>
#include <QScreen>
#include <QtMath>

#include <utility>

using NewKeyLogic::Field;

namespace {

// The fixed client size the window returns to whenever the log is hidden; OuterHeightWithLog is an
// outer height, frame included, so setLogShown subtracts the frame before fixing the size.
constexpr int ClientWidth = 481;
constexpr int ClientHeight = 373;
constexpr int OuterHeightWithLog = 573;

// The application's look paints the fields itself, so colours and the
// password character go through style sheets rather than the palette.
QString fieldStyleSheet(const QLineEdit* field, bool entered)
{
    QString declarations;
    if (field->echoMode() == QLineEdit::Password)
        declarations += QStringLiteral("lineedit-password-character: 42; ");
    if (entered)
        declarations += QStringLiteral("background-color: rgb(192, 220, 192); ");
    // An empty string rather than an empty rule block, so a plain field that is not entered
    // carries no style sheet at all.
    return declarations.isEmpty()
               ? QString()
               : QStringLiteral("QLineEdit { ") + declarations + QStringLiteral("}");
}

// Text, icon and enabled state are copied once; afterwards only the enabled state follows the
// action through QAction::changed, so a later change of text or icon does not reach the button.
void bindButton(QToolButton* button, QAction* action)
{
    button->setText(action->text());
    button->setIcon(action->icon());
    button->setEnabled(action->isEnabled());
    QObject::connect(button, &QToolButton::clicked, action, &QAction::trigger);
    QObject::connect(action, &QAction::changed, button,
                     [button, action] { button->setEnabled(action->isEnabled()); });
}

} // namespace

NewKeyDialog::NewKeyDialog() : CommandWindow(this), ui(new Ui::NewKeyDialog)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(ClientWidth, ClientHeight);

    ui->statusBar->addWidget(ui->progressBar, 1);
    QPlainTextEdit* hints = ui->hintsMemo;
    // Room for three hint lines: a 15-pixel line spacing, 1-pixel frame and 4-pixel document
    // margin give 45 + 2 + 8 = 55 pixels; qCeil rounds the qreal margin up.
    hints->setMinimumHeight(3 * hints->fontMetrics().lineSpacing() + 2 * hints->frameWidth() +
                            2 * qCeil(hints->document()->documentMargin()));

    ui->createKeyAction->setIcon(toolIcon(QStringLiteral("key_add")));
    ui->closeAction->setIcon(toolIcon(QStringLiteral("close")));
    bindButton(ui->createKeyButton, ui->createKeyAction);
    bindButton(ui->closeButton, ui->closeAction);
    connect(ui->createKeyAction, &QAction::triggered, this,
            UserCommand::guarded(this, &NewKeyDialog::createKeyPair));
    connect(ui->closeAction, &QAction::triggered, this,
            UserCommand::guarded(this, &NewKeyDialog::cancel));

    // Relies on Field values 0 to FieldCount - 1 each mapping to an edit in fieldWidget; every
    // field starts with the un-entered sheet and is watched by eventFilter.
    for (int i = 0; i < NewKeyLogic::FieldCount; ++i) {
        QLineEdit* field = fieldWidget(static_cast<Field>(i));
        field->setStyleSheet(fieldStyleSheet(field, false));
        field->installEventFilter(this);
    }
}

NewKeyDialog::~NewKeyDialog()
{
    delete ui;
}

QLineEdit* NewKeyDialog::fieldWidget(Field field) const
{
    switch (field) {
    case Field::UserID:
        return ui->userIdEdit;
    case Field::Name:
        return ui->nameEdit;
    case Field::Email:
        return ui->emailEdit;
    case Field::EmailWiederh:
        return ui->emailRepeatEdit;
    case Field::Passwort:
        return ui->passwordEdit;
    case Field::PasswortWiederh:
        return ui->passwordRepeatEdit;
    case Field::None:
        break;
    }
    return nullptr;
}

// Any object that is not one of the six fields, nullptr included, gives Field::None, which is how
// eventFilter ignores everything else.
Field NewKeyDialog::fieldOf(const QObject* object) const
{
    for (int i = 0; i < NewKeyLogic::FieldCount; ++i) {
        if (fieldWidget(static_cast<Field>(i)) == object)
            return static_cast<Field>(i);
    }
    return Field::None;
}

NewKeyLogic::Entries NewKeyDialog::entries() const
{
    // A pasted line break must never reach the parameter file, where it
    // would start a parameter of its own.
    using NewKeyLogic::withoutControlCharacters;
    return {withoutControlCharacters(ui->userIdEdit->text()),
            withoutControlCharacters(ui->nameEdit->text()),
            withoutControlCharacters(ui->emailEdit->text()),
            withoutControlCharacters(ui->emailRepeatEdit->text()),
            withoutControlCharacters(ui->passwordEdit->text()),
            withoutControlCharacters(ui->passwordRepeatEdit->text())};
}

void NewKeyDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    prepareEntries();
}

void NewKeyDialog::prepareEntries()
{
    // A new showing starts with no backup offer; only a generation or import during this showing
    // sets it again.
    m_offerBackup = false;
    WindowPlacement::centreOnScreen(this);
    ui->userIdEdit->setFocus(Qt::OtherFocusReason);
    // Called directly as well; a second call for the same field, as from its FocusIn, only re-sets
    // hint and shading, since enterField leaves nothing when that field is already entered.
    enterField(ui->userIdEdit);
    // Read at every showing, so changed settings reach the next generation without rebuilding the
    // window.
    m_gpgDir = Settings::gpgDir();
    m_homeDir = Settings::homeDir();
    NewKeyLogic::removeStaleParameterFile(m_homeDir);
    ui->logMemo->clear();
}

bool NewKeyDialog::eventFilter(QObject* watched, QEvent* event)
{
    const Field field = fieldOf(watched);
    if (field != Field::None) {
        if (event->type() == QEvent::FocusIn) {
            enterField(fieldWidget(field));
        } else if (event->type() == QEvent::FocusOut) {
            // Another window coming to the front does not leave the field.
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            // Tab, a click in another field or a programmatic focus move do leave it: shading goes
            // and the text is trimmed.
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                leaveField(fieldWidget(field));
        }
    }
    // The event is never consumed; the fields still get their own focus handling.
    return QDialog::eventFilter(watched, event);
}

void NewKeyDialog::enterField(QLineEdit* field)
{
    // Only one field is shaded at a time: entering a new one first leaves the previous one, which
    // also trims it.
    if (m_entered && m_entered != field)
        leaveField(m_entered);
    m_entered = field;
    ui->hintsMemo->setPlainText(NewKeyLogic::fieldHint(fieldOf(field)));
    field->setStyleSheet(fieldStyleSheet(field, true));
}

void NewKeyDialog::leaveField(QLineEdit* field)
{
    // Cleared only if this is still the entered field, so a late leave of an old field does not
    // drop the newer one.
    if (m_entered == field)
        m_entered = nullptr;
    field->setStyleSheet(fieldStyleSheet(field, false));
    const QString trimmed = NewKeyLogic::trimField(field->text());
    // setText only when trimming changed something, since setText also clears the field's undo
    // history.
    if (trimmed != field->text())
        field->setText(trimmed);
}

void NewKeyDialog::clear()
{
    // Every QLineEdit under entriesGroup is emptied, not only those fieldWidget knows.
    const auto fields = ui->entriesGroup->findChildren<QLineEdit*>();
    for (QLineEdit* field : fields)
        field->clear();
}

void NewKeyDialog::clearLog()
{
    ui->logMemo->clear();
}

void NewKeyDialog::resetProgress()
{
    // step adds one and stops at 9, so a tenth step leaves the bar full.
    ui->progressBar->setRange(0, 9);
    ui->progressBar->setValue(0);
}

void NewKeyDialog::step()
{
    QProgressBar* bar = ui->progressBar;
    bar->setValue(qMin(bar->value() + 1, bar->maximum()));
}

void NewKeyDialog::showCheckFailure(Field field)
{
    // Focusing the failing field goes through eventFilter, which shades it and shows its hint.
    fieldWidget(field)->setFocus(Qt::OtherFocusReason);
    ui->progressBar->setValue(0);
}

void NewKeyDialog::log(const QString& line)
{
    ui->logMemo->appendPlainText(line);
}

void NewKeyDialog::showLog()
{
    setLogShown(true);
}

void NewKeyDialog::setLogShown(bool visible)
{
    if (!visible) {
        ui->logMemo->hide();
        // Releases the fixed height set when the log was shown, so the layout can size the entry
        // part again.
        ui->entriesGroup->setMinimumHeight(0);
        ui->entriesGroup->setMaximumHeight(QWIDGETSIZE_MAX);
        setFixedSize(ClientWidth, ClientHeight);
        return;
    }
    // The entry part keeps its place; the added height is the log's alone.
    ui->entriesGroup->setFixedHeight(ui->entriesGroup->height());
    ui->logMemo->show();
    // E.g. an outer height of 573 with 30 pixels of title bar and frame gives a client height of
    // 543.
    const int frameExtra = frameGeometry().height() - geometry().height();
    setFixedSize(ClientWidth, OuterHeightWithLog - frameExtra);
}

void NewKeyDialog::setCommandsEnabled(bool enabled)
{
    // Close is disabled with create during a run; done refuses too, so a run cannot be left
    // through the close box.
    ui->createKeyAction->setEnabled(enabled);
    ui->closeAction->setEnabled(enabled);
}

void NewKeyDialog::clearEntries()
{
    clear();
    ui->userIdEdit->setFocus(Qt::OtherFocusReason);
}

void NewKeyDialog::createKeyPair()
{
    // A second trigger while a generation runs is ignored.
    if (commandRunning())
        return;
    auto* generation = makeCommand<GenerateKeyCommand>(GpgCommands(m_gpgDir, m_homeDir));
    runCommand(generation, [this, generation] {
        // A new key pair is offered for backup whatever became of the
        // office's key: losing it is what the backup is for.
        if (generation->generated() || generation->imported())
            m_offerBackup = true;
    });
}

void NewKeyDialog::cancel()
{
    done(QDialog::Accepted);
}

void NewKeyDialog::done(int result)
{
    Q_UNUSED(result) // every way out counts as OK
    // While gpg runs the window stays; the run ends by itself.
    if (commandRunning() || m_closing)
        return;
    // A call into done while this one is still running returns at once; the scope guard clears the
    // flag on every return.
    m_closing = true;
    const auto reset = qScopeGuard([this] { m_closing = false; });

    clear();
    ui->progressBar->setValue(0);
    ui->logMemo->clear();
    setLogShown(false);
    // The prompt appears only with a pending offer and while UserCommand::isEnding() is false.
    if (m_offerBackup && !UserCommand::isEnding() &&
        Prompts::current().confirm(this,
                                   QStringLiteral("Sollen die Schlüsselbunde gesichert werden?"))) {
        runCommand(makeCommand<BackUpKeyringsCommand>(m_homeDir));
    }
    // Whatever result came in, the dialog ends with Accepted.
    QDialog::done(QDialog::Accepted);
}
