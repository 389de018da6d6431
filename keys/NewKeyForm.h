#pragma once

#include <QDialog>

namespace Ui {
class TfNewKey;
}

class TfNewKey : public QDialog
{
    Q_OBJECT

public:
    explicit TfNewKey(QWidget* parent = nullptr);
    ~TfNewKey() override;

private:
    Ui::TfNewKey* ui;
};

extern TfNewKey* fNewKey;
