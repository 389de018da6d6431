#pragma once

#include <QDialog>
#include <QStringList>

#include "CommandWindow.h"
#include "KeyListingSource.h"
#include "KeyView.h"

#include <functional>
#include <optional>

class Job;
class KeyListModel;
class NewKeyDialog;
class PassphraseHelpDialog;
class PublicKeyDeliveryDialog;
class QMenu;
class QPlainTextEdit;
class QTableView;

namespace Ui {
class KeyManagerDialog;
}

// The keys on the practice's keyrings as gpg lists them, one listing line per
// grid row. Pointing at a key shows its fingerprint in the information memo;
// a right click on a key offers the operations on it.
class KeyManagerDialog : public QDialog, private CommandWindow<KeyView>
{
    Q_OBJECT

public:
    // The windows the key window opens, built by whoever owns the windows.
    struct Openers
    {
        std::function<NewKeyDialog&()> newKey;
        std::function<PassphraseHelpDialog&()> passphraseHelp;
        std::function<PublicKeyDeliveryDialog&()> keyDelivery;
    };

    explicit KeyManagerDialog(Openers openers);
    ~KeyManagerDialog() override;

    // The key ID of the selected row: the row a mouse button was last
    // released over.
    QString selectedKey() const;
    // The user ID listed below the selected row; empty when none is.
    QString selectedUserId() const;
    int selectedRow() const { return m_selectedRow; }
    // The row under the pointer; -1 over no cell.
    int hoveredRow() const { return m_hoveredRow; }
    // Whether the fingerprint of the row pointed at is still being fetched.
    bool fingerprintPending() const;
    // Whether a listing has run since the window was built.
    bool listingSucceeded() const { return m_listingSucceeded; }
    // Whether gpg is still listing; the grid keeps its rows until it ends.
    bool listingPending() const;
    // The public key counts as exported in this run.
    bool isKeyExported() const { return m_exportState.exported; }
    // Whether one of the window's commands is under way.
    using CommandWindow::commandRunning;

    void setVisible(bool visible) override;
    // While hidden: draws the rows gpg would list now once off screen, so
    // that the first showing finds their text laid out and the scroll bar
    // they bring drawn. What the grid shows is left as it was.
    void prepareKeptRows();

    KeyListModel* gridModel() const { return m_model; }
    QTableView* grid() const;
    QMenu* popupMenu() const { return m_popupMenu; }
    // The information memo: command results and the fingerprint pointed at.
    QPlainTextEdit* memo() const;

public Q_SLOTS:
    void createNewKey();
    void showSecretKeys();
    void showPublicKeys();
    void importKeys();
    void openExportFolder();
    void changePassphrase();
    void deleteKeyPair();
    void exportPublicKey();
    void exportSecretKey();
    void printFingerprintForm();
    void closeWindow();

    // The pointer is over grid row `row` (-1 over no cell).
    void pointAtRow(int row);
    // A mouse button was released over the grid; `globalPos` places the menu.
    void releaseOnGrid(Qt::MouseButton button, const QPoint& globalPos);
    void openMenuForCurrentRow();
    void openMenu(int row, const QPoint& globalPos);

Q_SIGNALS:
    // A listing has ended; the grid shows its rows if gpg could run.
    void listingFinished();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void readSettings();
    void askForKeyWhenKeyringMissing();
    // The one way the grid takes rows, however they came.
    void takeListing(const KeyListingSource::Listing& listing);
    void showListingPending(bool pending);
    void showRowsInPlace(const QStringList& rows);
    int rowAt(const QPoint& viewportPos) const;
    GpgCommands gpg() const;
    KeySettings settings() const;
    // Shows the fingerprint of `key` in the memo and holds it for the key's
    // commands.
    void fetchFingerprint(const QString& key);
    void showFingerprint(const QString& key, const RunResult& result);
    // The selected row's key and its fingerprint listing, fetched when not
    // held; whether it is still coming.
    bool fingerprintOfSelectionPending();
    QStringList selectedFingerprint() const;

    // KeyView
    QStringList memoLines() const override;
    void setMemoLines(const QStringList& lines) override;
    void appendMemoLine(const QString& line) override;
    void refreshListing(bool secret) override;
    void stepBack() override;
    void showPassphraseHelp(const QString& file) override;
    bool askDelivery(const QString& file, const QString& uid, bool onlineAllowed,
                     QString* way) override;
    bool showFingerprintForm(const QStringList& fingerprint) override;

    Ui::KeyManagerDialog* ui;
    Openers m_openers;
    KeyListModel* m_model = nullptr;
    QMenu* m_popupMenu = nullptr;
    // The window stays usable while gpg lists.
    KeyListingSource* m_listing = nullptr;
    // The fingerprint of the hovered key.
    Job* m_fingerprintRun = nullptr;
    // gpg's fingerprint listing of the key last pointed at, as gpg printed
    // it: the memo only shows it, the key's commands are handed it.
    QString m_fingerprintKey;
    QStringList m_fingerprint;
    // A menu asked for while the fingerprint was still coming: the key's
    // commands are handed the fingerprint, so the menu waits.
    std::optional<QPoint> m_menuWaiting;

    // Read at each showing.
    QString m_gpgDir;
    QString m_homeDir;
    int m_keyIdColumn = 0;
    QString m_officeCode;
    int m_openExport = 0;
    bool m_onlineEnabled = false;
    KeyExportState m_exportState;

    bool m_listingSucceeded = false;
    // Row under the pointer (-1: over no cell), and the selected row.
    int m_hoveredRow = 0;
    int m_selectedRow = 0;
};
