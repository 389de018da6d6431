#include "NewKeyForm.h"
#include "ui_NewKeyForm.h"

TfNewKey* fNewKey = nullptr;

TfNewKey::TfNewKey(QWidget* parent) : QDialog(parent), ui(new Ui::TfNewKey)
{
    ui->setupUi(this);
}

TfNewKey::~TfNewKey() { delete ui; }
