#pragma once

#include <QDialog>

namespace Ui {
class TfTipp;
}

// Explains the console dialogue of a passphrase change before it starts,
// from the help text that lies beside gpg.
class TfTipp : public QDialog
{
    Q_OBJECT

public:
    explicit TfTipp(QWidget* parent = nullptr);
    ~TfTipp() override;

    // Loads the rich-text file into RichEdit1; false when it cannot be read.
    bool LoadFromFile(const QString& path);
    // The text on display.
    QString text() const;

public Q_SLOTS:
    void SpeedButton1Click();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void FormClose();

    Ui::TfTipp* ui;
};

extern TfTipp* fTipp;
