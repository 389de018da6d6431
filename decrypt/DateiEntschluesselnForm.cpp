#include "DateiEntschluesselnForm.h"
#include "ui_DateiEntschluesselnForm.h"

#include "CallCmd.h"
#include "Clock.h"
#include "Dialogs.h"
#include "NameProposal.h"
#include "Paths.h"
#include "platform/System.h"
#include "ProfileFile.h"
#include "Resources.h"
#include "Settings.h"
#include "SettingsError.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QFocusEvent>
#include <QLineEdit>
#include <QScreen>

TfDateiEntschluesseln* fDateiEntschluesseln = nullptr;

TfDateiEntschluesseln::TfDateiEntschluesseln(QWidget* parent)
    : QDialog(parent), ui(new Ui::TfDateiEntschluesseln)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    ui->ComboBox1->addItems(NameProposal::documentTypes());
    // Typed text only deselects the entry; completing it into an entry would
    // give the typing a meaning it does not have.
    ui->ComboBox1->setCompleter(nullptr);
    connect(ui->ComboBox1, &QComboBox::activated, this, [this] { ComboBox1Change(); });
    connect(ui->ComboBox1->lineEdit(), &QLineEdit::textEdited, this, [this] { ComboBox1Change(); });

    ui->Edit1->installEventFilter(this);

    ui->acOpenPath->setIcon(toolIcon(QStringLiteral("folder_open")));
    ui->Button1->setDefaultAction(ui->acOpenPath);
    connect(ui->acOpenPath, &QAction::triggered, this, &TfDateiEntschluesseln::acOpenPathExecute);
    connect(ui->acEntschluesseln, &QAction::triggered, this,
            &TfDateiEntschluesseln::acEntschluesselnExecute);
    connect(ui->acAbbrechen, &QAction::triggered, this, &TfDateiEntschluesseln::acAbbrechenExecute);
    connect(ui->ButtonEntschluesseln, &QPushButton::clicked, ui->acEntschluesseln,
            &QAction::trigger);
    connect(ui->ButtonAbbrechen, &QPushButton::clicked, ui->acAbbrechen, &QAction::trigger);
}

TfDateiEntschluesseln::~TfDateiEntschluesseln()
{
    delete ui;
}

void TfDateiEntschluesseln::Init(const QString& DateiName)
{
    OriginalPath = DateiName;
    OriginalDateiName = NameProposal::proposedName(DateiName, Clock::now());
    ui->Edit1->setText(OriginalDateiName);
}

void TfDateiEntschluesseln::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    System::centreOnScreen(this);
    FormShow();
}

void TfDateiEntschluesseln::FormShow()
{
    const TRegieWert settings;
    ui->Edit2->setText(settings.getOutDir());
    GpgDir = settings.getGpgDir();
    HomeDir = settings.getHomeDir();
    // Programmatic: the type rule runs on the user's choices only, so the
    // name field keeps what Init or the user put there.
    ui->ComboBox1->setCurrentIndex(0);
    ui->ComboBox1->setEditText(ui->ComboBox1->itemText(0));
}

int TfDateiEntschluesseln::selectedPosition() const
{
    const int index = ui->ComboBox1->currentIndex();
    if (index >= 0 && ui->ComboBox1->currentText() != ui->ComboBox1->itemText(index))
        return -1;
    return index;
}

void TfDateiEntschluesseln::ComboBox1Change()
{
    ui->Edit1->setText(NameProposal::withTypeCode(selectedPosition(), OriginalDateiName));
}

void TfDateiEntschluesseln::Edit1Exit()
{
    OriginalDateiName = ui->Edit1->text();
}

bool TfDateiEntschluesseln::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->Edit1 && event->type() == QEvent::FocusOut) {
        // Only a move to another control of this window counts as leaving the
        // field; its own context menu or a switch to another window does not.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
            Edit1Exit();
    }
    return QDialog::eventFilter(watched, event);
}

void TfDateiEntschluesseln::acOpenPathExecute()
{
    const QString folder =
        Dialogs::current().chooseFolder(this, QStringLiteral("Entschlüsseln nach..."), QString());
    if (!folder.isEmpty())
        ui->Edit2->setText(folder);
}

const QString TfDateiEntschluesseln::SameFileMessage = QStringLiteral(
    "Die entschlüsselte Datei würde das verschlüsselte Dokument überschreiben.\n"
    "Bitte wählen Sie einen anderen Dateinamen oder Ordner.");

void TfDateiEntschluesseln::acEntschluesselnExecute()
{
    const QString outputFolder = ui->Edit2->text().trimmed();
    const QString OutputPath = NameProposal::outputPath(outputFolder, ui->Edit1->text());
    const Command command =
        Command::gpg(GpgDir, HomeDir,
                     {plainArg(QStringLiteral("--output")), quotedArg(OutputPath),
                      plainArg(QStringLiteral("--decrypt")), quotedArg(OriginalPath)});

    // gpg would ask whether to overwrite, and a "yes" there destroys the
    // received document itself.
    const QFileInfo target(OutputPath);
    if (target.exists() && target.canonicalFilePath() == QFileInfo(OriginalPath).canonicalFilePath()) {
        Dialogs::current().message(this, SameFileMessage);
        return;
    }

    // gpg asks for the passphrase in its own terminal; whatever went wrong
    // there, the user has read it before the window goes on.
    RunStatus status;
    StartAndWait(command, this, &status);

    if (ui->CheckBox1->isChecked()) {
        // A failed run that left no file behind has nothing to open; without
        // this the bare folder (an empty name) would open and count as success.
        const bool produced = status.succeeded() || QFileInfo(OutputPath).isFile();
        if (produced && CallShellExecute(this, OutputPath) > 32) {
            try {
                ProfileFile(Paths::gnuIniPath())
                    .writeString(SettingsKeys::Section, QStringLiteral("lastdecrypt"),
                                 outputFolder);
            } catch (const SettingsError& e) {
                Dialogs::current().error(this, e.message());
            }
        } else {
            Dialogs::current().message(this, QStringLiteral("Datei kann nicht geöffnet werden!"));
        }
    }
    done(1);
}

void TfDateiEntschluesseln::acAbbrechenExecute()
{
    done(1);
}

void TfDateiEntschluesseln::reject()
{
    done(1);
}

void TfDateiEntschluesseln::FormClose()
{
    done(1);
}

void TfDateiEntschluesseln::closeEvent(QCloseEvent* event)
{
    FormClose();
    event->accept();
}
