/*
 * Sets up a dialog entirely from its designer form and deletes that form when the dialog is
 * destroyed.
 */
#include "PublicKeyExportForm.h"
#include "ui_PublicKeyExportForm.h"

TfPublicKeyExport* fPublicKeyExport = nullptr;

TfPublicKeyExport::TfPublicKeyExport(QWidget* parent) : QDialog(parent), ui(new Ui::TfPublicKeyExport)
{
    ui->setupUi(this);
}

TfPublicKeyExport::~TfPublicKeyExport() { delete ui; }
