#include "OptionsDialog.h"
#include "ui_OptionsDialog.h"

#include "KeyCommands.h"
#include "KeyringCommands.h"
#include "OnlineSettingsDialog.h"
#include "Paths.h"
#include "Prompts.h"
#include "Resources.h"
#include "Settings.h"
#include "UserCommand.h"
#include "WindowHotKeys.h"
#include "WindowPlacement.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>

OptionsDialog::OptionsDialog(std::function<OnlineSettingsDialog&()> onlineSettings)
    : CommandWindow(this), m_onlineSettings(std::move(onlineSettings)), ui(new Ui::OptionsDialog)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    addActions({ui->backUpAction, ui->restoreAction, ui->openOutputFolderAction});

    ui->onlineSettingsButton->setDefaultAction(ui->onlineSettingsAction);
    // Bar buttons show the icon text: keeping the "&" keeps the access key.
    for (QAction* action : {ui->saveAction, ui->applyAction, ui->closeAction})
        action->setIconText(action->text());
    ui->saveButton->setDefaultAction(ui->saveAction);
    ui->applyButton->setDefaultAction(ui->applyAction);
    ui->closeButton->setDefaultAction(ui->closeAction);
    // The hot keys work wherever the focus is in the window, also in a path
    // field, which would take Ctrl+V for pasting; Alt+S saves although the
    // menu "Schlüsseldateien" has the same letter.
    WindowHotKeys::actEverywhere(this);

    // Both folder buttons run the one folder command; the pressed button
    // decides which field receives the folder.
    ui->chooseFolderAction->setIcon(toolIcon(QStringLiteral("folder_open")));
    const struct
    {
        QToolButton* button;
        const QLabel* field;
    } folderButtons[] = {
        {ui->chooseHomeFolderButton, ui->homeFolderLabel},
        {ui->chooseOutputFolderButton, ui->outputFolderLabel},
    };
    for (const auto& entry : folderButtons) {
        QToolButton* button = entry.button;
        button->setIcon(ui->chooseFolderAction->icon());
        button->setToolTip(ui->chooseFolderAction->text());
        // Read out, the two icons say which folder they choose.
        button->setAccessibleName(ui->chooseFolderAction->text() + QStringLiteral(" (") +
                                  entry.field->text() + QLatin1Char(')'));
        connect(button, &QToolButton::clicked, this, [this, button] {
            UserCommand::run(this, [this, button] { chooseFolder(button); });
        });
    }

    connect(ui->homeFolderEdit, &QLineEdit::textChanged, this, &OptionsDialog::markChanged);
    connect(ui->outputFolderEdit, &QLineEdit::textChanged, this, &OptionsDialog::markChanged);
    connect(ui->sendAfterExportCheck, &QCheckBox::toggled, this,
            &OptionsDialog::onlineSwitchChanged);

    const auto on = [this](QAction* action, void (OptionsDialog::*command)()) {
        connect(action, &QAction::triggered, this, UserCommand::guarded(this, command));
    };
    on(ui->saveAction, &OptionsDialog::saveAndClose);
    on(ui->applyAction, &OptionsDialog::apply);
    connect(ui->closeAction, &QAction::triggered, this, [this] { close(); });
    on(ui->backUpAction, &OptionsDialog::backUp);
    on(ui->restoreAction, &OptionsDialog::restore);
    on(ui->openOutputFolderAction, &OptionsDialog::openOutputFolder);
    on(ui->onlineSettingsAction, &OptionsDialog::showOnlineSettings);
}

OptionsDialog::~OptionsDialog()
{
    delete ui;
}

void OptionsDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    UserCommand::run(this, [this] { loadSettings(); });
    // After filling: a longer text may widen the window.
    WindowPlacement::centreOnScreen(this);
}

void OptionsDialog::loadSettings()
{
    m_homeDir = Settings::homeDir();
    m_outputDir = Settings::outputDir();
    m_lastDecryptDir = Settings::lastDecryptDir();
    const int openExport = Settings::openExport();

    ui->lastDecryptionLabel->setText(QStringLiteral("Letzte Datei entschlüsselt nach: ") +
                                     m_lastDecryptDir);
    ui->sendAfterExportCheck->setChecked(openExport == 1);
    ui->onlineSettingsAction->setEnabled(ui->sendAfterExportCheck->isChecked());
    ui->homeFolderEdit->setText(m_homeDir);
    ui->outputFolderEdit->setText(m_outputDir);
    // Last: filling the fields above counts as a change.
    ui->applyAction->setEnabled(false);
    ui->saveAction->setEnabled(false);
}

void OptionsDialog::markChanged()
{
    ui->saveAction->setEnabled(true);
    ui->applyAction->setEnabled(true);
}

void OptionsDialog::onlineSwitchChanged()
{
    ui->onlineSettingsAction->setEnabled(ui->sendAfterExportCheck->isChecked());
    markChanged();
}

void OptionsDialog::chooseFolder(QAbstractButton* pressed)
{
    const QString folder =
        Prompts::current().chooseFolder(this, QStringLiteral("Verzeichnis wählen ..."), QString());
    if (folder.isEmpty())
        return;
    (pressed == ui->chooseHomeFolderButton ? ui->homeFolderEdit : ui->outputFolderEdit)
        ->setText(folder);
}

// A folder typed or chosen here that does not exist would only fail later,
// at the next decryption or key command: it is made now or not saved.
bool OptionsDialog::foldersReady()
{
    const std::pair<const QLineEdit*, QString> fields[] = {{ui->outputFolderEdit, m_outputDir},
                                                           {ui->homeFolderEdit, m_homeDir}};
    for (const auto& [field, saved] : fields) {
        // Blanks around it stay in the setting, but no one uses them.
        const QString folder = field->text().trimmed();
        if (folder.isEmpty() || folder == saved.trimmed() || QFileInfo(folder).isDir())
            continue;
        const QString shown = QDir::toNativeSeparators(folder);
        if (!Prompts::current().confirm(this, QStringLiteral("Der Ordner ") + shown +
                                                  QStringLiteral(" existiert nicht.\n"
                                                                 "Soll er angelegt werden?")))
            return false;
        if (!Paths::makeOwnerOnlyFolder(folder)) {
            Prompts::current().message(this, QStringLiteral("Der Ordner ") + shown +
                                                 QStringLiteral(" konnte nicht angelegt werden."));
            return false;
        }
    }
    return true;
}

bool OptionsDialog::save()
{
    if (!foldersReady())
        return false;
    // Exactly as typed: blanks around a path belong to it.
    Settings::setOutputDir(ui->outputFolderEdit->text());
    Settings::setHomeDir(ui->homeFolderEdit->text());
    Settings::setOpenExport(ui->sendAfterExportCheck->isChecked() ? 1 : 0);
    return true;
}

void OptionsDialog::saveAndClose()
{
    if (save())
        done(1);
}

void OptionsDialog::apply()
{
    if (!save())
        return;
    ui->saveAction->setEnabled(false);
    ui->applyAction->setEnabled(false);
}

void OptionsDialog::done(int result)
{
    ui->saveAction->setEnabled(false);
    ui->applyAction->setEnabled(false);
    QDialog::done(result);
}

// The keyring commands work on the home directory read on show, not on an
// unsaved or just saved edit of the field.
void OptionsDialog::backUp()
{
    runCommand(makeCommand<BackUpKeyringsCommand>(m_homeDir));
}

void OptionsDialog::restore()
{
    runCommand(makeCommand<RestoreKeyringsCommand>(m_homeDir, Settings::gpgDir()));
}

// Opens the standard output folder read on show, and only when that folder
// is set: the command tests the folder it opens. (Testing the last
// decryption folder instead would make the command do nothing for a user
// whose output folder is set but who has not decrypted anything yet.)
void OptionsDialog::openOutputFolder()
{
    if (m_outputDir.isEmpty())
        return;
    runCommand(makeCommand<OpenWithDesktopCommand>(m_outputDir, OpenFailure::Target::Folder));
}

void OptionsDialog::showOnlineSettings()
{
    Prompts::current().execModal(&m_onlineSettings());
}
