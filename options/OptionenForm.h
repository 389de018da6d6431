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

    // The home directory the backup works on until the window is shown again.
    void setHomeDir(const QString& homeDir);
    // Backup of the keyrings into a folder the user chooses.
    void acDateiSichernExecute();

private:
    Ui::TfOptionen* ui;
    QString HomeDir;
};

extern TfOptionen* fOptionen;
