#pragma once

#include "CommandWindow.h"

#include <QDialog>
#include <functional>

namespace Ui {
class OptionsDialog;
}

class OnlineSettingsDialog;
class QAbstractButton;

// The user's paths and the send-after-export switch; the entry to the
// keyring backup, the online settings and the output folder. Every showing
// reloads the fields from the settings.
class OptionsDialog : public QDialog, private CommandWindow<>
{
    Q_OBJECT

public:
    // `onlineSettings` builds or returns the online settings window.
    explicit OptionsDialog(std::function<OnlineSettingsDialog&()> onlineSettings);
    ~OptionsDialog() override;

    // Whether one of the window's commands is under way.
    using CommandWindow::commandRunning;

public Q_SLOTS:
    void done(int result) override;

private:
    void loadSettings();
    void markChanged();
    void onlineSwitchChanged();
    void chooseFolder(QAbstractButton* pressed);
    // False when the user keeps the window open instead.
    bool save();
    bool foldersReady();
    void saveAndClose();
    void apply();
    void backUp();
    void restore();
    void openOutputFolder();
    void showOnlineSettings();

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::function<OnlineSettingsDialog&()> m_onlineSettings;
    Ui::OptionsDialog* ui;
    // As read on show; saving does not change them.
    QString m_homeDir;
    QString m_outputDir;
    QString m_lastDecryptDir;
};
