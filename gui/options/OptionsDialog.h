#pragma once

#include <QDialog>

namespace Ui {
class OptionsDialog;
}

class AppWindows;
class QAbstractButton;

// The user's paths and the send-after-export switch; the entry to the
// keyring backup, the online settings and the output folder. Every showing
// reloads the fields from the settings.
class OptionsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit OptionsDialog(AppWindows& windows);
    ~OptionsDialog() override;

    static const QString OpenFailedMessage;

public Q_SLOTS:
    void done(int result) override;

private:
    void loadSettings();
    void markChanged();
    void onlineSwitchChanged();
    void chooseFolder(QAbstractButton* pressed);
    void save();
    void saveAndClose();
    void apply();
    void backUp();
    void restore();
    void openOutputFolder();
    void showOnlineSettings();

protected:
    void showEvent(QShowEvent* event) override;

private:
    AppWindows& m_windows;
    Ui::OptionsDialog* ui;
    // As read on show; saving does not change them.
    QString m_homeDir;
    QString m_outputDir;
    QString m_lastDecryptDir;
};
