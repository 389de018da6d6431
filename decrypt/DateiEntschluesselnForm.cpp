#include "DateiEntschluesselnForm.h"
#include "ui_DateiEntschluesselnForm.h"

TfDateiEntschluesseln* fDateiEntschluesseln = nullptr;

TfDateiEntschluesseln::TfDateiEntschluesseln(QWidget* parent) : QDialog(parent), ui(new Ui::TfDateiEntschluesseln)
{
    ui->setupUi(this);
}

TfDateiEntschluesseln::~TfDateiEntschluesseln() { delete ui; }
