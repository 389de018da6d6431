#pragma once

#include "NewKeyLogic.h"

#include <QDialog>

class QLineEdit;
class QToolButton;

namespace Ui {
class NewKeyDialog;
}

// The practice enters member number, name, e-mail address and passphrase for
// its key pair; the pair is generated here and the office key imported.
class AppWindows;

class NewKeyDialog : public QDialog
{
    Q_OBJECT

public:
    explicit NewKeyDialog(AppWindows& windows);
    ~NewKeyDialog() override;

    // Validates the entries against each other and the keyring. A failure
    // has shown its message and put the focus on the field concerned.
    bool checkEntries();
    // Writes the parameter file for the generation; false when it could not.
    bool writeParameterFile(const QString& inFile);
    // Empties the six entry fields.
    void clear();

    // However the window closes, it tidies up and its result is OK.
    void done(int result) override;

public Q_SLOTS:
    void createKeyPair();
    void cancel();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void prepareEntries();
    void enterField(QLineEdit* field);
    void leaveField(QLineEdit* field);
    QLineEdit* fieldWidget(NewKeyLogic::Field field) const;
    NewKeyLogic::Field fieldOf(const QObject* object) const;
    NewKeyLogic::Entries entries() const;
    void step();
    void log(const QString& line);
    void showLog(bool visible);
    void setCommandsEnabled(bool enabled);

    Ui::NewKeyDialog* ui;
    QString m_gpgDir;
    QString m_homeDir;
    bool m_offerBackup = false; // a key pair was made and the office key imported
    bool m_running = false;
    bool m_closing = false;
    QLineEdit* m_entered = nullptr;
};
