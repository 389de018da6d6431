/*
 * Sets up the dialog from its designer form and deletes that form on destruction.
 */
#include "ReportForm.h"
#include "ui_ReportForm.h"

TfReport* fReport = nullptr;

TfReport::TfReport(QWidget* parent) : QDialog(parent), ui(new Ui::TfReport)
{
    ui->setupUi(this);
}

TfReport::~TfReport() { delete ui; }
