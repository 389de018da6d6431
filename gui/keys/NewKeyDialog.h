#pragma once

#include "CommandWindow.h"
#include "GenerateKeyCommand.h"
#include "NewKeyLogic.h"

#include <QDialog>

class QLineEdit;
class QToolButton;

namespace Ui {
class NewKeyDialog;
}

// The practice enters member number, name, e-mail address and passphrase for
// its key pair; the pair is generated here and the office key imported.
// Closing it after a generation offers the keyring backup.
class NewKeyDialog : public QDialog, private CommandWindow<NewKeyView>
{
    Q_OBJECT

public:
    NewKeyDialog();
    ~NewKeyDialog() override;

    // Empties the six entry fields.
    void clear();
    // Whether a generation (or the backup offered after it) is under way.
    bool isGenerating() const { return commandRunning(); }
    // The entries as they reach the parameter file.
    NewKeyLogic::Entries entries() const override;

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
    void setLogShown(bool visible);

    // NewKeyView
    void clearLog() override;
    void log(const QString& line) override;
    void resetProgress() override;
    void step() override;
    void showCheckFailure(NewKeyLogic::Field field) override;
    void showLog() override;
    void setCommandsEnabled(bool enabled) override;
    void clearEntries() override;

    Ui::NewKeyDialog* ui;
    QString m_gpgDir;
    QString m_homeDir;
    bool m_offerBackup = false; // a run since the showing made a key pair
    bool m_closing = false;
    QLineEdit* m_entered = nullptr;
};
