#include "TippForm.h"
#include "ui_TippForm.h"

TfTipp* fTipp = nullptr;

TfTipp::TfTipp(QWidget* parent) : QDialog(parent), ui(new Ui::TfTipp)
{
    ui->setupUi(this);
}

TfTipp::~TfTipp() { delete ui; }
