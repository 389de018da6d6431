/*
 * Declares a dialog made only from its designer form, plus an extern pointer to an instance.
 */
#pragma once

#include <QDialog>

namespace Ui {
class TfReport;
}

class TfReport : public QDialog
{
    Q_OBJECT

public:
    explicit TfReport(QWidget* parent = nullptr);
    ~TfReport() override;

private:
    Ui::TfReport* ui;
};

extern TfReport* fReport;
