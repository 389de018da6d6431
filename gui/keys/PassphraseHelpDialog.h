#pragma once

#include <QDialog>

namespace Ui {
class PassphraseHelpDialog;
}

// Explains the console dialogue of a passphrase change before it starts,
// from the help text that lies beside gpg.

class PassphraseHelpDialog : public QDialog
{
    Q_OBJECT

public:
    PassphraseHelpDialog();
    ~PassphraseHelpDialog() override;

    // Loads the rich-text file into helpText; false when it cannot be read.
    bool loadFromFile(const QString& path);
    // The text on display.
    QString text() const;

public Q_SLOTS:
    void closeHelp();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    Ui::PassphraseHelpDialog* ui;
};
