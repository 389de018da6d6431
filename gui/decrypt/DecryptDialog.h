#pragma once

#include <QDialog>
#include <QStringList>

struct RunResult;
namespace Decryption {
class Target;
}

class AppWindows;

namespace Ui {
class DecryptDialog;
}

// Decrypts one received document into the output folder under a proposed
// name and opens the result. Built once, prepared for each file.
// Every way of closing ends it with the result 1.
class DecryptDialog : public QDialog
{
    Q_OBJECT

public:
    explicit DecryptDialog(AppWindows& windows);
    ~DecryptDialog() override;

    // Prepares the window for the encrypted file without showing it: the
    // name proposal goes into the name field.
    void prepare(const QString& encryptedPath);

    // Shown instead of a run whose output would replace the encrypted file.
    static const QString SameFileMessage;
    // Opening the output folder failed.
    static const QString OpenFailedMessage;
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
    // After gpg has ended: the outcome told to the user, the new file put in
    // place, opened, the folder remembered.
    void finishDecryption(const RunResult& run, Decryption::Target& plan,
                          const QStringList& statusLines, const QString& outputFolder);
    static QStringList readStatusLines(const QString& statusFile);
    void applyDocumentType();
    void takeTypedName();
    // The selector position that counts: -1 once the user typed over the entry.
    int selectedPosition() const;

    Ui::DecryptDialog* ui;
    QString m_encryptedPath;
    QString m_proposedName;
    QString m_gpgDir;
    QString m_homeDir;
};
