#pragma once

#include <QDialog>

namespace Ui {
class PublicKeyDeliveryDialog;
}

class AppWindows;

class PublicKeyDeliveryDialog : public QDialog
{
    Q_OBJECT

public:
    explicit PublicKeyDeliveryDialog(AppWindows& windows);
    ~PublicKeyDeliveryDialog() override;

private:
    Ui::PublicKeyDeliveryDialog* ui;
};
