/*
 * Edits the online transfer switch, the upload address and an HTTP proxy, reading them from
 * Settings on each show and writing them back on apply or save. The constructor wires the two
 * checkboxes to onlineClicked and proxyClicked, whose rules cascade: turning online off unchecks
 * the proxy box, which empties the proxy fields and resets the port. Every edit reaches
 * markChanged, which enables save and apply; loadSettings and apply disable them again. Both
 * saveAndClose and apply run check before save, and only the upload address is written solely when
 * it differs from what was shown.
 */
#include "OnlineSettingsDialog.h"
#include "ui_OnlineSettingsDialog.h"

#include "ProfileFile.h"
#include "Prompts.h"
#include "Scrambler.h"
#include "Settings.h"
#include "UserCommand.h"
#include "WindowPlacement.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <stdexcept>

const QString OnlineSettingsDialog::EmptySuffix = QStringLiteral(" darf nicht leer sein!");
const QString OnlineSettingsDialog::NotAnInteger =
    QStringLiteral("'%1' ist kein gültiger Integerwert");
const QString OnlineSettingsDialog::DefaultPort = QStringLiteral("8080");
const QString OnlineSettingsDialog::AdministratorSetsUrl =
    QStringLiteral("Die Upload-Url legt der Administrator fest.");

OnlineSettingsDialog::OnlineSettingsDialog() : ui(new Ui::OnlineSettingsDialog)
{
    ui->setupUi(this);
    // Under the address: shown when this user cannot change it.
    m_urlHint = new QLabel(AdministratorSetsUrl, this);
    m_urlHint->setObjectName(QStringLiteral("UploadUrlHint"));
    m_urlHint->setWordWrap(true);
    m_urlHint->hide();
    // Moves the address field and the hint into one vertical box that takes the field's old grid
    // cell and span, so the hint sits right under the field; without a grid layout the hint is not
    // put in any layout.
    if (auto* grid = qobject_cast<QGridLayout*>(ui->UploadUrl->parentWidget()->layout())) {
        int row = 0, column = 0, rows = 0, columns = 0;
        grid->getItemPosition(grid->indexOf(ui->UploadUrl), &row, &column, &rows, &columns);
        auto* cell = new QVBoxLayout;
        cell->setSpacing(2);
        grid->removeWidget(ui->UploadUrl);
        cell->addWidget(ui->UploadUrl);
        cell->addWidget(m_urlHint);
        grid->addLayout(cell, row, column, rows, columns);
    }
    // Bar buttons show the icon text: keeping the "&" keeps the access key.
    for (QAction* action : {ui->saveAction, ui->applyAction, ui->closeAction})
        action->setIconText(action->text());
    ui->saveButton->setDefaultAction(ui->saveAction);
    ui->applyButton->setDefaultAction(ui->applyAction);
    ui->closeButton->setDefaultAction(ui->closeAction);

    // A box's rule runs whenever its state changes, by the user or by code.
    connect(ui->onlineTransferCheck, &QCheckBox::toggled, this,
            &OnlineSettingsDialog::onlineClicked);
    connect(ui->useProxyCheck, &QCheckBox::toggled, this, &OnlineSettingsDialog::proxyClicked);
    for (QLineEdit* field :
         {ui->UploadUrl, ui->Proxyserver, ui->Proxyport, ui->ProxyUser, ui->ProxyPasswort})
        connect(field, &QLineEdit::textChanged, this, &OnlineSettingsDialog::markChanged);

    connect(ui->saveAction, &QAction::triggered, this,
            UserCommand::guarded(this, &OnlineSettingsDialog::saveAndClose));
    connect(ui->applyAction, &QAction::triggered, this,
            UserCommand::guarded(this, &OnlineSettingsDialog::apply));
    connect(ui->closeAction, &QAction::triggered, this, [this] { close(); });
}

OnlineSettingsDialog::~OnlineSettingsDialog()
{
    delete ui;
}

void OnlineSettingsDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Runs on every show, so edits left unsaved when the window was closed are replaced by the
    // stored values.
    UserCommand::run(this, [this] { loadSettings(); });
    // After filling: a longer text may widen the window.
    WindowPlacement::centreOnScreen(this);
}

void OnlineSettingsDialog::loadSettings()
{
    // Setting this box first may fire onlineClicked, which unchecks the proxy box and empties the
    // proxy fields; the proxy state and texts are therefore set only afterwards, overwriting that.
    ui->onlineTransferCheck->setChecked(Settings::onlineEnabled());
    const bool online = ui->onlineTransferCheck->isChecked();
    ui->UploadUrl->setEnabled(online);
    m_uploadUrlShown = Settings::uploadUrl();
    ui->UploadUrl->setText(m_uploadUrlShown);
    const bool urlWritable = Settings::installationWritable();
    // A read-only field still shows the address; because save compares against m_uploadUrlShown,
    // an unchanged read-only address is never written.
    ui->UploadUrl->setReadOnly(!urlWritable);
    m_urlHint->setVisible(!urlWritable);
    ui->uploadUrlLabel->setEnabled(online);
    // Only ever enabled here: a first show with "online" off leaves the box
    // as it was.
    if (online)
        ui->useProxyCheck->setEnabled(true);
    ui->useProxyCheck->setChecked(Settings::useProxy());
    const bool proxy = ui->useProxyCheck->isChecked();
    setProxyControlsEnabled(proxy);
    ui->Proxyserver->setText(Settings::proxyServer());
    ui->Proxyport->setText(QString::number(Settings::proxyPort()));
    ui->ProxyUser->setText(Settings::proxyUser());
    // The field holds the password unscrambled; save scrambles it again before storing.
    ui->ProxyPasswort->setText(UEncrypt::unscrambleProxyPassword(Settings::proxyPassword()));
    // Must come last: each setText and setChecked above fires markChanged and would leave save and
    // apply enabled.
    setSaveEnabled(false);
}

void OnlineSettingsDialog::onlineClicked()
{
    const bool online = ui->onlineTransferCheck->isChecked();
    if (online) {
        ui->useProxyCheck->setEnabled(true);
    } else {
        ui->useProxyCheck->setEnabled(false);
        // Unchecking fires proxyClicked through toggled; the explicit call below also covers a box
        // that was already unchecked, where no signal comes.
        ui->useProxyCheck->setChecked(false);
    }
    proxyClicked();
    ui->UploadUrl->setEnabled(online);
    ui->uploadUrlLabel->setEnabled(online);
    markChanged();
}

void OnlineSettingsDialog::proxyClicked()
{
    const bool proxy = ui->useProxyCheck->isChecked();
    setProxyControlsEnabled(proxy);
    if (!proxy) {
        ui->Proxyserver->clear();
        ui->ProxyUser->clear();
        ui->ProxyPasswort->clear();
        // With the proxy off the port field is disabled and holds DefaultPort, so the integer
        // parse in save still succeeds.
        ui->Proxyport->setText(DefaultPort);
    }
    markChanged();
}

void OnlineSettingsDialog::setProxyControlsEnabled(bool enabled)
{
    const QList<QWidget*> controls = {
        ui->proxyServerLabel, ui->proxyPortLabel, ui->proxyUserLabel, ui->proxyPasswordLabel,
        ui->Proxyserver,      ui->Proxyport,      ui->ProxyUser,      ui->ProxyPasswort};
    for (QWidget* control : controls)
        control->setEnabled(enabled);
}

void OnlineSettingsDialog::markChanged()
{
    setSaveEnabled(true);
}

void OnlineSettingsDialog::setSaveEnabled(bool enabled)
{
    ui->saveAction->setEnabled(enabled);
    ui->applyAction->setEnabled(enabled);
}

bool OnlineSettingsDialog::check()
{
    // Without a proxy nothing is required, not even the upload address.
    if (!ui->useProxyCheck->isChecked())
        return true;
    // Only these four are required, in this order; the first one blank after trimming gets a
    // message of its object name followed by EmptySuffix and takes the focus. Example: a port of
    // three spaces trims to empty and stops here. The password may stay empty.
    for (QLineEdit* field : {ui->UploadUrl, ui->Proxyserver, ui->Proxyport, ui->ProxyUser}) {
        if (field->text().trimmed().isEmpty()) {
            Prompts::current().message(this, field->objectName() + EmptySuffix);
            field->setFocus();
            return false;
        }
    }
    return true;
}

// Key by key, each written at once: a failure leaves the keys before it
// written. The proxy values are stored even when the proxy is off.
void OnlineSettingsDialog::save()
{
    Settings::setOnlineEnabled(ui->onlineTransferCheck->isChecked());
    Settings::setUseProxy(ui->useProxyCheck->isChecked());
    Settings::setProxyServer(ui->Proxyserver->text().trimmed());
    const QString portText = ui->Proxyport->text().trimmed();
    int port = 0;
    // The port is trimmed first, so " 3128 " is parsed as "3128"; text the parse rejects throws,
    // with NotAnInteger quoting it.
    if (!ProfileFile::parseInteger(portText, &port))
        throw std::invalid_argument(NotAnInteger.arg(portText).toStdString());
    Settings::setProxyPort(port);
    Settings::setProxyUser(ui->ProxyUser->text().trimmed());
    Settings::setProxyPassword(
        UEncrypt::scrambleProxyPassword(ui->ProxyPasswort->text().trimmed()));
    const QString uploadUrl = ui->UploadUrl->text().trimmed();
    // Both sides are trimmed, so adding or removing blanks around the address alone writes
    // nothing; after a write the new value is the baseline for later applies.
    if (uploadUrl != m_uploadUrlShown.trimmed()) {
        Settings::setUploadUrl(uploadUrl);
        m_uploadUrlShown = uploadUrl;
    }
}

void OnlineSettingsDialog::saveAndClose()
{
    if (!check())
        return;
    save();
    // Reached only when save returned without throwing; the window closes with result 1.
    done(1);
}

void OnlineSettingsDialog::apply()
{
    if (!check())
        return;
    save();
    // The window stays open; save and apply stay grey until the next edit.
    setSaveEnabled(false);
}
