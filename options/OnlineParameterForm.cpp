/*
 * Dialog shell whose widgets come from the generated form; the global pointer starts null.
 */
#include "OnlineParameterForm.h"
#include "ui_OnlineParameterForm.h"

TfOnlineParameter* fOnlineParameter = nullptr;

TfOnlineParameter::TfOnlineParameter(QWidget* parent) : QDialog(parent), ui(new Ui::TfOnlineParameter)
{
    ui->setupUi(this);
}

TfOnlineParameter::~TfOnlineParameter() { delete ui; }
