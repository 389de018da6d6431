/*
 * A dialog whose content comes from its generated form, held in ui and deleted with it.
 */
#pragma once

#include <QDialog>

namespace Ui {
class FingerprintReport;
}

class AppWindows;

class FingerprintReport : public QDialog
{
    Q_OBJECT

public:
    explicit FingerprintReport(AppWindows& windows);
    ~FingerprintReport() override;

private:
    Ui::FingerprintReport* ui;
};
