#pragma once

#include <QDialog>

namespace Ui {
class TfDateiEntschluesseln;
}

// Decrypts one received document into the output folder under a proposed
// name and opens the result. Created once, prepared with Init for each file.
// Every way of closing ends it with the result 1.
class TfDateiEntschluesseln : public QDialog
{
    Q_OBJECT

public:
    explicit TfDateiEntschluesseln(QWidget* parent = nullptr);
    ~TfDateiEntschluesseln() override;

    // Prepares the window for the encrypted file `DateiName` without showing
    // it: the name proposal goes into the name field.
    void Init(const QString& DateiName);

    // Shown instead of a run whose output would replace the encrypted file.
    static const QString SameFileMessage;

public Q_SLOTS:
    void acOpenPathExecute();
    void acEntschluesselnExecute();
    void acAbbrechenExecute();
    // Escape lands here: like every other way out, result 1.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormShow();
    void FormClose();
    void ComboBox1Change();
    void Edit1Exit();
    // The selector position that counts: -1 once the user typed over the entry.
    int selectedPosition() const;

    Ui::TfDateiEntschluesseln* ui;

    QString OriginalPath;
    QString OriginalDateiName;
    QString GpgDir;
    QString HomeDir;
};

extern TfDateiEntschluesseln* fDateiEntschluesseln;
