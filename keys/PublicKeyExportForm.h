/*
 * Declares a dialog built only from its designer form, with an extern pointer to one instance.
 */
#pragma once

#include <QDialog>

namespace Ui {
class TfPublicKeyExport;
}

class TfPublicKeyExport : public QDialog
{
    Q_OBJECT

public:
    explicit TfPublicKeyExport(QWidget* parent = nullptr);
    ~TfPublicKeyExport() override;

private:
    Ui::TfPublicKeyExport* ui;
};

extern TfPublicKeyExport* fPublicKeyExport;
