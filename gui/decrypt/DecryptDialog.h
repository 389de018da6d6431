#pragma once

#include "CommandWindow.h"

#include <QDialog>
#include <QHash>

namespace Ui {
class DecryptDialog;
}

// Decrypts one received document into the output folder under a proposed
// name and opens the result. Built once, prepared for each file.
// Every way of closing ends it with the result 1.
class DecryptDialog : public QDialog, private CommandWindow<>
{
    Q_OBJECT

public:
    DecryptDialog();
    ~DecryptDialog() override;

    // Prepares the window for the encrypted file without showing it: the
    // name proposal goes into the name field.
    void prepare(const QString& encryptedPath);

    // Whether a decryption is under way.
    bool isDecrypting() const { return commandRunning(); }
    // Where the decryption that closed the window put the document; empty
    // when the window closed without one.
    QString lastDecryptedPath() const { return m_lastDecrypted; }

    // The chooser's filter for the encrypted document.
    static const QString DocumentFilter;

public Q_SLOTS:
    void chooseOutputFolder();
    // The document to decrypt, when none was dropped; false when cancelled.
    bool chooseDocument();
    void startDecryption();
    void cancel();
    // Escape lands here: like every other way out, result 1.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void loadSettings();
    void showDocument();
    void applyDocumentType();
    void takeTypedName();
    // The selector position that counts: -1 once the user typed over the entry.
    int selectedPosition() const;

    Ui::DecryptDialog* ui;
    QString m_encryptedPath;
    QString m_proposedName;
    QString m_gpgDir;
    QString m_homeDir;
    // Documents decrypted in this run, with where each went.
    QHash<QString, QString> m_decrypted;
    QString m_lastDecrypted;
};
