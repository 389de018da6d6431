#pragma once

#include <QDialog>

namespace Ui {
class TfKeyManager;
}

class TfKeyManager : public QDialog
{
    Q_OBJECT

public:
    explicit TfKeyManager(QWidget* parent = nullptr);
    ~TfKeyManager() override;

private:
    Ui::TfKeyManager* ui;
};

extern TfKeyManager* fKeyManager;
