#pragma once

#include <QDialog>
#include <QStringList>

#include "GpgCommands.h"
#include "KeyExport.h"

class CapturedRun;
class KeyListModel;
class QMenu;
class QPlainTextEdit;
class QTableView;

class AppWindows;

namespace Ui {
class KeyManagerDialog;
}

// The keys on the practice's keyrings as gpg lists them, one listing line per
// grid row. Pointing at a key shows its fingerprint in the information memo;
// a right click on a key offers the operations on it.
class KeyManagerDialog : public QDialog
{
    Q_OBJECT

public:
    explicit KeyManagerDialog(AppWindows& windows);
    ~KeyManagerDialog() override;

    // The key ID of the selected row: the row a mouse button was last
    // released over.
    QString selectedKey() const;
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
    bool isKeyExported() const { return m_keyExported; }

    void setVisible(bool visible) override;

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
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void readSettings();
    void loadSettings();
    // Fills the form from the memo and previews it; false when nothing came out.
    bool showFingerprintForm();
    void runListing(bool secret);
    void startListingForShowing();
    void startListing(bool secret);
    void showListing(bool secret, const RunResult& listing);
    void showListingPending(bool pending);
    void setMemoLines(const QStringList& lines);
    QStringList memoLines() const;
    void appendMemoLine(const QString& line);
    bool runExport(KeyExport::Kind kind, const QString& key, QString* file);
    QString copyToChosenFolder(KeyExport::Kind kind, const QString& key, const QString& file,
                               bool* cancelled);
    int rowAt(const QPoint& viewportPos) const;
    GpgCommands gpg() const;
    void showFingerprint(const RunResult& result);

    Ui::KeyManagerDialog* ui;
    AppWindows& m_windows;
    KeyListModel* m_model = nullptr;
    QMenu* m_popupMenu = nullptr;
    // The listing under way and its command line; the window stays usable
    // meanwhile.
    CapturedRun* m_listingRun = nullptr;
    QString m_listingCommand;
    // The fingerprint of the hovered key.
    CapturedRun* m_fingerprintRun = nullptr;

    // Read at each showing.
    QString m_gpgDir;
    QString m_homeDir;
    int m_keyIdColumn = 0;
    QString m_officeCode;
    int m_openExport = 0;
    bool m_onlineEnabled = false;

    bool m_listingSucceeded = false;
    // Row under the pointer (-1: over no cell), and the selected row.
    int m_hoveredRow = 0;
    int m_selectedRow = 0;
    bool m_keyExported = false;
    // Whether the last call of printFingerprintForm showed the form.
    bool m_formPrinted = false;
};
