#include "OnlineSettingsDialog.h"
#include "ui_OnlineSettingsDialog.h"

OnlineSettingsDialog::OnlineSettingsDialog(AppWindows& /*windows*/)
    : ui(new Ui::OnlineSettingsDialog)
{
    ui->setupUi(this);
}

OnlineSettingsDialog::~OnlineSettingsDialog()
{
    delete ui;
}
