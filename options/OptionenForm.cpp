#include "OptionenForm.h"
#include "ui_OptionenForm.h"

TfOptionen* fOptionen = nullptr;

TfOptionen::TfOptionen(QWidget* parent) : QDialog(parent), ui(new Ui::TfOptionen)
{
    ui->setupUi(this);
}

TfOptionen::~TfOptionen() { delete ui; }
