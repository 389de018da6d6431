/*
 * Declares the dialog, which owns its generated form through a raw pointer, plus a global pointer
 * to it.
 */
#pragma once

#include <QDialog>

namespace Ui {
class TfOnlineParameter;
}

class TfOnlineParameter : public QDialog
{
    Q_OBJECT

public:
    explicit TfOnlineParameter(QWidget* parent = nullptr);
    ~TfOnlineParameter() override;

private:
    Ui::TfOnlineParameter* ui;
};

extern TfOnlineParameter* fOnlineParameter;
