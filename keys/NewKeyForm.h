#pragma once

#include "NewKeyLogic.h"

#include <QDialog>

class QLineEdit;
class QToolButton;

namespace Ui {
class TfNewKey;
}

// The practice enters member number, name, e-mail address and passphrase for
// its key pair; the pair is generated here and the office key imported.
class TfNewKey : public QDialog
{
    Q_OBJECT

public:
    explicit TfNewKey(QWidget* parent = nullptr);
    ~TfNewKey() override;

    // Validates the entries against each other and the keyring. A failure
    // has shown its message and put the focus on the field concerned.
    bool Check();
    // Writes the parameter file for the generation; false when it could not.
    bool CreateFile(const QString& inFile);
    // Empties the six entry fields.
    void clear();

    // However the window closes, it tidies up and its result is OK.
    void done(int result) override;

public Q_SLOTS:
    void acNewKeyExecute();
    void acCancelExecute();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormShow();
    void FieldEnter(QLineEdit* field);
    void FieldExit(QLineEdit* field);
    QLineEdit* fieldWidget(NewKeyLogic::Field field) const;
    NewKeyLogic::Field fieldOf(const QObject* object) const;
    NewKeyLogic::Entries entries() const;
    void step();
    void log(const QString& line);
    void showLog(bool visible);
    void setCommandsEnabled(bool enabled);

    Ui::TfNewKey* ui;
    QString GpgDir;
    QString HomeDir;
    bool succeed = false;
    bool m_running = false;
    bool m_closing = false;
    QLineEdit* m_entered = nullptr;
};

extern TfNewKey* fNewKey;
