/*
 * Builds the dialog from its generated form; the windows argument goes unused.
 */
#include "FingerprintReport.h"
#include "ui_FingerprintReport.h"

FingerprintReport::FingerprintReport(AppWindows& /*windows*/) : ui(new Ui::FingerprintReport)
{
    ui->setupUi(this);
}

FingerprintReport::~FingerprintReport()
{
    delete ui;
}
