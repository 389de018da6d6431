#pragma once

#include <QDialog>

namespace Ui {
class TfTipp;
}

class TfTipp : public QDialog
{
    Q_OBJECT

public:
    explicit TfTipp(QWidget* parent = nullptr);
    ~TfTipp() override;

private:
    Ui::TfTipp* ui;
};

extern TfTipp* fTipp;
