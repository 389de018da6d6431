#pragma once

#include <QDialog>

namespace Ui {
class TfDateiEntschluesseln;
}

class TfDateiEntschluesseln : public QDialog
{
    Q_OBJECT

public:
    explicit TfDateiEntschluesseln(QWidget* parent = nullptr);
    ~TfDateiEntschluesseln() override;

private:
    Ui::TfDateiEntschluesseln* ui;
};

extern TfDateiEntschluesseln* fDateiEntschluesseln;
