#pragma once

#include <QDialog>

namespace Ui {
class OnlineSettingsDialog;
}

class QLabel;
class QLineEdit;

// Whether keys are sent to the office, the upload address and an optional
// HTTP proxy. Every showing reloads the window from the settings; the proxy
// password is stored scrambled and shown in clear text.
class OnlineSettingsDialog : public QDialog
{
    Q_OBJECT

public:
    OnlineSettingsDialog();
    ~OnlineSettingsDialog() override;

    static const QString EmptySuffix;  // " darf nicht leer sein!"
    static const QString NotAnInteger; // "'%1' ist kein gültiger Integerwert"
    static const QString DefaultPort;  // "8080"
    static const QString AdministratorSetsUrl;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void loadSettings();
    void onlineClicked();
    void proxyClicked();
    void setProxyControlsEnabled(bool enabled);
    void markChanged();
    void setSaveEnabled(bool enabled);
    bool check();
    void save();
    void saveAndClose();
    void apply();

    Ui::OnlineSettingsDialog* ui;
    QLabel* m_urlHint = nullptr;
    // The address as read on show: only a change of it is written, so a
    // user who cannot write inst.ini can still save the proxy.
    QString m_uploadUrlShown;
};
