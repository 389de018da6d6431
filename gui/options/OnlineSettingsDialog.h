#pragma once

#include <QDialog>

namespace Ui {
class OnlineSettingsDialog;
}

class AppWindows;

class OnlineSettingsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit OnlineSettingsDialog(AppWindows& windows);
    ~OnlineSettingsDialog() override;

private:
    Ui::OnlineSettingsDialog* ui;
};
