#include "PublicKeyDeliveryDialog.h"
#include "ui_PublicKeyDeliveryDialog.h"

PublicKeyDeliveryDialog::PublicKeyDeliveryDialog(AppWindows& /*windows*/)
    : ui(new Ui::PublicKeyDeliveryDialog)
{
    ui->setupUi(this);
}

PublicKeyDeliveryDialog::~PublicKeyDeliveryDialog()
{
    delete ui;
}
