#include "OptionenForm.h"
#include "ui_OptionenForm.h"

TfOptionen* fOptionen = nullptr;

TfOptionen::TfOptionen(QWidget* parent) : QDialog(parent), ui(new Ui::TfOptionen)
{
    ui->setupUi(this);
}

TfOptionen::~TfOptionen() { delete ui; }

void TfOptionen::setHomeDir(const QString& homeDir) { HomeDir = homeDir; }

// Not yet there: the backup itself arrives with the rest of this window.
void TfOptionen::acDateiSichernExecute() {}
