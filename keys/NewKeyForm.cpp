/*
 * Dialog that collects a user ID, a name, an e-mail address and a passphrase, each of the last two
 * entered twice, and generates a gpg key pair through NewKeyLogic. Focus entering or leaving a
 * field is caught by the event filter. The field is then highlighted or reset through style
 * sheets, with m_entered marking the highlighted one, and trimmed when left. acNewKeyExecute
 * checks the entries against the current key listing and writes an input file that is removed
 * however the handler ends. It then runs the generation with progress and a growing log. done()
 * refuses to close during a run, always accepts, and after a success offers to back up the
 * keyrings.
 */
#include "NewKeyForm.h"
#include "ui_NewKeyForm.h"

#include "CallCmd.h"
#include "Dialogs.h"
#include "OptionenForm.h"
#include "Resources.h"
#include "Settings.h"

#include "platform/System.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QScreen>
#include <QtMath>

#include <utility>

TfNewKey* fNewKey = nullptr;

using NewKeyLogic::Field;

namespace {

// Fixed client size without the log. With the log, the outer height is 573 less the frame.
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
    // An empty sheet drops earlier declarations, so the field returns to its normal look.
    return declarations.isEmpty()
               ? QString()
               : QStringLiteral("QLineEdit { ") + declarations + QStringLiteral("}");
}

void bindButton(QToolButton* button, QAction* action)
{
    button->setText(action->text());
    button->setIcon(action->icon());
    button->setEnabled(action->isEnabled());
    QObject::connect(button, &QToolButton::clicked, action, &QAction::trigger);
    // The button follows the action's enabled state, so setCommandsEnabled reaches the buttons
    // too.
    QObject::connect(action, &QAction::changed, button,
                     [button, action] { button->setEnabled(action->isEnabled()); });
}

// Runs the callable when the scope is left, whether by an early return or an exception. It cannot
// be copied, so the callable runs exactly once.
template <typename F> class ScopeExit
{
public:
    explicit ScopeExit(F f) : m_f(std::move(f)) {}
    ~ScopeExit() { m_f(); }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

private:
    F m_f;
};

} // namespace

TfNewKey::TfNewKey(QWidget* parent) : QDialog(parent), ui(new Ui::TfNewKey)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(ClientWidth, ClientHeight);

    ui->StatusBar1->addWidget(ui->ProgressBar1, 1);
    QPlainTextEdit* hints = ui->memoHinweise;
    // Three text lines, plus the frame on both sides and the document margin above and below. For
    // example, spacing 16, frame 1 and margin 4 give 48 + 2 + 8 = 58.
    hints->setMinimumHeight(3 * hints->fontMetrics().lineSpacing() + 2 * hints->frameWidth() +
                            2 * qCeil(hints->document()->documentMargin()));

    ui->acNewKey->setIcon(toolIcon(QStringLiteral("key_add")));
    ui->acCancel->setIcon(toolIcon(QStringLiteral("close")));
    bindButton(ui->btnNewKey, ui->acNewKey);
    bindButton(ui->btnCancel, ui->acCancel);
    connect(ui->acNewKey, &QAction::triggered, this, &TfNewKey::acNewKeyExecute);
    connect(ui->acCancel, &QAction::triggered, this, &TfNewKey::acCancelExecute);

    // Relies on the Field values 0 to FieldCount-1 naming the six fields that fieldWidget maps.
    for (int i = 0; i < NewKeyLogic::FieldCount; ++i) {
        QLineEdit* field = fieldWidget(static_cast<Field>(i));
        field->setStyleSheet(fieldStyleSheet(field, false));
        field->installEventFilter(this);
    }
}

TfNewKey::~TfNewKey()
{
    delete ui;
}

QLineEdit* TfNewKey::fieldWidget(Field field) const
{
    switch (field) {
    case Field::UserID:
        return ui->edUserID;
    case Field::Name:
        return ui->edName;
    case Field::Email:
        return ui->edEmail;
    case Field::EmailWiederh:
        return ui->edEmailWiederh;
    case Field::Passwort:
        return ui->edPasswort;
    case Field::PasswortWiederh:
        return ui->edPasswortWiederh;
    case Field::None:
        break;
    }
    // Field::None, or any value outside the switch, gives null.
    return nullptr;
}

Field TfNewKey::fieldOf(const QObject* object) const
{
    for (int i = 0; i < NewKeyLogic::FieldCount; ++i) {
        if (fieldWidget(static_cast<Field>(i)) == object)
            return static_cast<Field>(i);
    }
    // Any object that is not one of the six fields, such as another child, maps to None.
    return Field::None;
}

NewKeyLogic::Entries TfNewKey::entries() const
{
    // The order must match NewKeyLogic::Entries.
    return {ui->edUserID->text(),       ui->edName->text(),     ui->edEmail->text(),
            ui->edEmailWiederh->text(), ui->edPasswort->text(), ui->edPasswortWiederh->text()};
}

void TfNewKey::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TfNewKey::FormShow()
{
    // succeed starts false on each showing; done() reads it to decide whether to offer the backup.
    succeed = false;
    System::centreOnScreen(this);
    ui->edUserID->setFocus(Qt::OtherFocusReason);
    // Called directly as well, because setFocus on a field that already has focus sends no
    // FocusIn.
    FieldEnter(ui->edUserID);
    const TRegieWert regie;
    GpgDir = regie.getGpgDir();
    HomeDir = regie.getHomeDir();
    ui->Memo1->clear();
}

bool TfNewKey::eventFilter(QObject* watched, QEvent* event)
{
    const Field field = fieldOf(watched);
    if (field != Field::None) {
        if (event->type() == QEvent::FocusIn) {
            FieldEnter(fieldWidget(field));
        } else if (event->type() == QEvent::FocusOut) {
            // Another window coming to the front does not leave the field.
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            // Losing focus to another window or a popup keeps the highlight and does not trim.
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                FieldExit(fieldWidget(field));
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfNewKey::FieldEnter(QLineEdit* field)
{
    // Only one field is highlighted at a time. Entering another field resets and trims the
    // previous one first.
    if (m_entered && m_entered != field)
        FieldExit(m_entered);
    m_entered = field;
    ui->memoHinweise->setPlainText(NewKeyLogic::fieldHint(fieldOf(field)));
    field->setStyleSheet(fieldStyleSheet(field, true));
}

void TfNewKey::FieldExit(QLineEdit* field)
{
    if (m_entered == field)
        m_entered = nullptr;
    field->setStyleSheet(fieldStyleSheet(field, false));
    const QString trimmed = NewKeyLogic::trimField(field->text());
    // setText runs only when trimming changed something, so an unchanged field keeps its cursor
    // and undo history.
    if (trimmed != field->text())
        field->setText(trimmed);
}

void TfNewKey::clear()
{
    // Clears every line edit inside GroupBox1, not only the six mapped fields.
    const auto fields = ui->GroupBox1->findChildren<QLineEdit*>();
    for (QLineEdit* field : fields)
        field->clear();
}

bool TfNewKey::Check()
{
    QStringList listing;
    QStringList errors;
    // A listing that cannot be run leaves only the duplicate test without data.
    GetDosOutput(NewKeyLogic::listKeysCommand(GpgDir, HomeDir), listing, errors);

    const NewKeyLogic::CheckResult result = NewKeyLogic::check(entries(), listing);
    if (result.ok())
        return true;
    Dialogs::current().message(this, result.message);
    fieldWidget(result.focus)->setFocus(Qt::OtherFocusReason);
    ui->ProgressBar1->setValue(0);
    return false;
}

bool TfNewKey::CreateFile(const QString& inFile)
{
    return NewKeyLogic::writePrivateFile(inFile, NewKeyLogic::createFileContent(entries()));
}

void TfNewKey::step()
{
    QProgressBar* bar = ui->ProgressBar1;
    // The value is clamped at the maximum (9), so extra steps do no harm.
    bar->setValue(qMin(bar->value() + 1, bar->maximum()));
}

void TfNewKey::log(const QString& line)
{
    ui->Memo1->appendPlainText(line);
    // Lets the user watch the run; input waits until it has ended.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TfNewKey::showLog(bool visible)
{
    if (!visible) {
        ui->Memo1->hide();
        ui->GroupBox1->setMinimumHeight(0);
        ui->GroupBox1->setMaximumHeight(QWIDGETSIZE_MAX);
        setFixedSize(ClientWidth, ClientHeight);
        return;
    }
    // The entry part keeps its place; the added height is the log's alone.
    ui->GroupBox1->setFixedHeight(ui->GroupBox1->height());
    ui->Memo1->show();
    const int frameExtra = frameGeometry().height() - geometry().height();
    // For example, with a title bar and borders of 30 pixels, the client becomes 543 high.
    setFixedSize(ClientWidth, OuterHeightWithLog - frameExtra);
}

void TfNewKey::setCommandsEnabled(bool enabled)
{
    ui->acNewKey->setEnabled(enabled);
    ui->acCancel->setEnabled(enabled);
}

void TfNewKey::acNewKeyExecute()
{
    // Guards against a second run while one is under way.
    if (m_running)
        return;
    ui->Memo1->clear();
    const QString InFile = NewKeyLogic::createFilePath(HomeDir);
    // Nine steps in all: one here, one after the check, and the rest reported by runGeneration
    // through the sink.
    ui->ProgressBar1->setRange(0, 9);
    ui->ProgressBar1->setValue(0);
    step();

    if (!Check())
        return;
    step();

    // The file holds the passphrase: it goes, however this handler is left.
    const NewKeyLogic::FileRemover removeInFile(InFile);
    if (!CreateFile(InFile)) {
        Dialogs::current().message(this,
                                   QStringLiteral("----> Fehler beim erstellen der Eingabedatei"));
        step();
        return;
    }

    m_running = true;
    setCommandsEnabled(false);
    // Whatever happens below, the commands come back and closing is allowed again.
    const ScopeExit finish([this] {
        m_running = false;
        setCommandsEnabled(true);
    });
    showLog(true);
    ui->Memo1->clear();

    const NewKeyLogic::RunSink sink{[this](const QString& line) { log(line); }, [this] { step(); }};
    const NewKeyLogic::RunOutcome outcome =
        NewKeyLogic::runGeneration(GpgDir, HomeDir, InFile, sink);
    // succeed is only ever raised here; it stays true until the next showing.
    if (outcome.imported)
        succeed = true;

    // The entries are cleared whatever the outcome, so the passphrase does not stay in the fields.
    clear();
    ui->edUserID->setFocus(Qt::OtherFocusReason);
}

void TfNewKey::acCancelExecute()
{
    // Cancelling also ends as Accepted, like every way out.
    done(QDialog::Accepted);
}

void TfNewKey::done(int result)
{
    Q_UNUSED(result) // every way out counts as OK
    // While gpg runs the window stays; the run ends by itself.
    if (m_running || m_closing)
        return;
    // Guards against re-entry while the confirm box or the backup runs and something calls done
    // again.
    m_closing = true;
    const ScopeExit reset([this] { m_closing = false; });

    clear();
    ui->ProgressBar1->setValue(0);
    ui->Memo1->clear();
    // Shrinks back to the entry-only size for the next showing.
    showLog(false);
    if (succeed && Dialogs::current().confirm(
                       this, QStringLiteral("Sollen die Schlüsselbunde gesichert werden?"))) {
        // The backup is offered only after a successful import. It runs only if the options form
        // exists, and it is given this dialog's home directory first.
        if (fOptionen) {
            fOptionen->setHomeDir(HomeDir);
            fOptionen->acDateiSichernExecute();
        }
    }
    QDialog::done(QDialog::Accepted);
}
