#pragma once

#include <QDialog>

namespace Ui {
class OptionsDialog;
}

class AppWindows;

class OptionsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit OptionsDialog(AppWindows& windows);
    ~OptionsDialog() override;

private:
    Ui::OptionsDialog* ui;
};
