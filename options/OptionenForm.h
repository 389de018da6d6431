#pragma once

#include <QDialog>

namespace Ui {
class TfOptionen;
}

class TfOptionen : public QDialog
{
    Q_OBJECT

public:
    explicit TfOptionen(QWidget* parent = nullptr);
    ~TfOptionen() override;

private:
    Ui::TfOptionen* ui;
};

extern TfOptionen* fOptionen;
