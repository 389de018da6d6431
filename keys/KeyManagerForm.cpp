#include "KeyManagerForm.h"
#include "ui_KeyManagerForm.h"

TfKeyManager* fKeyManager = nullptr;

TfKeyManager::TfKeyManager(QWidget* parent) : QDialog(parent), ui(new Ui::TfKeyManager)
{
    ui->setupUi(this);
}

TfKeyManager::~TfKeyManager() { delete ui; }
