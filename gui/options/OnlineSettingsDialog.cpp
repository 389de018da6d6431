#include "OnlineSettingsDialog.h"
#include "ui_OnlineSettingsDialog.h"

#include "Prompts.h"
#include "Scrambler.h"
#include "Settings.h"
#include "UserCommand.h"
#include "WindowPlacement.h"

#include <limits>
#include <stdexcept>

const QString OnlineSettingsDialog::EmptySuffix = QStringLiteral(" darf nicht leer sein!");
const QString OnlineSettingsDialog::NotAnInteger =
    QStringLiteral("'%1' ist kein gültiger Integerwert");
const QString OnlineSettingsDialog::DefaultPort = QStringLiteral("8080");

namespace {

// Decimal with an optional sign, or hexadecimal after "$" or "0x", as
// integers in the settings files are read.
bool parseInteger(const QString& text, int* value)
{
    bool ok = false;
    QString digits = text;
    const bool negative = digits.startsWith(u'-');
    if (negative || digits.startsWith(u'+'))
        digits.remove(0, 1);
    int base = 10;
    if (digits.startsWith(u'$')) {
        digits.remove(0, 1);
        base = 16;
    } else if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        digits.remove(0, 2);
        base = 16;
    }
    if (digits.isEmpty() || digits.startsWith(u'+') || digits.startsWith(u'-'))
        return false;
    const qint64 magnitude = digits.toLongLong(&ok, base);
    const qint64 signedValue = negative ? -magnitude : magnitude;
    if (!ok || signedValue < std::numeric_limits<int>::min() ||
        signedValue > std::numeric_limits<int>::max())
        return false;
    *value = int(signedValue);
    return true;
}

QByteArray scramble(const QString& password)
{
    return UEncrypt::Encrypt(password.toLatin1(), UEncrypt::ProxyKey);
}

QString unscramble(const QString& stored)
{
    return QString::fromLatin1(UEncrypt::Decrypt(stored.toLatin1(), UEncrypt::ProxyKey));
}

} // namespace

OnlineSettingsDialog::OnlineSettingsDialog() : ui(new Ui::OnlineSettingsDialog)
{
    ui->setupUi(this);
    ui->ButtonSpeichern->setDefaultAction(ui->acSpeichern);
    ui->ButtonUebernehmen->setDefaultAction(ui->acUebernehmen);
    ui->ButtonSchliessen->setDefaultAction(ui->acSchliessen);

    // A box's rule runs whenever its state changes, by the user or by code.
    connect(ui->CheckBox1, &QCheckBox::toggled, this, &OnlineSettingsDialog::onlineClicked);
    connect(ui->CheckBox2, &QCheckBox::toggled, this, &OnlineSettingsDialog::proxyClicked);
    for (QLineEdit* field :
         {ui->UploadUrl, ui->Proxyserver, ui->Proxyport, ui->ProxyUser, ui->ProxyPasswort})
        connect(field, &QLineEdit::textChanged, this, &OnlineSettingsDialog::markChanged);

    connect(ui->acSpeichern, &QAction::triggered, this,
            UserCommand::guarded(this, &OnlineSettingsDialog::saveAndClose));
    connect(ui->acUebernehmen, &QAction::triggered, this,
            UserCommand::guarded(this, &OnlineSettingsDialog::apply));
    connect(ui->acSchliessen, &QAction::triggered, this, [this] { close(); });
}

OnlineSettingsDialog::~OnlineSettingsDialog()
{
    delete ui;
}

void OnlineSettingsDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    WindowPlacement::centreOnScreen(this);
    UserCommand::run(this, [this] { loadSettings(); });
}

void OnlineSettingsDialog::loadSettings()
{
    ui->CheckBox1->setChecked(Settings::onlineEnabled());
    const bool online = ui->CheckBox1->isChecked();
    ui->UploadUrl->setEnabled(online);
    ui->UploadUrl->setText(Settings::uploadUrl());
    ui->Label1->setEnabled(online);
    // Only ever enabled here: a first show with "online" off leaves the box
    // as it was.
    if (online)
        ui->CheckBox2->setEnabled(true);
    ui->CheckBox2->setChecked(Settings::useProxy());
    const bool proxy = ui->CheckBox2->isChecked();
    setProxyControlsEnabled(proxy);
    ui->Proxyserver->setText(Settings::proxyServer());
    ui->Proxyport->setText(QString::number(Settings::proxyPort()));
    ui->ProxyUser->setText(Settings::proxyUser());
    ui->ProxyPasswort->setText(unscramble(Settings::proxyPassword()));
    setSaveEnabled(false);
}

void OnlineSettingsDialog::onlineClicked()
{
    const bool online = ui->CheckBox1->isChecked();
    if (online) {
        ui->CheckBox2->setEnabled(true);
    } else {
        ui->CheckBox2->setEnabled(false);
        ui->CheckBox2->setChecked(false);
    }
    proxyClicked();
    ui->UploadUrl->setEnabled(online);
    ui->Label1->setEnabled(online);
    markChanged();
}

void OnlineSettingsDialog::proxyClicked()
{
    const bool proxy = ui->CheckBox2->isChecked();
    setProxyControlsEnabled(proxy);
    if (!proxy) {
        ui->Proxyserver->clear();
        ui->ProxyUser->clear();
        ui->ProxyPasswort->clear();
        ui->Proxyport->setText(DefaultPort);
    }
    markChanged();
}

void OnlineSettingsDialog::setProxyControlsEnabled(bool enabled)
{
    const QList<QWidget*> controls = {ui->Label2,    ui->Label3,       ui->Label4,
                                      ui->Label5,    ui->Proxyserver,  ui->Proxyport,
                                      ui->ProxyUser, ui->ProxyPasswort};
    for (QWidget* control : controls)
        control->setEnabled(enabled);
}

void OnlineSettingsDialog::markChanged()
{
    setSaveEnabled(true);
}

void OnlineSettingsDialog::setSaveEnabled(bool enabled)
{
    ui->acSpeichern->setEnabled(enabled);
    ui->acUebernehmen->setEnabled(enabled);
}

bool OnlineSettingsDialog::check()
{
    // Without a proxy nothing is required, not even the upload address.
    if (!ui->CheckBox2->isChecked())
        return true;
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
    Settings::setOnlineEnabled(ui->CheckBox1->isChecked());
    Settings::setUseProxy(ui->CheckBox2->isChecked());
    Settings::setProxyServer(ui->Proxyserver->text().trimmed());
    const QString portText = ui->Proxyport->text().trimmed();
    int port = 0;
    if (!parseInteger(portText, &port))
        throw std::invalid_argument(NotAnInteger.arg(portText).toStdString());
    Settings::setProxyPort(port);
    Settings::setProxyUser(ui->ProxyUser->text().trimmed());
    Settings::setProxyPassword(QString::fromLatin1(scramble(ui->ProxyPasswort->text().trimmed())));
    Settings::setUploadUrl(ui->UploadUrl->text().trimmed());
}

void OnlineSettingsDialog::saveAndClose()
{
    if (!check())
        return;
    save();
    done(1);
}

void OnlineSettingsDialog::apply()
{
    if (!check())
        return;
    save();
    setSaveEnabled(false);
}
